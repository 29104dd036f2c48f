/*
 * Draws a progress line on standard error that overwrites itself. The constructor decides once
 * whether the bar is shown, Show redraws it when the whole percentage moves, and the destructor
 * erases a line that was drawn.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <string>

#include "quorv/Terminal.h"

namespace Convert {

namespace {

constexpr std::uint64_t kFewestLayers = 100;
constexpr int kWidth = 40;

} // namespace

ProgressBar::ProgressBar(std::uint64_t total, bool bQuiet)
    : m_total(total), m_bShown(total > kFewestLayers && CanShow(bQuiet))
{
}

bool ProgressBar::CanShow(bool bQuiet) { return !bQuiet && TVX::System::IsStandardErrorTerminal(); }

ProgressBar::~ProgressBar()
{
    if (m_bShown && m_lastPercent >= 0) std::fputs("\r\033[K", stderr);
}

void ProgressBar::Show(std::uint64_t done)
{
    if (!m_bShown) return;
    // A shown bar has a total above 100, so this never divides by zero. With 100 of 250 layers
    // done, percent is 40 and filled is 16, leaving 24 dots.
    const int percent = static_cast<int>(done * 100 / m_total);
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    const int filled = percent * kWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%% %llu/%llu layers", bar.c_str(), percent, static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(m_total));
    std::fflush(stderr);
}

} // namespace Convert

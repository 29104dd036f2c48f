#pragma once
// A one-line progress bar on standard error, for a person watching a long
// conversion: shown only on a terminal and for jobs of more than 100 layers.
#include <cstdint>

namespace Convert {

class ProgressBar {
public:
    /// Shown when not bQuiet, total is above 100 and standard error is a
    /// terminal.
    ProgressBar(std::uint64_t total, bool bQuiet);
    /// Clears the line.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// Whether a bar of some length could be shown at all.
    static bool CanShow(bool bQuiet);
    bool IsShown() const { return m_bShown; }
    /// done of total layers; the line is redrawn only when its text changes.
    void Show(std::uint64_t done);

private:
    std::uint64_t m_total;
    bool m_bShown;
    int m_lastPercent = -1;
};

} // namespace Convert

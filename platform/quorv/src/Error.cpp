/*
 * Turns printf-style reports into exceptions or stored entries. ERROR_raise throws and stores
 * nothing; failed assertions and notes go into two lists filled under one mutex, which tests can
 * read and clear. An assertion also goes to the listener, if one is set.
 */
#include "quorv/Error.h"
#include "quorv/Memory.h"
#include "quorv/Testing.h"
#include <atomic>
#include <mutex>
#include <memory>

int MACH__checking_level = 0;

namespace {

std::mutex g_reportsMutex;
std::vector<TVX::Testing::Report> g_assertions;
std::vector<TVX::Testing::Report> g_notes;
std::atomic<TVX::Error::AssertionListener> g_assertionListener{nullptr};

std::string FormatText(const char* format, va_list args)
{
    // SM_vsprintf allocates the text, so SM_free must release it, also when building the string
    // throws.
    std::unique_ptr<char, decltype(&SM_free)> text(SM_vsprintf(format, args), &SM_free);
    return text ? std::string(text.get()) : std::string();
}

// At 100000 entries the oldest 50000 go, which leaves 50001 after the push.
void Record(std::vector<TVX::Testing::Report>& into, const char* file, int line, const char* format, std::string text)
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    // Bounded: a long-running host must not grow this without end.
    if (into.size() >= 100000) into.erase(into.begin(), into.begin() + 50000);
    into.push_back({file ? file : "", line, format ? format : "", std::move(text)});
}

} // namespace

void ERROR_raise(const char* file, int line, int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatText(format, args);
    // Ended ahead of the throw, as nothing after that runs.
    va_end(args);
    TVX::Error::Exception error(code, std::move(message));
    error.AddTrace(file, line, 0);
    throw error;
}

void ERROR_assertion_failed(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    const TVX::Error::AssertionListener listener = g_assertionListener.load();
    // Called outside the reports lock and before text is moved away, so a listener may call
    // ClearReports; its own report is stored only afterwards.
    if (listener) listener(file ? file : "", line, text.c_str());
    Record(g_assertions, file, line, format, std::move(text));
}

void ERROR_note(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    Record(g_notes, file, line, format, std::move(text));
}

namespace TVX::Error {
Exception::~Exception() = default;

// Returns the former listener so the caller can put it back; null turns listening off.
AssertionListener SetAssertionListener(AssertionListener listener) { return g_assertionListener.exchange(listener); }
} // namespace TVX::Error

namespace TVX::Testing {

const std::vector<Report>& AssertionReports() { return g_assertions; }
const std::vector<Report>& Notes() { return g_notes; }

void ClearReports()
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_assertions.clear();
    g_notes.clear();
}

} // namespace TVX::Testing

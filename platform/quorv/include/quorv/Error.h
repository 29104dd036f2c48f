#pragma once
// Platform errors, assertion reports and notes.
#include <exception>
#include <string>
#include <vector>
#include <cstdarg>

// Platform classes are visible across library boundaries, so their type
// identity (catching, dynamic_cast) is one in every library.
#if defined(_WIN32)
#  if defined(QUORV_BUILDING)
#    define QUORV_API __declspec(dllexport)
#  else
#    define QUORV_API __declspec(dllimport)
#  endif
#else
#  define QUORV_API __attribute__((visibility("default")))
#endif

/// Contracts are evaluated while this is above 0.
extern int MACH__checking_level;

/// Raises the platform error; never returns.
[[noreturn]] void ERROR_raise(const char* file, int line, int code, const char* format, ...);
/// Reports a failed contract and returns.
void ERROR_assertion_failed(const char* file, int line, const char* format, ...);
/// Records a note and returns.
void ERROR_note(const char* file, int line, const char* format, ...);

namespace TVX::Error {

/// Where an error passed on its way out: one record per handler.
struct TraceRecord {
    std::string file;
    int line = 0;
    int number = 0;
};

class QUORV_API Exception : public std::exception {
public:
    ~Exception() override;
    Exception(int code, std::string message) : m_code(code), m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    int GetCode() const { return m_code; }
    const std::string& GetMessage() const { return m_message; }
    const std::vector<TraceRecord>& GetTrace() const { return m_trace; }
    void AddTrace(const char* file, int line, int number) { m_trace.push_back({file ? file : "", line, number}); }
    /// Marks the error as seen by its handler, before a replacement is raised.
    void Acknowledge() { m_acknowledged = true; }
    bool IsAcknowledged() const { return m_acknowledged; }
    /// Raises this error again; never returns.
    [[noreturn]] void Rethrow() const { throw *this; }

private:
    int m_code;
    std::string m_message;
    std::vector<TraceRecord> m_trace;
    bool m_acknowledged = false;
};

/// Receives every failed contract report (ERROR_assertion_failed) with its
/// source file, line and formatted text, on the thread that reported it,
/// as the report is recorded. A host sets one to show reports its own
/// way; it must not raise.
using AssertionListener = void (*)(const char* file, int line, const char* text);
/// Replaces the listener (null: none) and returns the previous one.
QUORV_API AssertionListener SetAssertionListener(AssertionListener listener);

/// The severity handlers make locally to convert foreign exceptions.
class Severe {
public:
    /// A platform error (code 0) carrying the exception's text.
    Exception Convert(const std::exception& e) const { return Exception(0, e.what()); }
};

} // namespace TVX::Error

#pragma once
// Design-by-contract checks. A check is evaluated only while the platform's
// checking level is above 0; a failed one is reported through the platform's
// assertion report and execution goes on as if it had held. Checks never
// throw and never change the course of an operation.
#include <cstdint>
#include <string>
#include <vector>

#include "quorv/Error.h"

namespace DBC {

/// The record of one failed contract; made at the failing check, never thrown.
class DBC {
public:
    DBC(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment);
    virtual ~DBC();

    /// kind + "(" + expression + "): " + comment
    std::string BuildMessage() const;
    /// Passes the message to the platform's assertion report when checking is on.
    void Report() const;

    const std::string& GetFile() const { return m_file; }
    std::uint32_t GetLine() const { return m_line; }
    const std::string& GetExpression() const { return m_expression; }
    const std::string& GetComment() const { return m_comment; }
    const std::string& GetKind() const { return m_kind; }

protected:
    std::string m_file;
    std::uint32_t m_line;
    std::string m_expression;
    std::string m_comment;
    std::string m_kind;
};

/// Each kind reports itself on construction.
class PreconditionViolation : public DBC {
public:
    PreconditionViolation(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment);
};

class PostconditionViolation : public DBC {
public:
    PostconditionViolation(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment);
};

class Assertion : public DBC {
public:
    Assertion(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment);
};

/// A failed contract kept to be reported later, as Report would have.
struct KeptReport {
    std::string file;
    std::uint32_t line;
    std::string message;
};

/// While it lives, the contracts that fail on the thread that made it are
/// appended to kept instead of reported; the one it replaced is restored
/// at its end. Work split over threads keeps its reports this way, so they
/// can be made in the order one thread would have made them.
class ReportKeeper {
public:
    explicit ReportKeeper(std::vector<KeptReport>& kept);
    ~ReportKeeper();
    ReportKeeper(const ReportKeeper&) = delete;
    ReportKeeper& operator=(const ReportKeeper&) = delete;

private:
    std::vector<KeptReport>* m_pPrevious;
};

/// Makes the kept reports, in order, on this thread.
void ReportKept(const std::vector<KeptReport>& kept);

/// True while contracts are to be evaluated.
inline bool IsChecking() { return MACH__checking_level > 0; }

} // namespace DBC

// Every source file that checks contracts or raises names the component it
// belongs to, before its first check:
//     #define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"
// Reports and raised errors carry that name, not the file's, so a component
// split over several files reports as one.

// Checks whose reported text is the condition as written.
#define DBC_CHECK_AS_(Kind, condition, text, comment)                          \
    do {                                                                       \
        if (::DBC::IsChecking() && !(condition)) {                             \
            ::DBC::Kind failed_(TESSSHARED_COMPONENT, __LINE__, text, comment); \
        }                                                                      \
    } while (false)

#define DBC_PRECONDITION(condition) DBC_CHECK_AS_(PreconditionViolation, condition, #condition, "")
#define DBC_PRECONDITION_C(condition, comment) DBC_CHECK_AS_(PreconditionViolation, condition, #condition, comment)
#define DBC_POSTCONDITION(condition) DBC_CHECK_AS_(PostconditionViolation, condition, #condition, "")
#define DBC_POSTCONDITION_C(condition, comment) DBC_CHECK_AS_(PostconditionViolation, condition, #condition, comment)
#define DBC_ASSERT(condition) DBC_CHECK_AS_(Assertion, condition, #condition, "")
#define DBC_ASSERT_C(condition, comment) DBC_CHECK_AS_(Assertion, condition, #condition, comment)

// Checks whose evaluated condition differs from the reported text, for
// conditions that must be evaluated null-safely (or through an optional)
// while the report keeps the condition as the contract states it.
#define DBC_PRECONDITION_AS(condition, text, comment) DBC_CHECK_AS_(PreconditionViolation, condition, text, comment)
#define DBC_POSTCONDITION_AS(condition, text, comment) DBC_CHECK_AS_(PostconditionViolation, condition, text, comment)
#define DBC_ASSERT_AS(condition, text, comment) DBC_CHECK_AS_(Assertion, condition, text, comment)

#include "foundation/DBC.h"

namespace DBC {

namespace {

/// Where this thread's failed contracts go instead of being reported.
thread_local std::vector<KeptReport>* t_pKept = nullptr;

void ReportMessage(const std::string& file, std::uint32_t line, const std::string& message)
{
    ERROR_assertion_failed(file.c_str(), static_cast<int>(line), "%s", message.c_str());
}

} // namespace

DBC::DBC(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment)
    : m_file(file), m_line(line), m_expression(expression), m_comment(comment), m_kind("DesignByContract failed")
{
}

DBC::~DBC() = default;

std::string DBC::BuildMessage() const
{
    // An empty comment leaves the closing colon and space, as in "Assertion failed(n > 0): ".
    return m_kind + "(" + m_expression + "): " + m_comment;
}

void DBC::Report() const
{
    if (!IsChecking()) return;
    std::string message = BuildMessage();
    if (t_pKept) {
        t_pKept->push_back({m_file, m_line, std::move(message)});
        return;
    }
    ReportMessage(m_file, m_line, message);
}

ReportKeeper::ReportKeeper(std::vector<KeptReport>& kept) : m_pPrevious(t_pKept)
{
    t_pKept = &kept;
}

ReportKeeper::~ReportKeeper()
{
    t_pKept = m_pPrevious;
}

void ReportKept(const std::vector<KeptReport>& kept)
{
    for (const KeptReport& report : kept) ReportMessage(report.file, report.line, report.message);
}

PreconditionViolation::PreconditionViolation(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment)
    : DBC(file, line, expression, comment)
{
    m_kind = "Precondition violation";
    Report();
}

PostconditionViolation::PostconditionViolation(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment)
    : DBC(file, line, expression, comment)
{
    m_kind = "Postcondition violation";
    Report();
}

Assertion::Assertion(const std::string& file, std::uint32_t line, const std::string& expression, const std::string& comment)
    : DBC(file, line, expression, comment)
{
    m_kind = "Assertion failed";
    Report();
}

} // namespace DBC

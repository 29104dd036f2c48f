/*
 * Turns a failed contract into a message for the platform's assertion report. The base constructor
 * only stores the record. Each derived constructor first replaces the default kind and then
 * reports, because a report made earlier would carry the base's text.
 */
#include "foundation/DBC.h"

namespace DBC {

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
    const std::string message = BuildMessage();
    // The message goes in as an argument, so a percent sign in a condition is not read as a
    // format.
    ERROR_assertion_failed(m_file.c_str(), static_cast<int>(m_line), "%s", message.c_str());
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

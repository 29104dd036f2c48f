#pragma once
// A failure about one file the tools were given: its code, and a message
// naming the file with the library's text and the reason beside it.
#include <stdexcept>
#include <string>

#include "FileReason.h"
#include "quorv/Error.h"

namespace Inspect {

class FileError : public std::runtime_error {
public:
    FileError(int code, const std::string& path, const std::string& message, const std::string& reason)
        : std::runtime_error(AboutFile(path, message, reason)), m_code(code)
    {
    }
    int Code() const { return m_code; }

private:
    int m_code;
};

/// Runs write, which writes the file out from what it read of in: a library
/// error it raises is about out when the system shows why out cannot be
/// written or the message names out, and about in otherwise (the writer
/// found in it what it cannot write).
template <class Write>
void WritingTo(const std::string& out, const std::string& in, Write&& write)
{
    try {
        write();
    } catch (const TVX::Error::Exception& e) {
        const std::string reason = WriteReason(out);
        const bool bOut = !reason.empty() || e.GetMessage().find(out) != std::string::npos;
        throw FileError(e.GetCode(), bOut ? out : in, e.GetMessage(), reason);
    }
}

} // namespace Inspect

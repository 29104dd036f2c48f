/*
 * Collects bytes in one fixed buffer and writes it out when the next request does not fit. Append,
 * Drain and the inline Reserve and Advance share m_used, the count of buffered bytes not yet
 * written. Write errors are raised where they occur, so Commit is reached only after each earlier
 * write succeeded.
 */
#include "slices3mf/cli/CliOutput.h"

#include <algorithm>
#include <system_error>

#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceWriter"

namespace TVX::Mfg::AM::Shared::Cli {

using TVX::System::CFI::LinkAtTarget;

CliOutput::CliOutput(const std::string& path)
    : m_path(path), m_file(TVX::UString(path), LinkAtTarget::Follow), m_buffer(new char[kBufferBytes])
{
    if (!m_file.IsOpen()) {
        MFG_RAISE(ErrorCode::Failed, "Cannot create the CLI file %s: %s", m_path.c_str(),
                  std::generic_category().message(m_file.Error()).c_str());
    }
}

void CliOutput::Append(const char* bytes, std::size_t n)
{
    while (n > 0) {
        // Reserve can free at most the whole buffer, so longer input goes through in rounds: 2.5
        // MiB takes three.
        const std::size_t room = std::min(n, kBufferBytes);
        char* out = Reserve(room);
        std::memcpy(out, bytes, room);
        Advance(out + room);
        bytes += room;
        n -= room;
    }
}

void CliOutput::Drain()
{
    if (m_used > 0 && !m_file.Write(m_buffer.get(), m_used)) RaiseWriteError(m_file.Error());
    m_used = 0;
}

void CliOutput::Commit()
{
    Drain();
    if (!m_file.Commit()) RaiseWriteError(m_file.Error());
}

void CliOutput::RaiseWriteError(int error) const
{
    MFG_RAISE(ErrorCode::Failed, "Cannot write the CLI file %s: %s", m_path.c_str(),
              std::generic_category().message(error).c_str());
}

} // namespace TVX::Mfg::AM::Shared::Cli

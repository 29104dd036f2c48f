/*
 * Gathers the bytes from lib3MF's callbacks in a buffer and writes them at explicit offsets of the
 * replacement file. The static callbacks get the object back from the user data and turn its bool
 * into a result code. The next byte belongs at m_bufferStart plus the buffer's size, which
 * appending, seeking and draining all rely on.
 */
#include "slices3mf/model3mf/StlOutputFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

constexpr std::size_t kBufferBytes = 1024 * 1024;

} // namespace

StlOutputFile::StlOutputFile(const TVX::UString& target) : m_file(target, System::CFI::LinkAtTarget::Replace)
{
    m_buffer.reserve(kBufferBytes);
}

unsigned StlOutputFile::Write(unsigned char* pBytes, unsigned size, void* pUserData)
{
    auto* self = static_cast<StlOutputFile*>(pUserData);
    return self->Append(pBytes, size) ? 0u : 1u;
}

unsigned StlOutputFile::Seek(unsigned long long position, void* pUserData)
{
    auto* self = static_cast<StlOutputFile*>(pUserData);
    return self->MoveTo(position) ? 0u : 1u;
}

bool StlOutputFile::Append(const unsigned char* pBytes, std::size_t size)
{
    if (m_file.Error() != 0) return false;
    // With 1048000 bytes held, 576 are free: a piece of 576 still fits, one of 577 drains the
    // buffer first.
    if (size > kBufferBytes - m_buffer.size() && !Drain()) return false;
    // The buffer is empty here, since a piece this large never fits behind held bytes, so
    // m_bufferStart is the piece's own offset.
    if (size >= kBufferBytes) {
        const bool bWritten = m_file.WriteAt(m_bufferStart, pBytes, size);
        m_bufferStart += size;
        return bWritten;
    }
    m_buffer.insert(m_buffer.end(), pBytes, pBytes + size);
    return true;
}

bool StlOutputFile::MoveTo(std::uint64_t position)
{
    // Held bytes belong to the old position and must go out before the offset changes.
    if (!Drain()) return false;
    m_bufferStart = position;
    return true;
}

bool StlOutputFile::Drain()
{
    if (m_buffer.empty()) return m_file.Error() == 0;
    const bool bWritten = m_file.WriteAt(m_bufferStart, m_buffer.data(), m_buffer.size());
    m_bufferStart += m_buffer.size();
    m_buffer.clear();
    return bWritten;
}

bool StlOutputFile::Commit()
{
    return Drain() && m_file.Commit();
}

} // namespace TVX::Mfg::AM::Shared::_3MF

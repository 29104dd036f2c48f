/*
 * Collects binary output in one buffer and hands it to a replacement file, which takes the
 * target's place only on Commit. Write runs the whole order: bind, prepare, open, write the
 * content, close, notify; an exception from opening to closing discards the output and travels on.
 * The typed writers end in WriteRaw, and Flush passes the buffer to WriteOut with an explicit
 * offset. A failed write does not raise at once: it sets m_bFailed, later output is skipped, and
 * Close raises the error.
 */
#include "toolpath/file/BinaryWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_BinaryWriter"

namespace TVX::Mfg::AM::Shared {

namespace {

// Large writes let the system keep a large file's pages in large pieces;
// a small file gets a buffer of its own size.
constexpr std::size_t kLeastBufferBytes = 64 * 1024;
constexpr std::size_t kMostBufferBytes = 4096 * 1024;

} // namespace

BinaryWriter::~BinaryWriter()
{
    Discard();
}

void BinaryWriter::Write(IToolpathFile* pPathFile)
{
    DBC_PRECONDITION(pPathFile != nullptr);
    DBC_PRECONDITION_AS(pPathFile && !pPathFile->GetFileName().empty(), "! pPathFile->GetFileName().empty()", "");
    DBC_PRECONDITION_AS(pPathFile && pPathFile->GetPath() != nullptr, "pPathFile->GetPath() != nullptr", "");
    if (!pPathFile) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    SetFile(pPathFile);
    // Must precede Open, which sizes the buffer from the count given to ExpectBytes. It stands
    // outside the try because this call has no output to discard yet.
    PrepareContent();
    try {
        Open();
        WriteContent();
        Close();
    } catch (...) {
        // What was written so far is no file of the caller's.
        Discard();
        throw;
    }
    // By now the target has been replaced, so an exception from here no longer undoes the write.
    ContentCommitted();
}

void BinaryWriter::SetFile(IToolpathFile* toolpathFile)
{
    DBC_POSTCONDITION(toolpathFile != nullptr);
    m_toolpathFile = toolpathFile;
}

void BinaryWriter::Open()
{
    DBC_PRECONDITION_AS(m_pBinFile == nullptr && m_toolpathFile && !m_toolpathFile->GetFileName().empty(),
                        "m_pBinFile == nullptr && ! this->GetFile()->GetFileName().empty()", "Only open once");
    Discard();
    if (!m_toolpathFile || m_toolpathFile->GetFileName().empty()) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    // A link at the target is followed: the file it names is replaced.
    m_pBinFile = std::make_unique<TVX::System::CFI::ReplacementFile>(m_toolpathFile->GetFileName(),
                                                                     TVX::System::CFI::LinkAtTarget::Follow);
    // Kept as a copy because Close releases the replacement file before it builds its error
    // message.
    m_targetName = TVX::UString(m_pBinFile->GetTargetName());
    if (!IsFileOpen()) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    // An expected 10 KiB, or no expectation at all, gives 64 KiB; 1 MiB gives 1 MiB; 50 MiB gives
    // 4 MiB.
    const std::size_t bufferBytes =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(m_expectedBytes, kLeastBufferBytes, kMostBufferBytes));
    if (m_buffer.size() != bufferBytes) m_buffer.resize(bufferBytes);
    m_nBuffered = 0;
    m_bufferStart = 0;
    m_bFailed = false;
    m_toolpathFile->SetFileSize(GetCursorPosition());
}

void BinaryWriter::Close()
{
    DBC_PRECONDITION_C(m_pBinFile != nullptr, "Must be open to be closed");
    if (!m_pBinFile) return;
    if (!IsFileOpen()) {
        m_pBinFile.reset();
        return;
    }
    Flush();
    // After a failed write Commit is not even tried, so incomplete content never replaces the
    // target.
    const bool bWritten = !m_bFailed && m_pBinFile->Commit();
    // The error has to be fetched before the reset below destroys its holder; EIO stands in when
    // no code was recorded.
    const int error = m_pBinFile->Error() != 0 ? m_pBinFile->Error() : EIO;
    m_pBinFile.reset();
    if (!bWritten) {
        Discard();
        MFG_RAISE(ErrorCode::Failed, "Error writing wza file %s (%s)", m_targetName.utf8_str(), std::strerror(error));
    }
}

void BinaryWriter::Discard()
{
    // The replacement file removes its uncommitted output.
    m_pBinFile.reset();
    m_nBuffered = 0;
}

bool BinaryWriter::IsFileOpen() const
{
    return m_pBinFile && m_pBinFile->IsOpen();
}

std::int64_t BinaryWriter::GetCursorPosition() const
{
    DBC_PRECONDITION(m_pBinFile != nullptr);
    if (!IsFileOpen()) return -1;
    return m_bufferStart + static_cast<std::int64_t>(m_nBuffered);
}

void BinaryWriter::SetCursorPosition(std::uint64_t offset)
{
    DBC_PRECONDITION(m_pBinFile != nullptr);
    if (!IsFileOpen()) return;
    // The buffered bytes belong at the old offset, so they must go out before m_bufferStart
    // changes. This allows going back to fill in an earlier field and then returning to the end.
    Flush();
    m_bufferStart = static_cast<std::int64_t>(offset);
}

void BinaryWriter::WriteOut(const void* pBytes, std::size_t n, std::int64_t offset)
{
    // Once failed, nothing more is written, yet the callers still advance their offsets, so cursor
    // positions stay consistent until Close reports the failure.
    if (m_bFailed) return;
    if (offset < 0 || !m_pBinFile->WriteAt(static_cast<std::uint64_t>(offset), pBytes, n)) m_bFailed = true;
}

void BinaryWriter::Flush()
{
    if (m_nBuffered == 0 || !IsFileOpen()) return;
    WriteOut(m_buffer.data(), m_nBuffered, m_bufferStart);
    m_bufferStart += static_cast<std::int64_t>(m_nBuffered);
    m_nBuffered = 0;
}

void BinaryWriter::WriteRaw(const void* pBytes, std::size_t n)
{
    if (!IsFileOpen() || n == 0) return;
    // With a 65536-byte buffer holding 65530, a value of 8 bytes flushes first and is then
    // buffered at the start. A block of at least the buffer's size always finds the buffer empty
    // after this line, so writing it directly keeps the order.
    if (n > m_buffer.size() - m_nBuffered) Flush();
    if (n >= m_buffer.size()) {
        WriteOut(pBytes, n, m_bufferStart);
        m_bufferStart += static_cast<std::int64_t>(n);
        return;
    }
    std::memcpy(m_buffer.data() + m_nBuffered, pBytes, n);
    m_nBuffered += n;
}

// Values go out as they lie in memory: little-endian on every supported
// platform, as the files require.
void BinaryWriter::WriteByte(std::uint8_t value) { WriteRaw(&value, sizeof value); }
void BinaryWriter::WriteInt32(std::int32_t value) { WriteRaw(&value, sizeof value); }
void BinaryWriter::WriteInt64(std::int64_t value) { WriteRaw(&value, sizeof value); }
void BinaryWriter::WriteFloat(float value) { WriteRaw(&value, sizeof value); }
void BinaryWriter::WriteDouble(double value) { WriteRaw(&value, sizeof value); }

void BinaryWriter::WriteCharBuffer(const TVX::vector<char>& charBuffer)
{
    DBC_PRECONDITION(! charBuffer.empty());
    WriteRaw(charBuffer.data(), charBuffer.size());
}

void BinaryWriter::WritePoints2D(const TVX::vector<float>& points2D)
{
    DBC_PRECONDITION(! points2D.empty());
    WriteRaw(points2D.data(), points2D.size() * sizeof(float));
}

std::size_t BinaryWriter::WriteInPlace(std::size_t n, std::size_t unit, char*& pBytes)
{
    pBytes = nullptr;
    if (!IsFileOpen() || unit == 0 || unit > m_buffer.size()) return 0;
    if (m_buffer.size() - m_nBuffered < unit) Flush();
    // With 20 bytes free, unit 8 and n = 40, this gives 16. An n below one unit gives 0.
    const std::size_t nTaken = std::min(n, m_buffer.size() - m_nBuffered) / unit * unit;
    pBytes = m_buffer.data() + m_nBuffered;
    // The bytes count as written from here on, so the caller must fill them before its next call
    // on the writer, which may flush them.
    m_nBuffered += nTaken;
    return nTaken;
}

void BinaryWriter::WriteFixedString(const TVX::UString& fixedString)
{
    DBC_PRECONDITION(! fixedString.empty());
    if (fixedString.empty()) {
        WriteCharBuffer(TVX::vector<char>());
        return;
    }
    // The platform text is bytes already, each its character's low eight bits.
    WriteRaw(fixedString.utf8_str(), fixedString.size());
}

void BinaryWriter::WriteText(const TVX::UString& text)
{
    DBC_PRECONDITION(m_pBinFile != nullptr && ! text.empty());
    WriteFixedString(text);
    // BinaryReader::ReadText stops at the first zero byte, so a text that contains one is read
    // back shorter.
    WriteByte(0);
}

} // namespace TVX::Mfg::AM::Shared

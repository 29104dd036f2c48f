/*
 * Serves reads of a binary file from one buffered window in memory. The typed readers go through
 * ReadRaw, which copies from the window, refills it with FillWindow when it runs dry and bypasses
 * it for large blocks; ReadInPlace and ReadText work on the window directly. The cursor is kept as
 * window start plus offset, and the stream is positioned anew before each physical read, so a seek
 * is only arithmetic. SetFile must come before Open, and Open before any read. All reads share one
 * failure flag, which only Open clears.
 */
#include "toolpath/file/BinaryReader.h"

#include <algorithm>
#include <cstring>

#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_BinaryReader"

namespace TVX::Mfg::AM::Shared {

namespace {

// Large enough that reading a job's structure costs one system call per
// window, small enough to stay a constant next to the job.
constexpr std::size_t kWindowBytes = 256 * 1024;

} // namespace

BinaryReader::~BinaryReader() = default;

void BinaryReader::SetFile(IToolpathFile* toolpathFile)
{
    DBC_POSTCONDITION(toolpathFile != nullptr);
    m_toolpathFile = toolpathFile;
    // Emptying the name makes the next Open take it from the new file; a reopening without SetFile
    // keeps the name used before.
    m_sourceName = TVX::UString();
}

void BinaryReader::Open()
{
    DBC_PRECONDITION_AS(m_pBinFile == nullptr && m_toolpathFile && !m_toolpathFile->GetFileName().empty(),
                        "m_pBinFile == nullptr && ! this->GetFile()->GetFileName().empty()", "Only open once");
    if (!m_toolpathFile) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    if (m_sourceName.empty()) m_sourceName = m_toolpathFile->GetFileName();
    m_pBinFile = std::make_unique<std::ifstream>(m_sourceName.utf8_str(), std::ios::in | std::ios::binary);
    m_bFailed = false;
    // m_window may still hold bytes of an earlier opening; a length of zero keeps them from being
    // served as this file's data.
    m_windowLength = 0;
    m_windowOffset = 0;
    m_windowStart = 0;
    if (!IsFileOpen()) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    if (m_window.size() != kWindowBytes) m_window.resize(kWindowBytes);
    m_pBinFile->seekg(0, std::ios::end);
    m_openedSize = static_cast<std::int64_t>(m_pBinFile->tellg());
    if (m_openedSize < 0) m_openedSize = 0;
    // The cursor stands at the end, as after a seek there.
    m_windowStart = m_openedSize;
    // With the cursor at the end, its position is the file's size: 1000 bytes give window start
    // 1000 and offset 0. A caller that wants the first byte must therefore seek to 0 after Open.
    m_toolpathFile->SetFileSize(GetCursorPosition());
}

void BinaryReader::Close()
{
    DBC_PRECONDITION_C(m_pBinFile != nullptr, "Must be open to be closed");
    if (!m_pBinFile) return;
    m_pBinFile->close();
    m_pBinFile.reset();
    // The failure flag is left as it is, so ReadsComplete still answers for the finished reading
    // after Close.
    m_windowLength = 0;
    m_windowOffset = 0;
}

bool BinaryReader::IsFileOpen() const
{
    return m_pBinFile && m_pBinFile->is_open();
}

void BinaryReader::Load3DPoints(IToolPathLayer*)
{
    DBC_ASSERT_C(false, "Not implemented");
}

std::int64_t BinaryReader::GetCursorPosition() const
{
    DBC_PRECONDITION(m_pBinFile != nullptr);
    if (!m_pBinFile || m_bFailed) return -1;
    return m_windowStart + static_cast<std::int64_t>(m_windowOffset);
}

void BinaryReader::SetCursorPosition(std::uint64_t offset)
{
    DBC_PRECONDITION(m_pBinFile != nullptr);
    if (!m_pBinFile || m_bFailed) return;
    const auto target = static_cast<std::int64_t>(offset);
    // The window's end counts as inside. With start 1000 and length 500, target 1200 gives offset
    // 200 and 1500 gives offset 500, where the next read refills; 1501 drops the window.
    if (target >= m_windowStart && target <= m_windowStart + static_cast<std::int64_t>(m_windowLength)) {
        m_windowOffset = static_cast<std::size_t>(target - m_windowStart);
        return;
    }
    // Nothing is read here, so a target past the end of the file is accepted and shows only at the
    // next read.
    m_windowStart = target;
    m_windowLength = 0;
    m_windowOffset = 0;
}

// Moves the window so that it begins at the cursor. Unread bytes at the old window's end are read
// again as the first of the new one, which lets a value that straddled the edge lie in one piece.
// Callers make sure that the stream exists.
bool BinaryReader::FillWindow()
{
    const std::int64_t cursor = m_windowStart + static_cast<std::int64_t>(m_windowOffset);
    // A read that reached the end of the file leaves the stream's fail bit set, and seekg would
    // then do nothing.
    m_pBinFile->clear();
    m_pBinFile->seekg(cursor);
    m_pBinFile->read(m_window.data(), static_cast<std::streamsize>(m_window.size()));
    m_windowStart = cursor;
    m_windowOffset = 0;
    m_windowLength = static_cast<std::size_t>(std::max<std::streamsize>(m_pBinFile->gcount(), 0));
    // A partly filled window counts as success, so a caller that needs a certain number of bytes
    // has to check the length itself.
    return m_windowLength > 0;
}

bool BinaryReader::ReadRaw(void* pTarget, std::size_t n)
{
    auto* pOut = static_cast<char*>(pTarget);
    // The usual case, a small value wholly inside the window. The subtraction cannot wrap, because
    // the offset never exceeds the length.
    if (n <= m_windowLength - m_windowOffset && m_pBinFile && !m_bFailed) {
        std::memcpy(pOut, m_window.data() + m_windowOffset, n);
        m_windowOffset += n;
        return true;
    }
    if (!m_pBinFile || m_bFailed) {
        std::memset(pOut, 0, n);
        m_bFailed = true;
        return false;
    }
    // Takes what the window has, then refills or reads directly. With 100 bytes left and n = 300,
    // the first pass copies 100, the second refills and the third copies 200.
    while (n > 0) {
        const std::size_t available = m_windowLength - m_windowOffset;
        if (available > 0) {
            const std::size_t nTaken = std::min(available, n);
            std::memcpy(pOut, m_window.data() + m_windowOffset, nTaken);
            m_windowOffset += nTaken;
            pOut += nTaken;
            n -= nTaken;
            continue;
        }
        if (n >= m_window.size()) {
            // A large block goes straight to its destination.
            const std::int64_t cursor = m_windowStart + static_cast<std::int64_t>(m_windowOffset);
            m_pBinFile->clear();
            m_pBinFile->seekg(cursor);
            m_pBinFile->read(pOut, static_cast<std::streamsize>(n));
            const auto nGot = static_cast<std::size_t>(std::max<std::streamsize>(m_pBinFile->gcount(), 0));
            // The direct read did not touch the window, so it is left empty just behind the bytes
            // delivered and the cursor stays right.
            m_windowStart = cursor + static_cast<std::int64_t>(nGot);
            m_windowLength = 0;
            m_windowOffset = 0;
            pOut += nGot;
            n -= nGot;
            if (n > 0) break;
            continue;
        }
        if (!FillWindow()) break;
    }
    if (n == 0) return true;
    // pOut has moved past the bytes that were read, so they stay and only the missing tail becomes
    // zero.
    std::memset(pOut, 0, n);
    m_bFailed = true;
    return false;
}

template <class Value>
Value BinaryReader::ReadValue()
{
    // Little-endian in the file, as in memory on every supported platform.
    Value value{};
    // The result can be ignored because ReadRaw zeroes what it could not fill. An int32 of which
    // only the bytes 1 and 2 were left comes back as 1 + 2 * 256 = 513, with the reader failed.
    ReadRaw(&value, sizeof(Value));
    return value;
}

std::uint8_t BinaryReader::ReadByte() { return ReadValue<std::uint8_t>(); }
std::int32_t BinaryReader::ReadInt32() { return ReadValue<std::int32_t>(); }
std::int64_t BinaryReader::ReadInt64() { return ReadValue<std::int64_t>(); }
float BinaryReader::ReadFloat() { return ReadValue<float>(); }
double BinaryReader::ReadDouble() { return ReadValue<double>(); }

void BinaryReader::ReadCharBuffer(TVX::vector<char>& charBuffer)
{
    DBC_PRECONDITION(! charBuffer.empty());
    ReadRaw(charBuffer.data(), charBuffer.size());
}

void BinaryReader::ReadPoints2D(TVX::vector<float>& points2D)
{
    DBC_PRECONDITION(! points2D.empty());
    ReadRaw(points2D.data(), points2D.size() * sizeof(float));
}

std::size_t BinaryReader::ReadInPlace(std::size_t n, std::size_t unit, const char*& pBytes)
{
    pBytes = nullptr;
    if (!m_pBinFile || m_bFailed || unit == 0 || unit > m_window.size()) {
        m_bFailed = true;
        return 0;
    }
    // With unit 12 and 8 bytes left, the refill starts at those 8, so the unit becomes contiguous.
    // If even the new window is shorter than a unit, the data has ended.
    if (m_windowLength - m_windowOffset < unit && (!FillWindow() || m_windowLength < unit)) {
        m_bFailed = true;
        return 0;
    }
    const std::size_t available = m_windowLength - m_windowOffset;
    // Rounds down to whole units: n = 90 with unit 12 and enough bytes available gives 84. An n
    // below one unit gives 0 without failing the reader.
    const std::size_t nTaken = std::min(n, available) / unit * unit;
    if (nTaken == 0) return 0;
    pBytes = m_window.data() + m_windowOffset;
    m_windowOffset += nTaken;
    return nTaken;
}

void BinaryReader::ReadFixedString(const TVX::UString& expected)
{
    DBC_PRECONDITION(m_pBinFile != nullptr);
    const std::size_t n = expected.size();
    if (n == 0) return;
    // Tags are short: one is read per instruction block, without allocating.
    char shortTag[16] = {};
    TVX::vector<char> longTag(n > sizeof shortTag ? n : 0, '\0');
    char* pBuffer = n > sizeof shortTag ? longTag.data() : shortTag;
    // A tag cut short by the end of the file arrives padded with zeros, so it differs from an
    // expected text that has other bytes there and the mismatch is raised.
    ReadRaw(pBuffer, n);
    if (std::memcmp(pBuffer, expected.utf8_str(), n) != 0) RaiseTagMismatch(expected);
}

void BinaryReader::RaiseTagMismatch(const TVX::UString& expected)
{
    MFG_RAISE(ErrorCode::Failed, "Fixed string error %s", expected.utf8_str());
}

TVX::UString BinaryReader::ReadText(std::int64_t position, std::int64_t limit)
{
    DBC_PRECONDITION(m_pBinFile != nullptr);
    SetCursorPosition(static_cast<std::uint64_t>(position));
    m_bLastTextTerminated = false;
    std::string text;
    while (m_pBinFile && !m_bFailed) {
        const std::int64_t cursor = m_windowStart + static_cast<std::int64_t>(m_windowOffset);
        if (limit >= 0 && cursor >= limit) break;
        if (m_windowOffset == m_windowLength) {
            // The end of the data ends the text without failing the stream.
            if (cursor >= m_openedSize) break;
            // Before the size seen at opening, getting no bytes is a real read error, unlike the
            // ordinary end above.
            if (!FillWindow()) {
                m_bFailed = true;
                break;
            }
        }
        std::size_t nScan = m_windowLength - m_windowOffset;
        // A zero byte at or after the limit is not seen: with the cursor at 100 and limit 120, at
        // most 20 bytes are scanned, and without a zero among them the text ends unterminated.
        if (limit >= 0) nScan = std::min<std::size_t>(nScan, static_cast<std::size_t>(limit - cursor));
        const char* pStart = m_window.data() + m_windowOffset;
        const auto* pZero = static_cast<const char*>(std::memchr(pStart, 0, nScan));
        const std::size_t nText = pZero ? static_cast<std::size_t>(pZero - pStart) : nScan;
        // Appending piece by piece lets a text run across several windows.
        text.append(pStart, nText);
        m_windowOffset += nText;
        if (pZero) {
            ++m_windowOffset;
            m_bLastTextTerminated = true;
            break;
        }
    }
    return TVX::UString(std::move(text));
}

} // namespace TVX::Mfg::AM::Shared

#pragma once
// Reads of one file at a cursor through a window of its own, filled by
// positioned reads: several windows, one per thread, read one open file side
// by side. The reads are those of BinaryReader (little-endian values, tags,
// bytes in place), with its failure rule: a read past the end yields zeros
// and fails the window, whose position is then -1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quorv/Memory.h"
#include "quorv/PositionedFile.h"
#include "toolpath/file/BinaryReader.h"

namespace TVX::Mfg::AM::Shared {

class PositionedWindow {
public:
    explicit PositionedWindow(const TVX::System::CFI::PositionedFile& file) : m_file(file), m_bytes(kWindowBytes) {}

    /// Starts reading at cursor; the window reads no further than limit
    /// unless a read asks for more.
    void Begin(std::uint64_t cursor, std::uint64_t limit)
    {
        m_start = cursor;
        m_length = 0;
        m_offset = 0;
        m_limit = limit;
        m_bFailed = false;
    }

    std::int64_t Position() const
    {
        return m_bFailed ? -1 : static_cast<std::int64_t>(m_start + m_offset);
    }

    void SetCursorPosition(std::uint64_t offset)
    {
        if (m_bFailed) return;
        if (offset >= m_start && offset <= m_start + m_length) {
            m_offset = static_cast<std::size_t>(offset - m_start);
            return;
        }
        m_start = offset;
        m_length = 0;
        m_offset = 0;
    }

    bool ReadsComplete() const { return !m_bFailed; }
    std::uint8_t ReadByte() { return ReadValue<std::uint8_t>(); }
    std::int32_t ReadInt32() { return ReadValue<std::int32_t>(); }
    float ReadFloat() { return ReadValue<float>(); }

    /// Raises "Fixed string error %s" when the next bytes are not the tag.
    void ReadFixedString(const TVX::UString& expected)
    {
        const std::size_t n = expected.size();
        const char* pBytes = nullptr;
        if (n == 0) return;
        if (ReadInPlace(n, n, pBytes) != n || std::memcmp(pBytes, expected.utf8_str(), n) != 0) {
            BinaryReader::RaiseTagMismatch(expected);
        }
    }

    /// Up to n bytes at the cursor where they lie in the window, a whole
    /// number of units and at least one; 0 when the data ended first, which
    /// fails the window.
    std::size_t ReadInPlace(std::size_t n, std::size_t unit, const char*& pBytes)
    {
        pBytes = nullptr;
        if (m_bFailed || unit == 0 || unit > m_bytes.size()) return Fail();
        if (m_length - m_offset < unit && !Fill(unit)) return Fail();
        const std::size_t nTaken = std::min(n, m_length - m_offset) / unit * unit;
        pBytes = m_bytes.data() + m_offset;
        m_offset += nTaken;
        return nTaken;
    }

private:
    static constexpr std::size_t kWindowBytes = 1u << 20;

    template <class Value>
    Value ReadValue()
    {
        Value value{};
        const char* pBytes = nullptr;
        if (ReadInPlace(sizeof value, sizeof value, pBytes) == sizeof value) std::memcpy(&value, pBytes, sizeof value);
        return value;
    }

    std::size_t Fail()
    {
        m_bFailed = true;
        return 0;
    }

    /// Refills the window at the cursor with at least unit bytes.
    bool Fill(std::size_t unit)
    {
        const std::uint64_t cursor = m_start + m_offset;
        std::size_t n = m_bytes.size();
        if (cursor < m_limit && m_limit - cursor < n) n = std::max(static_cast<std::size_t>(m_limit - cursor), unit);
        if (cursor >= m_limit) n = std::max(unit, std::min<std::size_t>(n, 64));
        const std::int64_t nRead = m_file.ReadAt(cursor, m_bytes.data(), n);
        m_start = cursor;
        m_offset = 0;
        m_length = nRead > 0 ? static_cast<std::size_t>(nRead) : 0;
        return m_length >= unit;
    }

    const TVX::System::CFI::PositionedFile& m_file;
    TVX::vector<char> m_bytes;
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
    std::size_t m_offset = 0;
    std::uint64_t m_limit = 0;
    bool m_bFailed = false;
};

} // namespace TVX::Mfg::AM::Shared

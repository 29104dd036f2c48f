#pragma once
// The stream side of readers of binary toolpath files: an owned input
// stream on the attached file, read through a window of its own so that
// seeking within a region already read costs no system call, and raw reads
// of little-endian values, tags and zero-terminated texts at a cursor.
// A read past the end yields zeros and leaves the reader failed: later
// reads yield zeros, seeks do nothing and the cursor is -1.
#include <cstdint>
#include <fstream>
#include <memory>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

class BinaryReader : public IPathReader {
public:
    ~BinaryReader() override;

    void Open() override;
    void Close() override;
    bool IsFileOpen() const override;
    bool CloseAfterOpenFile() const override { return true; }
    bool Uses3DPoints() const override { return false; }
    PointVector ReadPath3D(IToolPathSequence*) override { return {}; }
    /// Not supported: reports and does nothing.
    void Load3DPoints(IToolPathLayer* pLayer) override;

    void SetFile(IToolpathFile* toolpathFile);
    IToolpathFile* GetFile() const { return m_toolpathFile; }

    /// Bytes from the start of the file; -1 once a read failed.
    std::int64_t GetCursorPosition() const;
    void SetCursorPosition(std::uint64_t offset);

    std::uint8_t ReadByte();
    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    float ReadFloat();
    double ReadDouble();
    /// Fills every element.
    void ReadCharBuffer(TVX::vector<char>& charBuffer);
    void ReadPoints2D(TVX::vector<float>& points2D);
    /// Up to n bytes at the cursor where they lie in the window, a whole
    /// number of units of unit bytes and at least one; the cursor moves past
    /// them and pBytes stays valid until the next read or seek. 0 when the
    /// data ended before a whole unit, which fails the reader.
    std::size_t ReadInPlace(std::size_t n, std::size_t unit, const char*& pBytes);
    /// Reads as many bytes as the tag has; raises "Fixed string error %s"
    /// when they differ.
    void ReadFixedString(const TVX::UString& expected);
    /// The bytes from position up to the first zero byte, which is consumed,
    /// or up to the end of the data (or the offset limit, when given).
    TVX::UString ReadText(std::int64_t position, std::int64_t limit = -1);

    /// Whether the last ReadText ended at a zero byte.
    bool LastTextTerminated() const { return m_bLastTextTerminated; }
    /// False once a read came short: the file ended or could not be read.
    bool ReadsComplete() const { return !m_bFailed; }
    /// The name the stream is opened on: the attached file's name as it was
    /// at the first Open after SetFile.
    const TVX::UString& GetSourceName() const { return m_sourceName; }

    /// GetCursorPosition without its contract, for reads in a row.
    std::int64_t Position() const
    {
        return m_pBinFile && !m_bFailed ? m_windowStart + static_cast<std::int64_t>(m_windowOffset) : -1;
    }
    /// "Fixed string error %s" for the expected tag.
    [[noreturn]] static void RaiseTagMismatch(const TVX::UString& expected);

protected:
    /// Bytes the stream held when it was opened.
    std::int64_t GetOpenedSize() const { return m_openedSize; }

private:
    /// Copies n bytes at the cursor into pTarget; false (target zeroed past
    /// what was read) when the data ended.
    bool ReadRaw(void* pTarget, std::size_t n);
    bool FillWindow();
    template <class Value>
    Value ReadValue();

    IToolpathFile* m_toolpathFile = nullptr;
    std::unique_ptr<std::ifstream> m_pBinFile;
    TVX::UString m_sourceName;
    std::int64_t m_openedSize = 0;
    // The window holds the file's bytes [m_windowStart, m_windowStart + m_windowLength);
    // the cursor is m_windowStart + m_windowOffset.
    TVX::vector<char> m_window;
    std::int64_t m_windowStart = 0;
    std::size_t m_windowLength = 0;
    std::size_t m_windowOffset = 0;
    bool m_bFailed = false;
    bool m_bLastTextTerminated = false;
};

} // namespace TVX::Mfg::AM::Shared

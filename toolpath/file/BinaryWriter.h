#pragma once
// The stream side of writers of binary toolpath files. The content goes to
// a temporary file beside the target, through a buffer of its own, and
// replaces the target only once all of it is written and flushed to disk:
// a failed write leaves any file already at the target as it was and no
// temporary file. A symbolic link at the target is followed, and the file
// it names is replaced; the new file has the mode of the file it replaces.
#include <cstdint>
#include <memory>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/ReplacementFile.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

class BinaryWriter : public IPathWriter {
public:
    /// Drops the temporary file of a write that did not complete.
    ~BinaryWriter() override;

    /// Binds the file, lets the derived writer prepare, opens, writes the
    /// content and closes, which replaces the target.
    void Write(IToolpathFile* pPathFile) override;

    void SetFile(IToolpathFile* toolpathFile);
    IToolpathFile* GetFile() const { return m_toolpathFile; }

    /// Creates the temporary output beside the attached file's name;
    /// raises "Eror opening wza file" when it cannot.
    void Open();
    /// Writes out what is buffered, flushes the output to disk, renames it
    /// over the target and flushes the folder; raises 4300113 with the
    /// system's reason (the output removed, the target as it was) when any
    /// of it failed.
    void Close();
    bool IsFileOpen() const;

    std::int64_t GetCursorPosition() const;
    /// The next write overwrites the bytes at that offset.
    void SetCursorPosition(std::uint64_t offset);

    void WriteByte(std::uint8_t value);
    void WriteInt32(std::int32_t value);
    void WriteInt64(std::int64_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteCharBuffer(const TVX::vector<char>& charBuffer);
    void WritePoints2D(const TVX::vector<float>& points2D);
    /// Room for up to n bytes at the cursor, in the writer's own buffer: a
    /// whole number of units of unit bytes and at least one, which the
    /// caller fills; the cursor moves past them. 0 when nothing can be
    /// written (the output is not open).
    std::size_t WriteInPlace(std::size_t n, std::size_t unit, char*& pBytes);
    /// The characters' low eight bits, without a terminator.
    void WriteFixedString(const TVX::UString& fixedString);
    /// As WriteFixedString, then one zero byte.
    void WriteText(const TVX::UString& text);

protected:
    /// Runs after binding and before the output is opened; an error here
    /// leaves nothing written.
    virtual void PrepareContent() {}
    /// Runs once the target has been replaced.
    virtual void ContentCommitted() {}
    /// The size the output is expected to reach, which sizes the buffer;
    /// set by the derived writer's PrepareContent.
    void ExpectBytes(std::uint64_t n) { m_expectedBytes = n; }

private:
    void WriteRaw(const void* pBytes, std::size_t n);
    /// n bytes at the stream offset; a failure marks the whole write failed.
    void WriteOut(const void* pBytes, std::size_t n, std::int64_t offset);
    void Flush();
    /// Closes and removes the temporary output.
    void Discard();

    IToolpathFile* m_toolpathFile = nullptr;
    std::unique_ptr<TVX::System::CFI::ReplacementFile> m_pBinFile;
    /// The file replaced: the attached name, or the file a link there names.
    TVX::UString m_targetName;
    TVX::vector<char> m_buffer;
    std::size_t m_nBuffered = 0;
    // Stream offset of the first buffered byte.
    std::int64_t m_bufferStart = 0;
    bool m_bFailed = false;
    std::uint64_t m_expectedBytes = 0;
};

} // namespace TVX::Mfg::AM::Shared

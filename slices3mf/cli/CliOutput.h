#pragma once
// The bytes of a CLI file on their way to disk: a bounded buffer in front
// of a replacement file, so the file appears whole at its path or not at
// all, and is never held whole in memory.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "quorv/ReplacementFile.h"

namespace TVX::Mfg::AM::Shared::Cli {

class CliOutput {
public:
    /// Bytes buffered before they are written; Reserve never asks for more.
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

    /// Creates the new file beside path (a link there followed); raises
    /// 4300113 when it cannot.
    explicit CliOutput(const std::string& path);
    CliOutput(const CliOutput&) = delete;
    CliOutput& operator=(const CliOutput&) = delete;
    /// Without Commit, the new file is removed and path keeps its file.
    ~CliOutput() = default;

    /// Room for n (<= kBufferBytes) bytes; the caller writes up to n of them
    /// and hands the end of what it wrote to Advance.
    char* Reserve(std::size_t n)
    {
        if (kBufferBytes - m_used < n) Drain();
        return m_buffer.get() + m_used;
    }
    void Advance(const char* end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }
    /// Room for between one and count items of itemBytes (<= kBufferBytes)
    /// each at pBytes: how many. The caller fills them and calls Advance.
    std::size_t ReserveItems(std::size_t itemBytes, std::size_t count, char*& pBytes)
    {
        pBytes = Reserve(itemBytes);
        const std::size_t room = (kBufferBytes - m_used) / itemBytes;
        return count < room ? count : room;
    }
    void Append(const char* bytes, std::size_t n);
    void Append(const char* text) { Append(text, std::strlen(text)); }

    /// Writes out the rest, flushes the file to disk and puts it in the
    /// target's place; raises 4300113 (the target as it was) when any write
    /// failed or the replacement does.
    void Commit();

private:
    void Drain();
    [[noreturn]] void RaiseWriteError(int error) const;

    std::string m_path;
    TVX::System::CFI::ReplacementFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

/// Copies text (without its terminator) to out; returns the end.
inline char* PutText(char* out, const char* text)
{
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

} // namespace TVX::Mfg::AM::Shared::Cli

#pragma once
// Helpers shared by the tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorv/Error.h"
#include "quorv/TemporaryDirectory.h"
#include "quorv/Testing.h"
#include "quorv/UString.h"

namespace TestSupport {

/// Sets the checking level for a scope and clears the reports.
class CheckingLevel {
public:
    explicit CheckingLevel(int level);
    ~CheckingLevel();
    CheckingLevel(const CheckingLevel&) = delete;
    CheckingLevel& operator=(const CheckingLevel&) = delete;

private:
    int m_previous;
};

/// Caps the size of every file this process writes, as a full disk would,
/// until destroyed: writes beyond the cap fail (EFBIG) instead of
/// signalling.
class FileSizeCap {
public:
    explicit FileSizeCap(std::uint64_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    std::uint64_t m_oldSoft = 0;
    std::uint64_t m_oldHard = 0;
    void (*m_oldHandler)(int) = nullptr;
    bool m_bSet = false;
};

/// The texts of the assertion reports since the last clear.
std::vector<std::string> ReportTexts();

/// A directory of its own for one test, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return m_directory.GetPath().str(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }

private:
    TVX::System::CFI::TemporaryDirectory m_directory{"tessshared-test"};
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);

/// Writes a zip archive whose entries are (name, bytes), in that order.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
/// A package whose first entry holds 200,000 incompressible bytes with one
/// of them flipped, so the entry opens but fails its checksum when it is
/// read to its end: its extraction fails with the zip's read error.
void WriteZipWithBrokenFirstEntry(const std::string& path, const std::string& brokenEntry,
                                  const std::vector<std::pair<std::string, std::string>>& others = {});
/// The zip stand-in's code for an entry that cannot be read.
constexpr int kZipReadFailed = 4300120;

/// Runs body and expects a platform error with the code and message.
template <class Body>
void ExpectPlatformError(Body&& body, int code, const std::string& message)
{
    try {
        body();
        ADD_FAILURE() << "expected platform error " << code << ": " << message;
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), code) << e.GetMessage();
        EXPECT_EQ(e.GetMessage(), message);
    }
}

/// The component a platform error raised by body names as its origin (the
/// file of its first trace record); empty when body raises none.
template <class Body>
std::string RaisingComponent(Body&& body)
{
    try {
        body();
    } catch (const TVX::Error::Exception& e) {
        return e.GetTrace().empty() ? std::string() : e.GetTrace().front().file;
    }
    return {};
}

/// Little-endian byte writer for binary fixtures.
class Bytes {
public:
    Bytes& u8(std::uint8_t v) { m_bytes.push_back(static_cast<char>(v)); return *this; }
    Bytes& u16(std::uint16_t v) { return raw(&v, 2); }
    Bytes& i16(std::int16_t v) { return raw(&v, 2); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& u64(std::uint64_t v) { return raw(&v, 8); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& text(const std::string& s) { m_bytes += s; return *this; }
    Bytes& cstr(const std::string& s) { m_bytes += s; m_bytes.push_back('\0'); return *this; }
    Bytes& append(const std::string& s) { m_bytes += s; return *this; }
    const std::string& str() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }

private:
    Bytes& raw(const void* p, std::size_t n)
    {
        m_bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string m_bytes;
};

} // namespace TestSupport

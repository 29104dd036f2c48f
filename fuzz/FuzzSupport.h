#pragma once
// What the harnesses share: a scratch directory of their own per process,
// where the fuzzed bytes become the files the readers open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Fuzz {

/// (entry name, bytes) of a package, in order.
using Entries = std::vector<std::pair<std::string, std::string>>;

/// Writes a zip archive whose entries are stored (not compressed), so that
/// fuzzed bytes reach the reader unchanged and checksums always hold.
void WriteStoredZip(const std::string& path, const Entries& entries);

/// The 4-byte little-endian length L at the start of data and the two parts
/// it cuts the rest into: L bytes (at most what there is) and the rest.
std::pair<std::string, std::string> SplitAtLength(const std::uint8_t* data, std::size_t size);

/// A fresh directory under TMPDIR (or /tmp), removed when the process ends
/// normally.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string File(const std::string& name) const { return m_directory + "/" + name; }
    /// Writes the bytes to the named file and returns its path.
    std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size) const;
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_directory;
};

/// The scratch directory of this process.
const Scratch& ScratchOfProcess();

} // namespace Fuzz

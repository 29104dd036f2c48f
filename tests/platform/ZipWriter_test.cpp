#include "quorv/ZipWriter.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "quorv/ReplacementFile.h"
#include "quorv/ZipFile.h"

using TVX::System::CFI::LinkAtTarget;
using TVX::System::CFI::ReplacementFile;
using TVX::System::CFI::ZipFile;
using TVX::System::CFI::ZipWriter;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

/// Bytes that do not compress, so the compressor's output fills buffers.
std::string Noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 7;
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    return bytes;
}

Entries ReadAll(const std::string& path)
{
    const ZipFile archive(path);
    Entries entries;
    for (const auto& entry : archive.GetEntries()) {
        std::string bytes;
        EXPECT_EQ(archive.ReadEntry(entry.name, [&bytes](const char* data, std::size_t size) {
            bytes.append(data, size);
            return true;
        }), 0);
        EXPECT_EQ(entry.size, bytes.size());
        entries.push_back({entry.name.str(), bytes});
    }
    return entries;
}

TEST(ZipWriter, WritesEntriesThatReadBackWhole)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("archive.zip");
    const Entries written = {
        {"empty", ""},
        {"folder/text.xml", std::string(3 << 20, 'x')},
        {"noise.bin", Noise(5 << 20)},
        {"last", "z"},
    };
    ReplacementFile file(path, LinkAtTarget::Replace);
    ASSERT_TRUE(file.IsOpen());
    ZipWriter zip(file);
    for (const auto& entry : written) {
        ASSERT_TRUE(zip.BeginEntry(entry.first));
        // In pieces of uneven size, as a writer formats them.
        for (std::size_t at = 0; at < entry.second.size(); at += 99991) {
            ASSERT_TRUE(zip.Write(entry.second.data() + at, std::min<std::size_t>(99991, entry.second.size() - at)));
        }
    }
    ASSERT_TRUE(zip.Finish()) << zip.Error();
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadAll(path), written);
    // The repeated text is stored deflated.
    EXPECT_LT(ZipFile(path).GetEntries()[1].compressedSize, 100000u);
}

TEST(ZipWriter, RefusesBytesOutsideAnEntry)
{
    TestSupport::ScratchDirectory directory;
    ReplacementFile file(directory.File("archive.zip"), LinkAtTarget::Replace);
    ZipWriter zip(file);
    EXPECT_FALSE(zip.Write("x", 1));
    EXPECT_EQ(zip.Error(), "bytes written outside an entry");
    EXPECT_FALSE(zip.BeginEntry("late"));
    EXPECT_FALSE(zip.Finish());
}

} // namespace

#include "quorv/ZipWriter.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZipWriterLimits.h"
#include "quorv/DeflatedEntry.h"
#include "quorv/ReplacementFile.h"
#include "quorv/ZipFile.h"

using TVX::System::CFI::DeflatedEntry;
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

/// Writes entries: the odd ones streamed, the even ones deflated aside and
/// appended, as a parallel writer does.
bool WriteMixed(ZipWriter& zip, const Entries& entries)
{
    DeflatedEntry deflated;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::string& bytes = entries[n].second;
        if (n % 2 == 1) {
            if (!zip.BeginEntry(entries[n].first) || !zip.Write(bytes.data(), bytes.size())) return false;
            continue;
        }
        deflated.Reset();
        if (!deflated.Write(bytes.data(), bytes.size()) || !deflated.Finish()) return false;
        if (!zip.AppendDeflated(entries[n].first, deflated)) return false;
    }
    return zip.Finish();
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasZip64End(const std::string& path)
{
    return FileBytes(path).find(std::string("PK\x06\x06", 4)) != std::string::npos;
}

/// An archive checked by readers other than libzip, where installed: every
/// entry's CRC tested.
void ExpectOtherReadersAccept(const std::string& path)
{
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0) {
        const std::string command = "python3 -m zipfile -t '" + path + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    if (std::system("unzip -v >/dev/null 2>&1") == 0) {
        const std::string command = "unzip -tqq '" + path + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

Entries Numbered(std::size_t count, std::size_t size)
{
    Entries entries;
    for (std::size_t n = 0; n < count; ++n) {
        std::string bytes = std::to_string(n) + "|" + Noise(size);
        entries.push_back({"Parts/part" + std::to_string(n) + ".bin", bytes});
    }
    return entries;
}

} // namespace

TEST(ZipWriter, AppendsEntriesDeflatedAsideAmongStreamedOnes)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("archive.zip");
    const Entries written = {{"a.xml", std::string(2 << 20, 'a')}, {"b", Noise(3 << 20)}, {"c", ""}, {"d", "dd"}};
    ReplacementFile file(path, LinkAtTarget::Replace);
    ZipWriter zip(file);
    ASSERT_TRUE(WriteMixed(zip, written)) << zip.Error();
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadAll(path), written);
    EXPECT_LT(ZipFile(path).GetEntries()[0].compressedSize, 100000u);
    EXPECT_FALSE(HasZip64End(path)) << "a small archive keeps the classic records";
    ExpectOtherReadersAccept(path);
}

TEST(ZipWriter, RefusesAnEntryAppendedBeforeItsCompressionEnded)
{
    TestSupport::ScratchDirectory directory;
    ReplacementFile file(directory.File("archive.zip"), LinkAtTarget::Replace);
    ZipWriter zip(file);
    DeflatedEntry deflated;
    ASSERT_TRUE(deflated.Write("abc", 3));
    EXPECT_FALSE(zip.AppendDeflated("open", deflated));
    EXPECT_EQ(zip.Error(), "an entry appended before its compression ended");
    EXPECT_FALSE(zip.Finish());
}

/// Real archives take Zip64 records beyond 65534 entries or 4 GiB; these
/// take them from small limits on, so that each record is read back.
TEST(ZipWriter, WritesZip64RecordsThatReadersTake)
{
    struct Case {
        const char* what;
        std::uint64_t nEntries;
        std::uint64_t nBytes;
        std::size_t count;
        std::size_t size;
    };
    const Case cases[] = {
        {"more entries than the classic count holds", 5, 1ull << 32, 12, 10},
        {"entries larger than the classic sizes hold", 65535, 3000, 6, 5000},
        {"offsets beyond the classic ones, small entries", 65535, 20000, 40, 1000},
        {"a directory beyond the classic offsets", 65535, 200, 3, 10},
        {"everything at once", 2, 64, 9, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::ScratchDirectory directory;
        const std::string path = directory.File("archive.zip");
        const Entries written = Numbered(c.count, c.size);
        ReplacementFile file(path, LinkAtTarget::Replace);
        auto zip = TVX::Testing::ZipWriterLimits::Make(file, c.nEntries, c.nBytes);
        ASSERT_TRUE(WriteMixed(*zip, written)) << zip->Error();
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadAll(path), written);
        EXPECT_TRUE(HasZip64End(path));
        ExpectOtherReadersAccept(path);
    }
}

TEST(ZipWriter, WritesMoreEntriesThanTheClassicRecordsCount)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("archive.zip");
    constexpr std::size_t kCount = 70000;
    ReplacementFile file(path, LinkAtTarget::Replace);
    ZipWriter zip(file);
    DeflatedEntry deflated;
    for (std::size_t n = 0; n < kCount; ++n) {
        const std::string text = "<n>" + std::to_string(n) + "</n>";
        if (n % 2 == 0) {
            ASSERT_TRUE(zip.BeginEntry("e/" + std::to_string(n)) && zip.Write(text.data(), text.size()));
            continue;
        }
        deflated.Reset();
        ASSERT_TRUE(deflated.Write(text.data(), text.size()) && deflated.Finish());
        ASSERT_TRUE(zip.AppendDeflated("e/" + std::to_string(n), deflated));
    }
    ASSERT_TRUE(zip.Finish()) << zip.Error();
    ASSERT_TRUE(file.Commit());
    const ZipFile archive(path);
    ASSERT_EQ(archive.GetEntries().size(), kCount);
    for (const std::size_t n : {std::size_t{0}, std::size_t{65534}, std::size_t{65535}, kCount - 1}) {
        std::string bytes;
        EXPECT_EQ(archive.ReadEntry("e/" + std::to_string(n), [&bytes](const char* data, std::size_t size) {
            bytes.append(data, size);
            return true;
        }), 0);
        EXPECT_EQ(bytes, "<n>" + std::to_string(n) + "</n>");
    }
    EXPECT_TRUE(HasZip64End(path));
    ExpectOtherReadersAccept(path);
}

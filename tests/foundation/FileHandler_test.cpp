/*
 * Exercises the file helpers against real scratch directories and zip packages: deleting trees,
 * extracting one package entry, splitting paths, reading dates and listing files. Failures are
 * provoked through bad input or through the TVX::Testing switches, and results are judged by error
 * code, recorded contract reports and what is left on disk. Several tests read a call or
 * allocation counter before the action and compare it afterwards, so the reading has to come
 * directly before the calls it measures. ZipDeclaring builds packages by hand whose declared size
 * can differ from the content.
 */
#include "Mfg_AM_Shared_FileHandler.h"
#include "foundation/FileHandlerInternal.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>

#include "quorv/Cfi.h"

namespace {

namespace FH = TVX::Mfg::AM::Shared::FileHandler;
using namespace TestSupport;

TEST(DeleteDirectory, RemovesTreeAndLeavesMissingOrEmptyPathAlone)
{
    ScratchDirectory scratch;
    const std::string tree = scratch.File("tree");
    CFI_create_directory(tree.c_str());
    CFI_create_directory((tree + "/inner").c_str());
    WriteFile(tree + "/inner/a.txt", "a");

    FH::DeleteDirectory(tree);
    EXPECT_FALSE(FileExists(tree));

    // Read after the real deletion, so the comparison below covers only the missing and the empty
    // path: neither may reach the platform's delete call. The missing path is also silent, while
    // the empty one breaks a precondition.
    const int deletesBefore = TVX::Testing::DeleteDirectoryCalls();
    CheckingLevel checking(1);
    FH::DeleteDirectory(scratch.File("missing"));
    EXPECT_TRUE(ReportTexts().empty());
    FH::DeleteDirectory("");
    EXPECT_EQ(TVX::Testing::DeleteDirectoryCalls(), deletesBefore);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Precondition violation(!directoryPath.empty()): "});
    EXPECT_TRUE(FileExists(scratch.Path()));
}

TEST(DeleteDirectory, EmptyPathDeletesNothingWithCheckingOff)
{
    // At level 0 the precondition is not even evaluated, so the function has to turn the empty
    // path away by itself.
    CheckingLevel checking(0);
    const int deletesBefore = TVX::Testing::DeleteDirectoryCalls();
    FH::DeleteDirectory("");
    EXPECT_EQ(TVX::Testing::DeleteDirectoryCalls(), deletesBefore);
}

TEST(DeleteDirectory, RemovesSymbolicLinkWithoutFollowingIt)
{
    ScratchDirectory scratch;
    const std::string keep = scratch.File("keep");
    CFI_create_directory(keep.c_str());
    WriteFile(keep + "/precious.txt", "x");
    const std::string tree = scratch.File("tree");
    CFI_create_directory(tree.c_str());
    // The link sits inside the tree and points to a directory outside it. A recursive delete that
    // followed it would remove precious.txt.
    ASSERT_EQ(symlink(keep.c_str(), (tree + "/link").c_str()), 0);

    FH::DeleteDirectory(tree);
    EXPECT_FALSE(FileExists(tree));
    EXPECT_TRUE(FileExists(keep + "/precious.txt"));
}

class ExtractFileToDir : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and package and out are built from scratch, so
    // scratch must stay first.
    ScratchDirectory scratch;
    std::string package = scratch.File("job.3mf");
    std::string out = scratch.File("out");
    void SetUp() override { CFI_create_directory(out.c_str()); }
};

TEST_F(ExtractFileToDir, WritesFirstMatchingEntryUnderRequestedName)
{
    // Two entries match the requested name, one of them inside a folder. The earlier one in the
    // archive wins, and its folder is not recreated under out.
    WriteZip(package, {{"3D/other.xml", "other"},
                       {"Toolpath/Toolpath.model", "first"},
                       {"Toolpath.model", "second"}});
    const TVX::UString path = FH::ExtractFileToDir(package, "Toolpath.model", out);
    EXPECT_EQ(path.str(), out + "/Toolpath.model");
    EXPECT_EQ(ReadFile(path.str()), "first");
    EXPECT_EQ(ListDirectory(out), std::vector<std::string>{"Toolpath.model"});
}

TEST_F(ExtractFileToDir, NoMatchGivesEmptyPathAndPostconditionReport)
{
    WriteZip(package, {{"a.txt", "a"}});
    CheckingLevel checking(1);
    // A package without the entry is not an error: the call returns an empty path, and only the
    // postcondition reports it.
    EXPECT_TRUE(FH::ExtractFileToDir(package, "Toolpath.model", out).empty());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Postcondition violation(!resourceFilePath.empty()): "});
}

TEST_F(ExtractFileToDir, FailedExtractionRaisesZipCode)
{
    WriteZip(package, {{"Toolpath.model", "x"}});
    // Compared after the catch block has ended, when the exception and whatever it holds are gone
    // too.
    const auto liveBefore = TVX::Memory::CppMemory::LiveCount();
    // The target directory is missing, so the entry cannot be written.
    try {
        FH::ExtractFileToDir(package, "Toolpath.model", scratch.File("missing"));
        FAIL() << "expected an error";
    } catch (const TVX::Error::Exception& e) {
        // The zip stand-in's code for a target it cannot write.
        EXPECT_EQ(e.GetCode(), 4300121);
        EXPECT_EQ(e.GetMessage(), "Eror retrieving file from 3mf-file");
    }
    // The joined target path is released on the error path too.
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), liveBefore);
}

TEST_F(ExtractFileToDir, FailedJoinRaisesInsteadOfExtractingAnywhere)
{
    WriteZip(package, {{"Toolpath.model", "x"}});
    // The package and the target directory are both good here, so the error can only come from the
    // failed path join. Its code, 4300113, differs from the 4300121 of a target that cannot be
    // written.
    TVX::Testing::FailNextMergeFilespec(1);
    ExpectPlatformError([&] { FH::ExtractFileToDir(package, "Toolpath.model", out); }, 4300113,
                        "Eror retrieving file from 3mf-file");
    EXPECT_TRUE(ListDirectory(out).empty());
    // The first call used up the single armed failure, so it is armed again to look at the
    // component that raises.
    TVX::Testing::FailNextMergeFilespec(1);
    EXPECT_EQ(RaisingComponent([&] { FH::ExtractFileToDir(package, "Toolpath.model", out); }),
              "Mfg_AM_Shared_FileHandler");
}

// The order of a directory listing is not guaranteed, so names are sorted before they are
// compared.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ExtractFileToDir, LinksAndFilesBesideTheTargetAreNeverWrittenThrough)
{
    WriteZip(package, {{"Toolpath.model", "entry bytes"}});
    const std::string victim = scratch.File("victim");
    WriteFile(victim, "precious");
    const std::string target = out + "/Toolpath.model";
    const std::string oldPartial = target + ".part";
    // A link, then a user's own file, where a fixed partial name would be;
    // then a link at the target itself, which is replaced, not followed.
    ASSERT_EQ(symlink(victim.c_str(), oldPartial.c_str()), 0);
    FH::ExtractFileToDir(package, "Toolpath.model", out);
    EXPECT_EQ(ReadFile(target), "entry bytes");
    EXPECT_EQ(ReadFile(victim), "precious");
    // Removes the link itself and not the victim, which frees the name for an ordinary file.
    ASSERT_EQ(std::remove(oldPartial.c_str()), 0);
    WriteFile(oldPartial, "mine");
    FH::ExtractFileToDir(package, "Toolpath.model", out);
    EXPECT_EQ(ReadFile(oldPartial), "mine");
    ASSERT_EQ(std::remove(target.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    FH::ExtractFileToDir(package, "Toolpath.model", out);
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat status;
    // lstat describes the link itself where stat would follow it, so this proves that the link was
    // replaced by a regular file.
    ASSERT_EQ(lstat(target.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(ReadFile(target), "entry bytes");
    // Only the target and the user's own .part file remain, so the extractions left no temporary
    // file behind.
    EXPECT_EQ(Sorted(ListDirectory(out)), (std::vector<std::string>{"Toolpath.model", "Toolpath.model.part"}));
}

/// A zip of one deflated entry whose headers declare declaredSize bytes
/// (zip64 fields beyond 32 bits), whatever the content really holds.
std::string ZipDeclaring(const std::string& name, const std::string& content, std::uint64_t declaredSize)
{
    // compressBound leaves enough room for a single deflate call with Z_FINISH to end the stream,
    // which the check below relies on.
    std::string deflated(compressBound(static_cast<uLong>(content.size())) + 16, '\0');
    z_stream stream{};
    // Negative window bits give raw deflate data without the zlib header and trailer, which is the
    // form a zip entry stores.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&deflated[0]);
    stream.avail_out = static_cast<uInt>(deflated.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    deflated.resize(stream.total_out);
    deflateEnd(&stream);
    // The checksum is taken over the real content, so the declared size is the one thing that can
    // be untrue.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    // A size that does not fit 32 bits is written as 0xFFFFFFFF in the ordinary field, and the
    // true number goes into the zip64 extra field. For a declared size of 2^50, both size fields
    // hold that marker and extra is 20 bytes long: two 2-byte values, then two 8-byte sizes.
    const bool zip64 = declaredSize >= 0xFFFFFFFFu;
    const std::uint32_t small = zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(declaredSize);
    const std::uint32_t compressed = zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(deflated.size());
    Bytes extra;
    if (zip64) extra.u16(1).u16(16).u64(declaredSize).u64(deflated.size());
    // The local header and the central directory record share this run of fields, so both declare
    // the same sizes. The order is fixed by the zip format, and the name and extra bytes have to
    // follow with exactly the lengths given here.
    const auto header = [&](Bytes& b) {
        b.u16(zip64 ? 45 : 20).u16(0).u16(8).u16(0).u16(0x21).u32(crc).u32(compressed).u32(small);
        b.u16(static_cast<std::uint16_t>(name.size())).u16(static_cast<std::uint16_t>(extra.size()));
    };
    Bytes zip;
    zip.u32(0x04034b50);
    header(zip);
    zip.text(name).append(extra.str()).append(deflated);
    // The offset of the central directory, taken once the local header and data are complete; the
    // end record needs it to lead a reader back here.
    const std::size_t directory = zip.size();
    zip.u32(0x02014b50).u16(zip64 ? 45 : 20);
    header(zip);
    // The last 32-bit zero is the offset of the local header, which is right because the only
    // entry starts the file.
    zip.u16(0).u16(0).u16(0).u32(0).u32(0).text(name).append(extra.str());
    // Measured before the end record is added, since that record is not part of the directory.
    const std::size_t directorySize = zip.size() - directory;
    zip.u32(0x06054b50).u16(0).u16(0).u16(1).u16(1).u32(static_cast<std::uint32_t>(directorySize));
    zip.u32(static_cast<std::uint32_t>(directory)).u16(0);
    return zip.str();
}

TEST_F(ExtractFileToDir, EntriesLyingAboutTheirSizeAreRefusedAndLeaveNothing)
{
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t declared;
        int code;
    };
    // The first case fails with the code of a target that cannot be written, the other two with
    // the read error. In those the content really unpacks to 5000 bytes against 100 declared, and
    // to 100 against 5000.
    const std::vector<Case> cases = {
        {"a petabyte declared, more than any free space", std::string(1000, 'x'), std::uint64_t(1) << 50, 4300121},
        {"more bytes than declared", std::string(5000, 'y'), 100, kZipReadFailed},
        {"fewer bytes than declared", std::string(100, 'z'), 5000, kZipReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(package, ZipDeclaring("criticality.dorvi", c.content, c.declared));
        try {
            FH::ExtractFileToDir(package, "criticality.dorvi", out);
            ADD_FAILURE() << "expected an error";
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), c.code) << e.GetMessage();
            EXPECT_EQ(e.GetMessage(), "Eror retrieving file from 3mf-file");
        }
        // Bytes written before the mismatch was noticed must be gone as well, under the target
        // name or any other.
        EXPECT_TRUE(ListDirectory(out).empty());
    }
    // The same builder's honest entry extracts.
    WriteFile(package, ZipDeclaring("criticality.dorvi", "honest", 6));
    // The text has exactly the 6 bytes declared, which shows that the refusals above come from the
    // sizes and not from the hand-built layout.
    EXPECT_EQ(ReadFile(FH::ExtractFileToDir(package, "criticality.dorvi", out).str()), "honest");
}

TEST_F(ExtractFileToDir, MissingOrBrokenPackageRaisesNamingIt)
{
    WriteFile(package, "not a zip at all");
    // Covers a file that exists but is no zip, and one that does not exist. Both give the same
    // code, and unlike the extraction errors the message has to contain the package path.
    for (const std::string& path : {package, scratch.File("none.3mf")}) {
        try {
            FH::ExtractFileToDir(path, "Toolpath.model", out);
            FAIL() << "expected an error for " << path;
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), 4300113);
            EXPECT_NE(e.GetMessage().find(path), std::string::npos) << e.GetMessage();
        }
    }
}

TEST(FileNames, NameWithoutExtensionAndParent)
{
    // The dot in the folder name v1.2 must not be taken for the start of the extension.
    EXPECT_EQ(FH::GetFileNameWithoutExt("/data/v1.2/job.wza").str(), "job");
    EXPECT_EQ(FH::GetParentDirectory("/data/v1.2/job.wza").str(), "/data/v1.2");

    CheckingLevel checking(1);
    EXPECT_TRUE(FH::GetParentDirectory("job.wza").empty());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(!parentDirectory.empty()): Failed to get parent directory !"});
    // Reports accumulate, so the one from the parent directory check is cleared before the next
    // exact comparison.
    TVX::Testing::ClearReports();
    EXPECT_TRUE(FH::GetFileNameWithoutExt("/data/").empty());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{
        "Assertion failed(!fileNameNoExt.empty()): Failed to get filename without extension for the filepath !"});
}

TEST(FileDates, ModifiedDateOrZeroWithReport)
{
    ScratchDirectory scratch;
    WriteFile(scratch.File("a.txt"), "a");
    EXPECT_GT(FH::GetDateModified(scratch.File("a.txt")), 0);

    CheckingLevel checking(1);
    // Zero stands for failure here; no exception is raised.
    EXPECT_EQ(FH::GetDateModified(scratch.File("missing.txt")), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(result == CFI_SUCCESS): "});
}

TEST(FilesFromDirectory, FiltersByExtensionAndDropsCaseDuplicates)
{
    ScratchDirectory scratch;
    for (const char* name : {"A.cli", "b.CLI", "c.txt"}) WriteFile(scratch.File(name), "x");

    auto all = FH::GetFilesFromDirectory(scratch.Path(), "");
    EXPECT_EQ(all.size(), 3u);
    // The extension is passed without a dot and matched regardless of case, so b.CLI is found as
    // well.
    auto cli = FH::GetFilesFromDirectory(scratch.Path(), "cli");
    std::vector<std::string> names;
    for (const auto& n : cli) names.push_back(n.str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.cli", "b.CLI"}));
    EXPECT_EQ(TVX::Testing::OpenDirectoryHandles(), 0);
}

TEST(FilesFromDirectory, FirstOfCaseVariantsStays)
{
    std::vector<TVX::UString, TVX::Memory::SMAlloc<TVX::UString>> names;
    // Calling the helper directly fixes the order of the names, which a directory listing would
    // not. The second name differs from the first only in case and is dropped, so the spelling
    // seen first survives.
    FH::AddUniqueFileName(names, "A.cli");
    FH::AddUniqueFileName(names, "a.CLI");
    FH::AddUniqueFileName(names, "b.cli");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].str(), "A.cli");
}

TEST(FilesFromDirectory, MissingDirectoryClosesNothing)
{
    const int closesBefore = TVX::Testing::CloseFileCalls();
    // The directory cannot be opened, so there is no handle and a close call would be an error in
    // itself.
    EXPECT_TRUE(FH::GetFilesFromDirectory("/nonexistent/dir", "").empty());
    EXPECT_EQ(TVX::Testing::CloseFileCalls(), closesBefore);
}

TEST(FilesFromDirectory, FailedOpenClosesNoHandle)
{
    ScratchDirectory scratch;
    WriteFile(scratch.File("a.cli"), "x");
    const int closesBefore = TVX::Testing::CloseFileCalls();
    // The directory exists and holds a file, so the empty result comes from the failed open alone.
    TVX::Testing::FailNextOpenDirectory(1);
    EXPECT_TRUE(FH::GetFilesFromDirectory(scratch.Path(), "").empty());
    EXPECT_EQ(TVX::Testing::CloseFileCalls(), closesBefore);
    EXPECT_EQ(TVX::Testing::OpenDirectoryHandles(), 0);
}

TEST(FilesFromDirectory, NamelessEntryIsSkippedAndItsHeaderReleased)
{
    ScratchDirectory scratch;
    for (const char* name : {"a.cli", "b.cli", "c.cli"}) WriteFile(scratch.File(name), "x");
    CheckingLevel checking(1);
    const int freesBefore = TVX::Testing::FreeFileHeaderCalls();
    TVX::Testing::NamelessNextDirectoryEntries(1);
    EXPECT_EQ(FH::GetFilesFromDirectory(scratch.Path(), "").size(), 2u);
    // Three entries are read and one has lost its name: two names come back, but all three headers
    // have to be freed, including that of the skipped entry.
    EXPECT_EQ(TVX::Testing::FreeFileHeaderCalls() - freesBefore, 3);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(header.h_nam != nullptr): "});
    EXPECT_EQ(TVX::Testing::OpenDirectoryHandles(), 0);
}

TEST(PlatformTexts, AreAllReleased)
{
    ScratchDirectory scratch;
    WriteFile(scratch.File("a.cli"), "x");
    const auto liveBefore = TVX::Memory::CppMemory::LiveCount();
    {
        FH::GetFileNameWithoutExt("/x/y.z");
        FH::GetParentDirectory("/x/y.z");
        // A path without a parent takes the branch with an empty result, which has to release its
        // text too.
        FH::GetParentDirectory("noparent");
        auto names = FH::GetFilesFromDirectory(scratch.Path(), "cli");
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), liveBefore);
}

} // namespace

#include "Mfg_AM_Shared_FileHandler.h"
#include "foundation/FileHandlerInternal.h"
#include "TestSupport.h"

#include <algorithm>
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
    ASSERT_EQ(symlink(keep.c_str(), (tree + "/link").c_str()), 0);

    FH::DeleteDirectory(tree);
    EXPECT_FALSE(FileExists(tree));
    EXPECT_TRUE(FileExists(keep + "/precious.txt"));
}

class ExtractFileToDir : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    std::string package = scratch.File("job.3mf");
    std::string out = scratch.File("out");
    void SetUp() override { CFI_create_directory(out.c_str()); }
};

TEST_F(ExtractFileToDir, WritesFirstMatchingEntryUnderRequestedName)
{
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
    EXPECT_TRUE(FH::ExtractFileToDir(package, "Toolpath.model", out).empty());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Postcondition violation(!resourceFilePath.empty()): "});
}

TEST_F(ExtractFileToDir, FailedExtractionRaisesZipCode)
{
    WriteZip(package, {{"Toolpath.model", "x"}});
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
    TVX::Testing::FailNextMergeFilespec(1);
    ExpectPlatformError([&] { FH::ExtractFileToDir(package, "Toolpath.model", out); }, 4300113,
                        "Eror retrieving file from 3mf-file");
    EXPECT_TRUE(ListDirectory(out).empty());
    TVX::Testing::FailNextMergeFilespec(1);
    EXPECT_EQ(RaisingComponent([&] { FH::ExtractFileToDir(package, "Toolpath.model", out); }),
              "Mfg_AM_Shared_FileHandler");
}

TEST_F(ExtractFileToDir, MissingOrBrokenPackageRaisesNamingIt)
{
    WriteFile(package, "not a zip at all");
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
    EXPECT_EQ(FH::GetFileNameWithoutExt("/data/v1.2/job.wza").str(), "job");
    EXPECT_EQ(FH::GetParentDirectory("/data/v1.2/job.wza").str(), "/data/v1.2");

    CheckingLevel checking(1);
    EXPECT_TRUE(FH::GetParentDirectory("job.wza").empty());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(!parentDirectory.empty()): Failed to get parent directory !"});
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
    EXPECT_EQ(FH::GetDateModified(scratch.File("missing.txt")), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(result == CFI_SUCCESS): "});
}

TEST(FilesFromDirectory, FiltersByExtensionAndDropsCaseDuplicates)
{
    ScratchDirectory scratch;
    for (const char* name : {"A.cli", "b.CLI", "c.txt"}) WriteFile(scratch.File(name), "x");

    auto all = FH::GetFilesFromDirectory(scratch.Path(), "");
    EXPECT_EQ(all.size(), 3u);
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
    FH::AddUniqueFileName(names, "A.cli");
    FH::AddUniqueFileName(names, "a.CLI");
    FH::AddUniqueFileName(names, "b.cli");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].str(), "A.cli");
}

TEST(FilesFromDirectory, MissingDirectoryClosesNothing)
{
    const int closesBefore = TVX::Testing::CloseFileCalls();
    EXPECT_TRUE(FH::GetFilesFromDirectory("/nonexistent/dir", "").empty());
    EXPECT_EQ(TVX::Testing::CloseFileCalls(), closesBefore);
}

TEST(FilesFromDirectory, FailedOpenClosesNoHandle)
{
    ScratchDirectory scratch;
    WriteFile(scratch.File("a.cli"), "x");
    const int closesBefore = TVX::Testing::CloseFileCalls();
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
        FH::GetParentDirectory("noparent");
        auto names = FH::GetFilesFromDirectory(scratch.Path(), "cli");
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), liveBefore);
}

} // namespace

// A replacement file appears whole at its target or not at all.
#include "quorv/ReplacementFile.h"
#include "quorv/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>
#include <unistd.h>

#include "TestSupport.h"
#include "WriteHooks.h"

namespace {

namespace fs = std::filesystem;
using TVX::System::CFI::LinkAtTarget;
using TVX::System::CFI::ReplacementFile;

bool WriteWhole(const std::string& target, const std::string& bytes, LinkAtTarget links = LinkAtTarget::Follow)
{
    ReplacementFile file(target, links);
    return file.IsOpen() && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

fs::perms Mode(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

class ReplacementFileTest : public ::testing::Test {
protected:
    TestSupport::ScratchDirectory m_scratch;
    const std::string m_target = m_scratch.File("job.out");
};

TEST_F(ReplacementFileTest, ANewFileAppearsWholeAndNothingElseIsLeft)
{
    ASSERT_TRUE(WriteWhole(m_target, "new content"));
    EXPECT_EQ(TestSupport::ReadFile(m_target), "new content");
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()), std::vector<std::string>{"job.out"});
}

TEST_F(ReplacementFileTest, AnExistingFileIsReplacedAndKeepsItsMode)
{
    TestSupport::WriteFile(m_target, "old");
    fs::permissions(m_target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteWhole(m_target, "new"));
    EXPECT_EQ(TestSupport::ReadFile(m_target), "new");
    EXPECT_EQ(Mode(m_target), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()).size(), 1u);
}

TEST_F(ReplacementFileTest, UncommittedWritesLeaveTheTargetAsItWasAndNoFileBehind)
{
    TestSupport::WriteFile(m_target, "old");
    {
        ReplacementFile file(m_target, LinkAtTarget::Follow);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("half", 4));
        EXPECT_TRUE(TestSupport::FileExists(file.GetTemporaryName()));
    }
    EXPECT_EQ(TestSupport::ReadFile(m_target), "old");
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()), std::vector<std::string>{"job.out"});
}

TEST_F(ReplacementFileTest, AFollowedLinkStaysAndTheFileItNamesIsReplaced)
{
    const std::string named = m_scratch.File("named.out");
    TestSupport::WriteFile(named, "old");
    fs::create_symlink("named.out", m_target);
    ASSERT_TRUE(WriteWhole(m_target, "new", LinkAtTarget::Follow));
    EXPECT_TRUE(fs::is_symlink(m_target));
    EXPECT_EQ(TestSupport::ReadFile(named), "new");
}

TEST_F(ReplacementFileTest, AReplacedLinkIsNeverWrittenThrough)
{
    TestSupport::ScratchDirectory elsewhere;
    const std::string outside = elsewhere.File("outside.out");
    for (bool bDangling : {true, false}) {
        if (!bDangling) TestSupport::WriteFile(outside, "theirs");
        fs::remove(m_target);
        fs::create_symlink(outside, m_target);
        ASSERT_TRUE(WriteWhole(m_target, "mine", LinkAtTarget::Replace));
        EXPECT_FALSE(fs::is_symlink(m_target));
        EXPECT_EQ(TestSupport::ReadFile(m_target), "mine");
        EXPECT_EQ(TestSupport::FileExists(outside), !bDangling);
        if (!bDangling) {
            EXPECT_EQ(TestSupport::ReadFile(outside), "theirs");
        }
    }
}

TEST_F(ReplacementFileTest, ANewNameIsTakenOnlyWhenFree)
{
    TestSupport::WriteFile(m_target, "user's");
    ReplacementFile file(m_target, LinkAtTarget::Replace);
    ASSERT_TRUE(file.Write("extracted", 9));
    EXPECT_EQ(file.CommitAsNew(m_target), ReplacementFile::NewName::Taken);
    EXPECT_EQ(file.CommitAsNew(m_scratch.File("job-1.out")), ReplacementFile::NewName::Written);
    EXPECT_EQ(TestSupport::ReadFile(m_target), "user's");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("job-1.out")), "extracted");
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()).size(), 2u);
}

TEST_F(ReplacementFileTest, WithoutHardLinksANewNameIsStillTakenOnlyWhenFree)
{
    TVX::Testing::RefuseHardLinks(true);
    TestSupport::WriteFile(m_target, "user's");
    // The hook is in effect for what the platform calls.
    errno = 0;
    EXPECT_NE(link(m_target.c_str(), m_scratch.File("second").c_str()), 0);
    EXPECT_EQ(errno, EPERM);
    {
        ReplacementFile file(m_target, LinkAtTarget::Replace);
        ASSERT_TRUE(file.Write("extracted", 9));
        EXPECT_EQ(file.CommitAsNew(m_target), ReplacementFile::NewName::Taken);
        EXPECT_EQ(file.CommitAsNew(m_scratch.File("job-1.out")), ReplacementFile::NewName::Written);
    }
    // An old file is still replaced whole, with no second name kept of it.
    const bool bReplaced = WriteWhole(m_scratch.File("job-2.out"), "a") && WriteWhole(m_scratch.File("job-2.out"), "b");
    TVX::Testing::RefuseHardLinks(false);
    EXPECT_TRUE(bReplaced);
    EXPECT_EQ(TestSupport::ReadFile(m_target), "user's");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("job-1.out")), "extracted");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("job-2.out")), "b");
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()).size(), 3u);
}

TEST_F(ReplacementFileTest, PositionedWritesOverwriteAndAppendsFollowTheFurthestByte)
{
    ReplacementFile file(m_target, LinkAtTarget::Follow);
    ASSERT_TRUE(file.Write("0000", 4));
    ASSERT_TRUE(file.WriteAt(1, "ab", 2));     // over bytes already there
    ASSERT_TRUE(file.WriteAt(6, "z", 1));      // past the end: a zero gap
    ASSERT_TRUE(file.Write("!", 1));           // after the furthest byte
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(TestSupport::ReadFile(m_target), std::string("0ab0\0\0z!", 8));
}

TEST_F(ReplacementFileTest, ATargetNameAtTheLengthLimitStillGetsANewFileBesideIt)
{
    const std::string target = m_scratch.File(std::string(250, 'n'));
    ASSERT_TRUE(WriteWhole(target, "long"));
    EXPECT_EQ(TestSupport::ReadFile(target), "long");
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()).size(), 1u);
}

TEST_F(ReplacementFileTest, AMissingFolderGivesNoFileAndItsError)
{
    ReplacementFile file(m_scratch.File("missing/job.out"), LinkAtTarget::Follow);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Error(), ENOENT);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
}

} // namespace

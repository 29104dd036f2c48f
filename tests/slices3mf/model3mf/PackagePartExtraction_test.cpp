// A part copied out beside its package takes a name only while no file has
// it: a file of the user's, also one made while the part is written, is
// never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WriteHooks.h"
#include "quorv/Testing.h"
#include "quorv/ZipFile.h"
#include "slices3mf/model3mf/PackagePartExtraction.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

std::vector<std::string> SortedListing(const std::string& folder)
{
    std::vector<std::string> names = TestSupport::ListDirectory(folder);
    std::sort(names.begin(), names.end());
    return names;
}

class PackagePartExtractionTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::WriteZip(m_package, {{"Metadata/BuildTicket.mbt", "ticket"}}); }
    void TearDown() override { TVX::Testing::BeforeNextNewName(nullptr); }

    /// Makes a file of the user's at the name the extraction is about to
    /// take, just before it takes it.
    void UserTakesTheNameMeanwhile()
    {
        TVX::Testing::BeforeNextNewName([](const std::string& name) { TestSupport::WriteFile(name, "the user's"); });
    }

    TestSupport::ScratchDirectory m_scratch;
    const std::string m_package = m_scratch.File("job.3mf");
};

TEST_F(PackagePartExtractionTest, AFreeNameIsTakenWithThePartWhole)
{
    EXPECT_EQ(M::ExtractPackagePart(m_package, "BuildTicket.mbt").str(), m_scratch.File("BuildTicket.mbt"));
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("BuildTicket.mbt")), "ticket");
    EXPECT_EQ(SortedListing(m_scratch.Path()), (std::vector<std::string>{"BuildTicket.mbt", "job.3mf"}));
}

TEST_F(PackagePartExtractionTest, AFileMadeAtTheNameWhileThePartIsWrittenIsKept)
{
    UserTakesTheNameMeanwhile();
    EXPECT_EQ(M::ExtractPackagePart(m_package, "BuildTicket.mbt").str(), m_scratch.File("BuildTicket-1.mbt"));
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("BuildTicket.mbt")), "the user's");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("BuildTicket-1.mbt")), "ticket");
    EXPECT_EQ(SortedListing(m_scratch.Path()),
              (std::vector<std::string>{"BuildTicket-1.mbt", "BuildTicket.mbt", "job.3mf"}));
}

TEST_F(PackagePartExtractionTest, AnEntryExtractedWithoutReplacingFailsWhenItsNameIsTakenMeanwhile)
{
    const TVX::System::CFI::ZipFile package(m_package);
    const std::string target = m_scratch.File("ticket.out");
    UserTakesTheNameMeanwhile();
    EXPECT_NE(package.ExtractEntry("Metadata/BuildTicket.mbt", false, target), 0);
    EXPECT_EQ(TestSupport::ReadFile(target), "the user's");
    EXPECT_EQ(SortedListing(m_scratch.Path()), (std::vector<std::string>{"job.3mf", "ticket.out"}));
}

} // namespace

/*
 * Fills a build processor from trays built in memory and checks what reaches the kit through its
 * call log, the meshes it received and the file it saved. A fill creates the output directory,
 * makes a processor for the bin file, adds and confirms one mesh per body, saves, and ends the
 * processor. The failure tests break one of these steps at a time and check the error, the absence
 * of live processors and, for a failed save, the file on disk. Kit failures, registration and the
 * call log are state shared by the whole process, so tests that run several cases reset them in
 * between.
 */
#include "Mfg_AM_Shared_MwBuildProcessor.h"

#include <gtest/gtest.h>

#include <limits>

#include "KitSupport.h"
#include "quorv/Testing.h"

using namespace KitSupport;
using Model::MemoryBuildTray;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ReportTexts;
using MW::Testing::Calls;
using MW::Testing::Failure;

namespace {

using Strings = std::vector<std::string>;

// The two triangles share no corner, so a body gives 2 * 3 = 6 indices and 6 * 3 = 18 coordinates.
// Tests pass a different z for each body to keep the geometry distinct.
Model::Triangles TwoTriangles(double z)
{
    return {{{Point3(0, 0, z), Point3(1, 0, z), Point3(0, 1, z + 1)}},
            {{Point3(1, 1, z), Point3(2, 1, z), Point3(1, 2, z + 1)}}};
}

/// A tray whose output directory lies in a scratch directory.
struct TrayFixture {
    // The order of these members matters: each initialiser uses the ones above it, from the
    // scratch directory to the output directory, the bin file and the tray. The recording comes
    // first and so is destroyed last.
    KitRecording recording;
    TestSupport::ScratchDirectory scratch;
    std::string outputDirectory = scratch.File("out");
    std::string binFile = outputDirectory + "/OutputFile.bin";
    MemoryBuildTray tray{outputDirectory};

    // The default suits tests that don't look at the tolerance; the one that checks how it is
    // passed on gives its own value.
    TVX::UString Fill(double tolerance = 0.01) { return Shared::FillBuildProcessor(&tray, tolerance); }
    /// The calls that handed meshes over, without the others.
    static Strings MeshCalls()
    {
        Strings calls;
        for (const auto& call : Calls()) {
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            if (call.rfind("AddMesh", 0) == 0) calls.push_back(call);
        }
        return calls;
    }
};

} // namespace

TEST(FillBuildProcessor, RegionsComeInListOrderEachBeforeItsSupportsUnderTheirNamesWithTheBodysFlag)
{
    TrayFixture f;
    Model::MemoryPartGroup& group = f.tray.AddPartGroup();
    // List B first in the tray, list A first in the feed.
    Model::MemoryPartRegion& r2 = group.AddRegionB("r2");
    // r3 gets its support before its own body further down, so the expected order can't come from
    // the order in which the bodies were added.
    Model::MemoryPartRegion& r3 = group.AddRegionB("r3");
    Model::MemoryPartRegion& r1 = group.AddRegionA("r1");
    r1.Mesh().AddBody(TwoTriangles(0), false);
    Model::MemorySupport& s1 = r1.AddSupport("s1");
    s1.Mesh().AddBody(TwoTriangles(1), true);
    // A support may hold a body whose flag is false. It must arrive as support=0, which shows that
    // the flag comes from the body and not from the kind of object that owns it.
    s1.Mesh().AddBody(TwoTriangles(2), false);
    r2.Mesh().AddBody(TwoTriangles(3), true);
    r2.Mesh().AddBody(TwoTriangles(4), false);
    r3.AddSupport("s3").Mesh().AddBody(TwoTriangles(5), true);
    r3.Mesh().AddBody(TwoTriangles(6), false);
    // A second group with a list A region shows that lists are ordered within a group: r4 comes
    // after the list B regions of the first group.
    f.tray.AddPartGroup().AddRegionA("r4").Mesh().AddBody(TwoTriangles(7), false);

    EXPECT_EQ(f.Fill(), TVX::UString(f.binFile));
    const std::string counts = " indices=6 vertices=18";
    EXPECT_EQ(TrayFixture::MeshCalls(),
              (Strings{"AddMesh r1 support=0" + counts, "AddMesh s1 support=1" + counts, "AddMesh s1 support=0" + counts,
                       "AddMesh r2 support=1" + counts, "AddMesh r2 support=0" + counts,
                       "AddMesh r3 support=0" + counts, "AddMesh s3 support=1" + counts,
                       "AddMesh r4 support=0" + counts}));
    // The processor is made for the bin file, each mesh is confirmed right
    // after it is added, and the processor ends after saving.
    const Strings calls = Calls();
    EXPECT_EQ(calls.front(), "CreateBuildProcessor " + f.binFile);
    // Entry 0 creates the processor and entry 1 adds r1, so the confirmation of r1 has to be entry
    // 2.
    EXPECT_EQ(calls[2], "OnAdded r1");
    EXPECT_EQ((Strings(calls.end() - 2, calls.end())), (Strings{"Save", "~BuildProcessor"}));
    EXPECT_EQ(MW::Testing::LiveProcessors(), 0);
}

TEST(FillBuildProcessor, ATwoTriangleBodyGivesIndicesZeroToFiveAndItsPlacedCornersInOrder)
{
    TrayFixture f;
    Model::MemoryPartRegion& region = f.tray.AddPartGroup().AddRegionA("part");
    Model::Placement placement;
    // Element 3 is the x offset of the transform, so the corner (1, 0, 0) has to arrive as (101,
    // 0, 0). Small whole numbers keep the sums exact, which lets the test compare doubles for
    // equality.
    placement.transform.m[3] = 100.0; // x + 100
    region.Mesh().SetPlacement(placement);
    Model::MemoryBody& body = region.Mesh().AddBody(TwoTriangles(0), false);
    f.Fill(0.125);

    const auto meshes = MW::Testing::ReceivedMeshes();
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(meshes[0].vertices, (std::vector<double>{100, 0, 0, 101, 0, 0, 100, 1, 1,  //
                                                       101, 1, 0, 102, 1, 0, 101, 2, 1}));
    EXPECT_EQ(meshes[0].name, "part");
    // The body is asked for its facets once per fill. The tolerance must reach it unchanged, and
    // 0.125 has an exact binary form.
    EXPECT_EQ(body.FacetCalls(), 1);
    EXPECT_EQ(body.LastTolerance(), 0.125);
    EXPECT_EQ(body.LastFlags(), 0);
}

TEST(FillBuildProcessor, ATrayWithoutPartGroupsSavesAnEmptyFileInTheNewOutputDirectory)
{
    TrayFixture f;
    EXPECT_EQ(f.Fill(), TVX::UString(f.binFile));
    EXPECT_TRUE(TestSupport::FileExists(f.binFile));
    EXPECT_EQ(Calls(), (Strings{"CreateBuildProcessor " + f.binFile, "Save", "~BuildProcessor"}));
    // What was saved reads back: a kit file without meshes.
    auto processor = NewProcessor(f.binFile);
    EXPECT_TRUE(processor->Load());
}

TEST(FillBuildProcessor, AFailedSaveRaisesDestroysTheProcessorAndKeepsTheOldFile)
{
    TrayFixture f;
    f.tray.AddPartGroup().AddRegionA("part").Mesh().AddBody(TwoTriangles(0), false);
    f.Fill();
    // The first fill succeeds, so there is an old file to lose. The tray then grows, so a file
    // written by the second fill would differ from these bytes.
    const std::string before = TestSupport::ReadFile(f.binFile);
    f.tray.AddPartGroup().AddRegionA("more").Mesh().AddBody(TwoTriangles(1), false);
    MW::Testing::SetFailure(Failure::Save, true);
    ExpectPlatformError([&] { f.Fill(); }, 4300113, "Eror saving MW bin file");
    EXPECT_EQ(Calls().back(), "~BuildProcessor");
    EXPECT_EQ(MW::Testing::LiveProcessors(), 0);
    EXPECT_EQ(TestSupport::ReadFile(f.binFile), before);
    // The listing also rules out a partly written file left under another name.
    EXPECT_EQ(TestSupport::ListDirectory(f.outputDirectory), Strings{"OutputFile.bin"});
}

TEST(FillBuildProcessor, AMissingKitProcessorOrMeshRaisesNamingWhatFailedAndTheFile)
{
    TrayFixture f;
    f.tray.AddPartGroup().AddRegionA("part").Mesh().AddBody(TwoTriangles(0), false);
    // One way for the kit to fail. The arrange step is a plain function pointer, so its lambdas
    // capture nothing and act only on the kit's global state; the message is a string because it
    // contains the path of the scratch file.
    struct Case {
        const char* what;
        void (*arrange)();
        std::string message;
    };
    const Case cases[] = {
        {"no library", [] { MW::Testing::SetRegistered(false); },
         "Toolpath kit library libtessmw is not available for " + f.binFile},
        {"no processor", [] { MW::Testing::SetFailure(Failure::CreateBuildProcessor, true); },
         "Cannot create MW build processor for " + f.binFile},
        {"no mesh", [] { MW::Testing::SetFailure(Failure::AddMesh, true); },
         "MW build processor took no mesh of part for " + f.binFile},
    };
    CheckingLevel checking(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MW::Testing::Reset();
        // The first case unregisters the library, so registration has to be restored before the
        // next case sets up its own failure.
        MW::Testing::SetRegistered(true);
        c.arrange();
        ExpectPlatformError([&] { f.Fill(); }, 4300113, c.message);
        // In the last case the processor already exists when the mesh is refused, so this checks
        // that the error path ends it.
        EXPECT_EQ(MW::Testing::LiveProcessors(), 0);
    }
    // The lookup itself reports the missing library and answers null.
    TVX::Testing::ClearReports();
    MW::Testing::SetRegistered(false);
    EXPECT_EQ(Shared::GetMWLibrary(), nullptr);
    EXPECT_EQ(ReportTexts(), Strings{"Postcondition violation(pLibrary != nullptr): "});
}

TEST(FillBuildProcessor, ABrokenBodyRaisesTheKitsErrorAndAnUncreatableDirectoryComesFirst)
{
    TrayFixture f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN is the x of the first corner, which makes it coordinate 0 in the error message. The
    // region's name appears there too, so the user can tell which mesh is broken.
    f.tray.AddPartGroup().AddRegionA("holey").Mesh().AddBody({{{Point3(nan, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}}},
                                                             false);
    ExpectPlatformError([&] { f.Fill(); }, 4300113, "Broken mesh holey: coordinate 0 is not a number");
    EXPECT_EQ(MW::Testing::LiveProcessors(), 0);

    // A plain file stands where the parent directory would have to be, so creating "file/out" must
    // fail.
    TestSupport::WriteFile(f.scratch.File("file"), "");
    MemoryBuildTray blocked(f.scratch.File("file/out"));
    // The fill above has left calls in the log. It has to start empty here, since an empty log at
    // the end is the proof that the directory is created before the kit is touched.
    MW::Testing::Reset();
    MW::Testing::RecordCalls(true);
    ExpectPlatformError([&] { Shared::FillBuildProcessor(&blocked, 0.01); }, 4300104,
                        "Cannot create directory: " + f.scratch.File("file/out"));
    EXPECT_TRUE(Calls().empty());
}

TEST(FillBuildProcessor, ABodyDeliveringOtherThanItAnnouncedIsReportedAndHandedOnAsCollected)
{
    CheckingLevel checking(1);
    TrayFixture f;
    Model::MemoryPartRegion& region = f.tray.AddPartGroup().AddRegionA("part");
    // Two triangles are delivered in both cases, but 5 and then 1 are announced: 6 indices against
    // 15, then against 3. Too many and too few are each reported without raising, and the kit gets
    // the 6 indices that were really collected.
    region.Mesh().AddBody(TwoTriangles(0), false).AnnounceTriangles(5);
    region.Mesh().AddBody(TwoTriangles(1), false).AnnounceTriangles(1);
    f.Fill();
    const std::string assertion = "Assertion failed(triangleIndices.size() == nTriangles * 3 && "
                                  "vecVertices.size() == nTriangles * 3 * 3): ";
    EXPECT_EQ(ReportTexts(), (Strings{assertion, assertion}));
    EXPECT_EQ(TrayFixture::MeshCalls(), (Strings{"AddMesh part support=0 indices=6 vertices=18",
                                                 "AddMesh part support=0 indices=6 vertices=18"}));
}

TEST(FillBuildProcessor, ABodyAnnouncingMoreTrianglesThan32BitIndicesNameIsRefusedBeforeAnythingIsReserved)
{
    TrayFixture f;
    // 2^40 triangles need 3 * 2^40 indices, far more than the 2^32 values a 32-bit index can take.
    // The announced count alone must cause the refusal, since the body still holds two triangles.
    // The shift needs the ull suffix, as it would overflow an int.
    f.tray.AddPartGroup().AddRegionA("huge").Mesh().AddBody(TwoTriangles(0), false).AnnounceTriangles(1ull << 40);
    ExpectPlatformError([&] { f.Fill(); }, 4300113, "Mesh body of huge has more triangles than a MW mesh can hold");
    EXPECT_TRUE(TrayFixture::MeshCalls().empty());
}

namespace {

/// A tray that is not a part group.
class BareTray : public Model::IBuildTray {
public:
    explicit BareTray(std::string directory) : m_directory(std::move(directory)) {}
    // The directory is real, so the fill can compose the file name that its error message
    // contains.
    TVX::UString GetOutputDirectory() const override { return m_directory; }

private:
    std::string m_directory;
};

/// A region without a mesh whose support list holds a null.
class MeshlessRegion : public Model::IPartRegion, public Model::IMeshedObject {
public:
    // The braces make a list with one null element, not an empty list, so the loop over the
    // supports does run.
    TVX::vector<Model::ISupport*> GetSupports() const override { return {nullptr}; }
    Model::IMesh* GetMesh() const override { return nullptr; }
};

/// A tray whose one group holds that region and a null one, after a null group.
class OddTray : public Model::MemoryBuildTray {
public:
    using MemoryBuildTray::MemoryBuildTray;
    TVX::vector<Model::IPartGroup*> GetPartGroups() const override
    {
        // The method is const but the list holds pointers to non-const groups, hence the cast. The
        // tray keeps ownership of the group, so the pointer is valid as long as the tray.
        return {nullptr, const_cast<OddGroup*>(&m_group)};
    }

private:
    class OddGroup : public Model::MemoryPartGroup {
    public:
        TVX::vector<Model::IPartRegion*> GetPartRegionsA() const override
        {
            // The null region comes last, so it is reached only if the meshless region before it
            // was skipped and did not end the loop.
            return {const_cast<MeshlessRegion*>(&m_region), nullptr};
        }

    private:
        MeshlessRegion m_region;
    } m_group;
};

} // namespace

TEST(FillBuildProcessor, MissingObjectsAreReportedAndSkippedAndANullOrBareTrayRaises)
{
    CheckingLevel checking(1);
    TrayFixture f;
    OddTray tray(f.outputDirectory);
    EXPECT_EQ(Shared::FillBuildProcessor(&tray, 0.01), TVX::UString(f.binFile));
    // Three reports for four odd objects: the null group is passed over silently. The order shows
    // that the supports of a region without a mesh are still visited.
    EXPECT_EQ(ReportTexts(),
              (Strings{"Precondition violation(pMeshedObject != nullptr && pMeshedObject->GetMesh() != nullptr): ",
                       "Precondition violation(pSupport != nullptr): ",
                       "Precondition violation(pPartRegion != nullptr): "}));

    TVX::Testing::ClearReports();
    ExpectPlatformError([] { Shared::FillBuildProcessor(nullptr, 0.01); }, 4300113,
                        "No build tray to hand to the MW build processor");
    // A null tray passes three separate checks, each of which only reports, before the error is
    // raised.
    EXPECT_EQ(ReportTexts(), (Strings{"Precondition violation(pBuildTray != nullptr): ",
                                      "Precondition violation(pBuildTray != nullptr): ",
                                      "Precondition violation(m_pBuildTray != nullptr): "}));
    // This tray is not null but offers no part groups, so it gets an error of its own that can
    // name the file.
    BareTray bare(f.outputDirectory);
    ExpectPlatformError([&] { Shared::FillBuildProcessor(&bare, 0.01); }, 4300113,
                        "The build tray for " + f.binFile + " holds no part groups");
}

TEST(GetMWLibrary, FindsTheKitUnderItsModuleAndTheInterfacesTypeNameOnEveryCall)
{
    KitRecording recording;
    // Asks the registry directly, without the helper under test, to get an independent pointer to
    // compare with. The key is the module name, '#' and the type name with its "class" prefix; a
    // change in any of them makes the lookup miss.
    void* pRegistered = TVX::System::LibraryCallbackRegistrant::GetInterfaceInternal(
        "libtessmw", "libtessmw#class TVX::Mfg::AM::MW::ILibrary");
    ASSERT_NE(pRegistered, nullptr);
    EXPECT_EQ(Shared::GetMWLibrary(), pRegistered);
    MW::Testing::SetRegistered(false);
    // A result cached from the first call would still be non-null here, so this shows that each
    // call looks the library up again.
    EXPECT_EQ(Shared::GetMWLibrary(), nullptr);
    MW::Testing::SetRegistered(true);
    EXPECT_EQ(Shared::GetMWLibrary(), pRegistered);
}

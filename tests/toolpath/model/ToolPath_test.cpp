/*
 * Pins down the toolpath model in memory: records and conversions, lookup of layers and profiles,
 * points, vector iteration, times, boxes, merging and ownership. The toolpaths have no reader, so
 * points come straight from the tests. A toolpath owns its layers, profiles and records, and a
 * layer owns its sequences; the links back from sequence to layer to toolpath supply height,
 * profile and kind. Many checks concern values kept after a first computation, so the order of
 * loading, asking and changing is part of what is tested.
 */
#include "toolpath/model/ToolPath.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/Memory.h"

using namespace TVX::Mfg::AM::Shared;
using namespace ToolpathFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ReportTexts;
using TVX::Math::Point3;
using TVX::Memory::CppMemory;

namespace {

/// A host-built toolpath with one layer at z holding one sequence.
struct OneSequence {
    ToolPath path{nullptr};
    IToolPathLayer* pLayer = nullptr;
    IToolPathSequence* pSequence = nullptr;

    explicit OneSequence(double z = 0.25, double speed = 1.0)
    {
        // Becomes profile 0, which a new sequence refers to, so the speed given here decides the
        // times the tests expect.
        path.AddProfile(MakeProfile({speed, 100.0, 0.1}));
        pLayer = CreateToolPathLayer();
        pLayer->SetZ(z);
        pLayer->SetThickness(0.03);
        pLayer->SetIndex(1);
        // The height is set and the layer is in the toolpath before any points are added, because
        // 2D points take their z from the layer. From here on the toolpath owns the layer and
        // deletes it.
        path.SetLayers({pLayer});
        pSequence = CreateToolPathSequence();
        pLayer->SetSequences({pSequence});
    }
};

void ExpectPoint(const Point3* pPoint, double x, double y, double z)
{
    // Stops this helper before the null pointer is used; the calling test carries on after the
    // recorded failure.
    ASSERT_NE(pPoint, nullptr);
    EXPECT_DOUBLE_EQ(pPoint->x, x);
    EXPECT_DOUBLE_EQ(pPoint->y, y);
    EXPECT_DOUBLE_EQ(pPoint->z, z);
}

} // namespace

// --- Records and conversions ------------------------------------------------

TEST(ToolpathRecords, NewRecordsStartEmpty)
{
    // The Create functions hand the object to the caller. It is deleted here through its
    // interface, since no toolpath takes it over.
    std::unique_ptr<IToolPathProfile> profile(CreateToolPathProfile());
    EXPECT_EQ(profile->GetSpeed(), 0.0);
    EXPECT_EQ(profile->GetLaserPower(), 0.0);
    EXPECT_EQ(profile->GetDiameter(), 0.0);
    std::unique_ptr<IToolPathMetaData> record(CreateToolPathMetaData());
    EXPECT_TRUE(record->GetTypeStrings().empty());
    EXPECT_FALSE(record->HasTypeString("border"));
}

TEST(ToolpathRecords, TypeStringsAreCaseSensitiveAndKeepDuplicates)
{
    CheckingLevel checking(1);
    std::unique_ptr<IToolPathMetaData> record(CreateToolPathMetaData());
    record->AddTypeString("Border");
    EXPECT_FALSE(record->HasTypeString("border"));
    record->AddTypeString("border");
    record->AddTypeString("border");
    EXPECT_TRUE(record->HasTypeString("border"));
    record->AddTypeString("");
    EXPECT_TRUE(Reported("Precondition violation(! typeString.empty()): "));
    // Four strings: Border, border twice, and the empty one, which is reported as a violation but
    // added all the same.
    EXPECT_EQ(record->GetTypeStrings().size(), 4u);
}

TEST(ToolpathRecords, CriticalityTakesTheValuesOver)
{
    CriticalityValues values{{1.0f, 2.0f}, {}, {3.0f}};
    std::unique_ptr<IToolPathCriticality> record(CreateToolPathCriticality(values));
    // The values are moved out of the caller's variable, so it cannot be used as a source for a
    // second record.
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(record->GetValues().size(), 3u);
    EXPECT_TRUE(record->GetValues()[1].empty());
    EXPECT_EQ(record->GetValues()[2][0], 3.0f);
}

TEST(ToolpathConversions, PointsFlattenAndRebuild)
{
    CheckingLevel checking(1);
    const PointVector points{{1.5, 2.5, 9.0}, {3.0, 4.0, 9.0}};
    const TVX::vector<float> flat = ConvertTo2DPoints(points);
    EXPECT_EQ(flat, (TVX::vector<float>{1.5f, 2.5f, 3.0f, 4.0f}));
    // Flattening drops z, so the height chosen for rebuilding does not matter for the round trip.
    EXPECT_EQ(ConvertTo2DPoints(ConvertTo3DPoints(flat, 1.0)), flat);
    // Doubles pass through the 3D points unchanged and are narrowed to float when flattened, hence
    // the float literals in the expected list.
    const TVX::vector<double> doubles{0.1, 0.2};
    EXPECT_EQ(ConvertTo2DPoints(ConvertTo3DPoints(doubles, 0.0)), (TVX::vector<float>{0.1f, 0.2f}));
    EXPECT_TRUE(ConvertTo3DPoints(TVX::vector<float>{}, 1.0).empty());
    EXPECT_TRUE(ReportTexts().empty());
}

TEST(ToolpathConversions, OddValueCountDropsTheLastAndReports)
{
    CheckingLevel checking(1);
    // The pairs are (1, 2) and (3, 4). The 5 has no partner and is left out, and the two whole
    // points are still returned.
    const PointVector points = ConvertTo3DPoints(TVX::vector<float>{1, 2, 3, 4, 5}, 0.3);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], Point3(3, 4, 0.3));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Precondition violation(points2D.size() % 2 == 0): "});
}

TEST(ToolpathConversions, NarrowingTo32BitsRaisesAboveTheMaximum)
{
    // 4294967295 is the largest value 32 bits can hold and must pass; one more raises instead of
    // wrapping round to 0.
    EXPECT_EQ(ConvertToUnit32(4294967295ull), 4294967295u);
    TestSupport::ExpectPlatformError([] { ConvertToUnit32(4294967296ull); }, 4300113, "Value exceeds max value");
    TVX::vector<float> floats{1.5f, -2.0f};
    EXPECT_EQ(ConvertToDouble(floats), (TVX::vector<double>{1.5, -2.0}));
}

// --- Toolpath: layers and profiles ------------------------------------------

TEST(ToolpathLayers, FindsLayersByHeightWithinATenthOfTheirThickness)
{
    CheckingLevel checking(1);
    ToolPath path(nullptr);
    Fill(path, ThreeEmptyLayers(), false, false);
    EXPECT_EQ(path.GetLayerAtZ(0.062), path.GetLayers()[1]);
    // The nearest layer lies at 0.06, which is 0.0045 away and too far, whereas 0.062 above was
    // off by 0.002.
    EXPECT_EQ(path.GetLayerAtZ(0.0645), nullptr);
    EXPECT_EQ(path.GetLayerAtZ(-5.0), nullptr);
    // Lookup takes a position from 0, but the layer found there carries index 1.
    EXPECT_EQ(path.GetLayer(0)->GetIndex(), 1u);
    // A height that matches no layer is an ordinary outcome and stays silent. A position out of
    // range, as below, is reported and also gives null.
    EXPECT_TRUE(ReportTexts().empty());
    EXPECT_EQ(path.GetLayer(3), nullptr);
    EXPECT_TRUE(Reported("Precondition violation(nIndexLayer >= 0 && nIndexLayer < m_vecLayers.size()): "));
}

TEST(ToolpathLayers, EarlierOfTwoMatchingLayersWins)
{
    ToolPath path(nullptr);
    Content content;
    content.layers = {{0.06, 0.03, {}}, {0.061, 0.03, {}}};
    Fill(path, content, false, false);
    // A thickness of 0.03 allows a distance of 0.003. Both layers are 0.0005 away from 0.0605, so
    // the order in the list decides and not the distance.
    EXPECT_EQ(path.GetLayerAtZ(0.0605), path.GetLayers()[0]);
}

TEST(ToolpathLayers, HeightsAreAppended)
{
    ToolPath path(nullptr);
    Fill(path, ThreeEmptyLayers(), false, false);
    // The value already present must survive, so a caller that wants the heights of one toolpath
    // alone has to pass an empty list.
    TVX::vector<double> heights{1.0};
    path.GetLayerHeights(heights);
    EXPECT_EQ(heights, (TVX::vector<double>{1.0, 0.03, 0.06, 0.09}));
}

TEST(ToolpathProfiles, FindProfileMatchesWithin1eMinus10)
{
    ToolPath path(nullptr);
    path.AddProfile(MakeProfile({2.0, 100.0, 0.1}));
    // Speed differs by 5e-11, which is inside the tolerance of 1e-10. The next profile differs by
    // 2e-10 in its diameter alone and must not match.
    std::unique_ptr<IToolPathProfile> close(MakeProfile({2.0 + 5e-11, 100.0, 0.1}));
    std::unique_ptr<IToolPathProfile> apart(MakeProfile({2.0, 100.0, 0.1 + 2e-10}));
    EXPECT_EQ(path.FindProfile(close.get()), path.GetProfile(0));
    EXPECT_EQ(path.FindProfile(apart.get()), nullptr);
    EXPECT_EQ(path.FindProfile(nullptr), nullptr);
    // A start value that no lookup would give, to show that a failed search leaves the output
    // alone. GetProfileIndex looks for the very object, so the close copy accepted by FindProfile
    // is not found here.
    std::uint64_t nIndex = 99;
    EXPECT_FALSE(path.GetProfileIndex(close.get(), nIndex));
    EXPECT_EQ(nIndex, 99u);
    EXPECT_TRUE(path.GetProfileIndex(path.GetProfile(0), nIndex));
    EXPECT_EQ(nIndex, 0u);
    EXPECT_EQ(path.GetProfile(1), nullptr);
}

TEST(ToolpathProfiles, NewToolpathIsEmptyAndMetric)
{
    ToolPath path(nullptr);
    EXPECT_EQ(path.GetNumberLayers(), 0u);
    EXPECT_TRUE(path.GetProfiles().empty());
    EXPECT_TRUE(path.GetMetaData().empty());
    EXPECT_TRUE(path.GetFormatFlag());
    EXPECT_TRUE(path.UseMetricUnitSystem());
    EXPECT_EQ(path.GetReader(), nullptr);
}

// --- Sequence: points, vectors, kinds ---------------------------------------

TEST(ToolpathSequence, NewSequenceAndSetData)
{
    std::unique_ptr<IToolPathSequence> sequence(CreateToolPathSequence());
    EXPECT_TRUE(sequence->IsVectorMode());
    EXPECT_EQ(sequence->GetNumberVectors(), 0u);
    EXPECT_EQ(sequence->GetNumberFloats(), 0u);
    EXPECT_FALSE(sequence->IsLoaded3DPoints());
    sequence->SetData(2, 1, 4096, 10);
    EXPECT_EQ(GetMetaDataIndex(sequence.get()), 2u);
    EXPECT_EQ(sequence->GetPosition(), 4096u);
    // Counts follow from the vector count before any point is loaded: 10 separate vectors have 20
    // points of 3 values, so 60. As one line they share their ends, which leaves 11 points and 33
    // values.
    EXPECT_EQ(sequence->GetNumberFloats(), 60u);
    sequence->SetVectorMode(false);
    EXPECT_EQ(sequence->GetNumberFloats(), 33u);
}

TEST(ToolpathSequence, SquareInBothLayouts)
{
    struct Case {
        bool bContinuousLine;
        std::uint64_t nVectors;
        std::uint64_t nFloats;
    };
    // The same four points read as two separate edges or as three joined ones. The number of
    // floats is 4 * 3 = 12 in both layouts, because it depends on the points and not on the
    // vectors.
    for (const Case& c : {Case{false, 2, 12}, Case{true, 3, 12}}) {
        OneSequence fixture(0.25);
        fixture.pSequence->Set2DPoints(Doubles({0, 0, 1, 0, 1, 1, 0, 1}), c.bContinuousLine);
        ASSERT_EQ(fixture.pSequence->GetNumber3DPoints(), 4u);
        ExpectPoint(fixture.pSequence->GetPoint(2), 1, 1, 0.25);
        EXPECT_EQ(fixture.pSequence->IsVectorMode(), !c.bContinuousLine);
        EXPECT_EQ(fixture.pSequence->GetNumberVectors(), c.nVectors);
        EXPECT_EQ(fixture.pSequence->GetNumberFloats(), c.nFloats);
        EXPECT_EQ(fixture.pSequence->Get2DPoints(), (TVX::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    }
}

TEST(ToolpathSequence, AppendingPointsAndItsContracts)
{
    CheckingLevel checking(1);
    OneSequence fixture;
    fixture.pSequence->Set2DPoints(Doubles({0, 0, 1, 0, 1, 1, 0, 1}), false);
    fixture.pSequence->Set2DPoints(Doubles({5, 5, 6, 6}), false);
    // Four points and then two more make six, which is three separate vectors; appending in this
    // layout is allowed and reports nothing.
    EXPECT_EQ(fixture.pSequence->GetNumberVectors(), 3u);
    EXPECT_TRUE(ReportTexts().empty());
    fixture.pSequence->Set2DPoints(Doubles({7, 7, 8, 8}), true);
    EXPECT_TRUE(Reported("Precondition violation(! bContinuousLine): Only allowed for not continuous lines"));
    // The points are added despite the report, and the whole sequence now counts as one line:
    // eight points give seven vectors, including the former gaps.
    EXPECT_EQ(fixture.pSequence->GetNumberVectors(), 7u);

    OneSequence single;
    single.pSequence->Set2DPoints(Doubles({1, 2}), true);
    EXPECT_TRUE(Reported("Precondition violation(points2D.size() >= 4): "
                         "At least 2 points (with each 2 coordinates) are required"));
    // The lone point is kept but forms no vector.
    EXPECT_EQ(single.pSequence->GetNumber3DPoints(), 1u);
    EXPECT_EQ(single.pSequence->GetNumberVectors(), 0u);
}

TEST(ToolpathSequence, ThreeDPointsKeepTheirHeight)
{
    OneSequence fixture(0.25);
    fixture.pSequence->Set3DPoints({{0, 0, 3.0}, {1, 1, 3.0}}, false);
    // The layer lies at 0.25, yet the points keep the 3.0 they came with, unlike 2D points, which
    // take the layer's height.
    ExpectPoint(fixture.pSequence->GetPoint(1), 1, 1, 3.0);
    EXPECT_EQ(fixture.pSequence->GetNumberVectors(), 1u);
}

TEST(ToolpathSequence, UnloadKeepsTheCounts)
{
    CheckingLevel checking(1);
    OneSequence fixture;
    fixture.pSequence->Set2DPoints(Doubles({0, 0, 1, 0, 1, 1, 0, 1}), false);
    // Removes the points but not the vector count, so the number of vectors and floats can still
    // be shown for an unloaded sequence.
    fixture.pSequence->Unload3DPoints();
    EXPECT_EQ(fixture.pSequence->GetNumber3DPoints(), 0u);
    EXPECT_EQ(fixture.pSequence->GetNumberVectors(), 2u);
    EXPECT_EQ(fixture.pSequence->GetNumberFloats(), 12u);
    EXPECT_FALSE(fixture.pLayer->IsLoaded3DPoints());
    // Asking for the points now reports and returns an empty list; it does not load them. A single
    // point comes back as null, so callers must check it.
    EXPECT_TRUE(fixture.pSequence->GetAllPoints().empty());
    EXPECT_TRUE(Reported("Precondition violation(this->IsLoaded3DPoints()): Make sure ToolPathLayer->Load3DPoints() "
                         "is called before calling ToolPathSequence::GetAllPoints()"));
    EXPECT_EQ(fixture.pSequence->GetPoint(0), nullptr);
}

TEST(ToolpathSequence, KindsFollowTheMetadataRecords)
{
    OneSequence fixture;
    // Without any metadata records a sequence counts as hatching. That default has to be kept in
    // mind when records are added to a toolpath that had none.
    EXPECT_TRUE(fixture.pSequence->IsHatching());
    EXPECT_FALSE(fixture.pSequence->IsBorder());
    EXPECT_FALSE(fixture.pSequence->IsFaceUp());
    fixture.path.SetMetaData({MakeRecord({"border", "faceup"}), MakeRecord({"hatching"})});
    // The sequence refers to record 0, so adding the records changes its kind at once, with
    // nothing set on the sequence. One record can give several kinds.
    EXPECT_TRUE(fixture.pSequence->IsBorder());
    EXPECT_TRUE(fixture.pSequence->IsFaceUp());
    EXPECT_FALSE(fixture.pSequence->IsHatching());
    EXPECT_FALSE(fixture.pSequence->IsOfType(&fixture.path, "Border"));
    // Record 5 does not exist while others do. The sequence then has no kind at all; the hatching
    // default applies when the list of records is empty.
    fixture.pSequence->SetData(5, 0, 0, 0);
    EXPECT_FALSE(fixture.pSequence->IsBorder() || fixture.pSequence->IsHatching() || fixture.pSequence->IsFaceUp());
}

TEST(ToolpathSequence, ContractsOnALooseSequenceAreNullSafe)
{
    CheckingLevel checking(1);
    std::unique_ptr<IToolPathSequence> sequence(CreateToolPathSequence());
    EXPECT_TRUE(sequence->Read2DPoints().empty());
    EXPECT_TRUE(Reported("Precondition violation(this->GetLayer()->GetPath()->GetReader() != nullptr): "));
    // One call, two reports: the missing layer before the lookup, and the missing profile after
    // it.
    EXPECT_EQ(sequence->GetProfile(), nullptr);
    EXPECT_TRUE(Reported("Precondition violation(this->GetLayer() != nullptr && this->GetLayer()->GetPath() != nullptr): "));
    EXPECT_TRUE(Reported("Postcondition violation(pProfile != nullptr): For each sequence the profile must be defined"));
    sequence->SetProfileIndex(3);
    sequence->Set2DPoints(Doubles({0, 0, 1, 1}), false);
    // Nothing was stored, because without a layer there is no height for the points.
    EXPECT_FALSE(sequence->IsLoaded3DPoints());
    // Unlike a sequence in a toolpath without records, one that has no layer does not fall back to
    // hatching.
    EXPECT_FALSE(sequence->IsHatching());
    EXPECT_TRUE(Reported("Precondition violation(this->GetLayer() != nullptr): "
                         "First add the sequence to layer before adding points, needed for the z-level"));
}

TEST(ToolpathSequence, ProfileMustExistLooksAtTheFormerIndex)
{
    CheckingLevel checking(1);
    OneSequence fixture;
    fixture.path.AddProfile(MakeProfile({2, 2, 2}));
    fixture.pSequence->SetProfileIndex(5);
    // The check uses the index held before the call. That was 0, which exists, so setting 5 passes
    // silently and the missing profile shows up on GetProfile.
    EXPECT_TRUE(ReportTexts().empty());
    EXPECT_EQ(fixture.pSequence->GetProfile(), nullptr);
    EXPECT_TRUE(Reported("Postcondition violation(pProfile != nullptr): For each sequence the profile must be defined"));
    // Now the index held before the call is 5, so the report comes here although 0 is a valid
    // profile.
    fixture.pSequence->SetProfileIndex(0);
    EXPECT_TRUE(Reported("Precondition violation(this->GetLayer()->GetPath()->GetProfile( this->m_indexProfile ) != "
                         "nullptr): Profile must exist"));
}

TEST(ToolpathSequence, CriticalityIsOwnedAndReplaced)
{
    const auto before = CppMemory::LiveCount();
    {
        OneSequence fixture;
        CriticalityValues first{{1.0f}};
        CriticalityValues second{{2.0f}};
        fixture.pSequence->SetCriticality(CreateToolPathCriticality(first));
        EXPECT_TRUE(fixture.pLayer->HasCriticality());
        // Replacing deletes the first record and takes over the second, which the equal live
        // counts at the end confirm. The caller must not delete either.
        fixture.pSequence->SetCriticality(CreateToolPathCriticality(second));
        EXPECT_EQ(fixture.pSequence->GetCriticality()->GetValues()[0][0], 2.0f);
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

// --- Vector iterator ----------------------------------------------------------

TEST(ToolpathVectorIterator, WalksVectorModePairs)
{
    OneSequence fixture(0.0);
    fixture.pSequence->Set2DPoints(Doubles({1, 1, 2, 2, 3, 3, 4, 4}), false);
    std::unique_ptr<IToolPathVectorIterator> iterator = fixture.pSequence->GetVectorIterator();
    // A fresh iterator stands before the first vector, so there is no end point to jump from yet.
    EXPECT_FALSE(iterator->hasJump());
    PointPair vector = iterator->First();
    ExpectPoint(vector.first, 1, 1, 0);
    ExpectPoint(vector.second, 2, 2, 0);
    EXPECT_EQ(iterator->GetIndex(), 1u);
    EXPECT_TRUE(iterator->hasJump());
    // The jump runs from the end of vector 1 to the start of vector 2. It consists of pointers to
    // the sequence's own points, not copies, so it is compared by address.
    EXPECT_EQ(iterator->GetJump().first, fixture.pSequence->GetPoint(1));
    EXPECT_EQ(iterator->GetJump().second, fixture.pSequence->GetPoint(2));
    vector = iterator->Next();
    ExpectPoint(vector.first, 3, 3, 0);
    EXPECT_EQ(iterator->GetIndex(), 2u);
    EXPECT_FALSE(iterator->hasJump());
    EXPECT_FALSE(iterator->HasNext());
    // Going past the end gives a pair of nulls and leaves the index at 2, so a caller must test
    // HasNext or the pointers before using them.
    EXPECT_EQ(iterator->Next(), PointPair(nullptr, nullptr));
    EXPECT_EQ(iterator->GetIndex(), 2u);
    ExpectPoint(iterator->Last().second, 4, 4, 0);
    iterator->Reset();
    ExpectPoint(iterator->Next().first, 1, 1, 0);
}

TEST(ToolpathVectorIterator, ContinuousLineSharesPointsAndNeverJumps)
{
    OneSequence fixture(0.0);
    fixture.pSequence->Set2DPoints(Doubles({1, 1, 5, 5, 9, 9}), true);
    auto iterator = fixture.pSequence->GetVectorIterator();
    // Three points give two vectors, 1 to 5 and 5 to 9. The end of one is the start of the next,
    // so there is no gap to jump.
    ExpectPoint(iterator->Next().second, 5, 5, 0);
    EXPECT_FALSE(iterator->hasJump());
    const PointPair second = iterator->Next();
    ExpectPoint(second.first, 5, 5, 0);
    ExpectPoint(second.second, 9, 9, 0);
    const PointPair last = iterator->Last();
    ExpectPoint(last.first, 5, 5, 0);
    EXPECT_FALSE(iterator->hasJump());
}

TEST(ToolpathVectorIterator, LastOfThreeVectors)
{
    OneSequence fixture(0.0);
    fixture.pSequence->Set2DPoints(Doubles({1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}), false);
    auto iterator = fixture.pSequence->GetVectorIterator();
    const PointPair last = iterator->Last();
    // The six points form pairs, so the last vector is points five and six; the index then equals
    // the number of vectors.
    ExpectPoint(last.first, 5, 5, 0);
    EXPECT_EQ(iterator->GetIndex(), 3u);
}

TEST(ToolpathVectorIterator, JumpOnlyAbove1eMinus6InXOrY)
{
    struct Case {
        double dx;
        double dy;
        double z;
        bool bJump;
    };
    // The first case moves x and y by 5e-7 each, below 1e-6, and z by 4, which must not count as a
    // jump. The others show that exceeding the tolerance in a single direction is enough.
    for (const Case& c : {Case{5e-7, 5e-7, 4.0, false}, Case{0.01, 0, 0, true}, Case{0, 2e-6, 0, true}}) {
        OneSequence fixture(0.0);
        fixture.pSequence->Set3DPoints({{0, 0, 0}, {1, 1, 0}, {1 + c.dx, 1 + c.dy, c.z}, {2, 2, 0}}, false);
        auto iterator = fixture.pSequence->GetVectorIterator();
        iterator->First();
        EXPECT_EQ(iterator->hasJump(), c.bJump) << c.dx << " " << c.dy;
    }
}

TEST(ToolpathVectorIterator, UnloadedSequenceHasNoVectors)
{
    OneSequence fixture;
    // Announces ten vectors without any points. The iterator must go by the points present and not
    // by the stored count.
    fixture.pSequence->SetData(0, 0, 0, 10);
    auto iterator = fixture.pSequence->GetVectorIterator();
    EXPECT_FALSE(iterator->HasNext());
    EXPECT_EQ(iterator->First(), PointPair(nullptr, nullptr));
    EXPECT_EQ(iterator->Last(), PointPair(nullptr, nullptr));
}

// --- Time --------------------------------------------------------------------

TEST(ToolpathTime, SequenceTimeIsLengthOverSpeed)
{
    OneSequence line(0.0, 2.0);
    line.pSequence->Set3DPoints({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, true);
    // The segments are 5 and 12 long, so 17 at speed 2 gives 8.5.
    EXPECT_DOUBLE_EQ(line.pSequence->GetTime(), 8.5);

    OneSequence hatch(0.0, 5.0);
    hatch.pSequence->Set3DPoints({{0, 0, 0}, {3, 4, 0}, {10, 10, 0}, {10, 10, 0}}, false);
    // Separate vectors: the first is 5 long and the second has no length, so 5 at speed 5 gives 1.
    // The way from (3, 4) to (10, 10) lies between vectors and adds nothing.
    EXPECT_DOUBLE_EQ(hatch.pSequence->GetTime(), 1.0);

    OneSequence still(0.0, 5.0);
    still.pSequence->Set3DPoints({{1, 1, 0}, {1, 1, 0}}, false);
    // A sequence with no length has no time of its own and answers -1, the same value as for an
    // unknown time. The layer has to tell the two apart.
    EXPECT_EQ(still.pSequence->GetTime(), -1.0);
}

TEST(ToolpathTime, SpeedNotAboveZeroGivesNoTime)
{
    // NaN belongs in the list because comparisons with it are false: a test for speed <= 0 would
    // let it through, while a test for speed > 0 rejects it.
    for (double speed : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        OneSequence fixture(0.0, speed);
        fixture.pSequence->Set3DPoints({{0, 0, 0}, {3, 4, 0}}, false);
        EXPECT_EQ(fixture.pSequence->GetTime(), -1.0) << speed;
    }
}

TEST(ToolpathTime, LayerSumsLoadedTimesAndCachesOnlyWhenComplete)
{
    ToolPath path(nullptr);
    Content content;
    content.profiles = {{2.0, 1, 1}, {1.0, 1, 1}, {0.0, 1, 1}};
    // Lengths 3, 2 and 0 at speeds 2, 1 and 0: times 1.5 and 2.0; the third
    // has no length and so takes no time, whatever its speed.
    content.layers = {{0.1, 0.1, {{{0, 0, 3, 0}, true, 0}, {{0, 0, 0, 2}, true, 1}, {{5, 5, 5, 5}, true, 2}}}};
    Fill(path, content, true, false);
    IToolPathLayer* pLayer = path.GetLayers()[0];
    // The sequences exist but none has points yet, so there is nothing to sum.
    EXPECT_EQ(pLayer->GetTime(), -1.0);
    pLayer->GetSequences()[0]->Set2DPoints(Doubles(content.layers[0].sequences[0].xy), true);
    // A sum over the loaded sequences alone. It must not be kept, or the later result would stay
    // at 1.5.
    EXPECT_DOUBLE_EQ(pLayer->GetTime(), 1.5);
    for (std::size_t n : {1, 2}) {
        pLayer->GetSequences()[n]->Set2DPoints(Doubles(content.layers[0].sequences[n].xy), true);
    }
    EXPECT_DOUBLE_EQ(pLayer->GetTime(), 3.5);
    pLayer->Unload3DPoints();
    // With the points gone and the speed changed, the same 3.5 shows that the complete sum was
    // kept. A host that alters speeds afterwards does not get a new time from such a layer.
    path.GetProfile(0)->SetSpeed(100.0);
    EXPECT_DOUBLE_EQ(pLayer->GetTime(), 3.5);
}

TEST(ToolpathTime, SequenceOfUnknownTimeMakesTheLayerTimeUnknown)
{
    ToolPath path(nullptr);
    Content content;
    content.profiles = {{2.0, 1, 1}, {0.0, 1, 1}};
    // The second sequence has length 9 and speed 0: its time is unknown.
    content.layers = {{0.1, 0.1, {{{0, 0, 3, 0}, true, 0}, {{0, 0, 0, 9}, true, 1}}},
                      {0.2, 0.1, {{{0, 0, 0, 9}, true, 1}}}};
    Fill(path, content, true, true);
    IToolPathLayer* pMixed = path.GetLayers()[0];
    IToolPathLayer* pAlone = path.GetLayers()[1];
    // Both sequences are loaded and the first takes 1.5, but a partial sum would look like the
    // whole. This differs from a sequence not yet loaded, which is left out of the sum.
    EXPECT_EQ(pMixed->GetTime(), -1.0);
    EXPECT_EQ(pAlone->GetTime(), -1.0);
    // Nothing was cached: once the speed is known, so is the time.
    path.GetProfile(1)->SetSpeed(3.0);
    // Length 3 at speed 2 and length 9 at speed 3.
    EXPECT_DOUBLE_EQ(pMixed->GetTime(), 1.5 + 3.0);
    EXPECT_DOUBLE_EQ(pAlone->GetTime(), 3.0);
}

// --- Layer and box -------------------------------------------------------------

TEST(ToolpathLayer, NewLayerAndItsInfo)
{
    CheckingLevel checking(1);
    std::unique_ptr<IToolPathLayer> layer(CreateToolPathLayer());
    EXPECT_EQ(layer->GetZ(), -1.0);
    EXPECT_EQ(layer->GetThickness(), -1.0);
    EXPECT_EQ(layer->GetIndex(), 0u);
    EXPECT_EQ(layer->GetTime(), -1.0);
    EXPECT_FALSE(layer->HasBox() || layer->HasCriticality() || layer->IsLoaded3DPoints());
    // Asking a loose layer for its toolpath reports as well as returning null, so code that may
    // meet one pays for the question with a message.
    EXPECT_EQ(layer->GetPath(), nullptr);
    EXPECT_TRUE(Reported("Precondition violation(m_pPath != nullptr): "));
    // Valid indexes start at 1; the 0 of a new layer means that none has been given.
    layer->SetIndex(0);
    EXPECT_TRUE(Reported("Precondition violation(nIndex > 0): "));

    SequenceList sequences;
    for (std::uint64_t nVectors : {4, 0, 6}) {
        sequences.push_back(CreateToolPathSequence());
        sequences.back()->SetData(0, 0, 0, nVectors);
    }
    layer->SetZ(0.06);
    layer->SetThickness(0.03);
    layer->SetSequences(std::move(sequences));
    // The list is taken over, not copied, so the variable is empty afterwards and the layer owns
    // the sequences.
    EXPECT_TRUE(sequences.empty());
    EXPECT_EQ(layer->GetSequences()[2]->GetLayer(), layer.get());
    double z = 0, thickness = 0;
    std::uint64_t nSequences = 0, nVectors = 0;
    layer->GetInfo(z, thickness, nSequences, nVectors);
    EXPECT_EQ(z, 0.06);
    EXPECT_EQ(thickness, 0.03);
    EXPECT_EQ(nSequences, 3u);
    // 4 + 0 + 6, taken from the announced counts, since no points are loaded.
    EXPECT_EQ(nVectors, 10u);
}

TEST(ToolpathLayer, BoxSpansTheVectorsAtTheLayerHeight)
{
    OneSequence fixture(1.2);
    fixture.pSequence->Set2DPoints(Doubles({-3, 2, 5, 7}), false);
    const Box3 box = fixture.pLayer->GetBox();
    EXPECT_EQ(box.minX, -3);
    EXPECT_EQ(box.minY, 2);
    EXPECT_EQ(box.minZ, 1.2);
    EXPECT_EQ(box.maxX, 5);
    EXPECT_EQ(box.maxY, 7);
    EXPECT_EQ(box.maxZ, 1.2);
    // The box was computed by the first request and is kept from then on.
    EXPECT_TRUE(fixture.pLayer->HasBox());
    fixture.pSequence->Set2DPoints(Doubles({-30, 2, 50, 7}), false);
    // The new points reach from -30 to 50, but the answer is the kept box. Points have to be
    // complete before the first request.
    EXPECT_EQ(fixture.pLayer->GetBox().minX, -3);
}

TEST(ToolpathLayer, BoxBeforeLoadingIsNotKept)
{
    OneSequence fixture(1.2);
    fixture.pSequence->SetData(0, 0, 0, 1);
    // A smallest x above the largest marks a box that nothing has widened. It is not kept while
    // points are missing, so the request after loading computes a proper one.
    EXPECT_GT(fixture.pLayer->GetBox().minX, fixture.pLayer->GetBox().maxX);
    EXPECT_FALSE(fixture.pLayer->HasBox());
    fixture.pSequence->Set2DPoints(Doubles({-3, 2, 5, 7}), false);
    EXPECT_EQ(fixture.pLayer->GetBox().minX, -3);
    EXPECT_TRUE(fixture.pLayer->HasBox());

    std::unique_ptr<IToolPathLayer> empty(CreateToolPathLayer());
    empty->SetZ(0.5);
    const Box3 initial = empty->GetBox();
    // The start values are chosen so that the first point replaces them: any ordinary coordinate
    // is below 1e10 and above -1e10. Height needs no points and comes from the layer.
    EXPECT_EQ(initial.minX, 1e10);
    EXPECT_EQ(initial.maxY, -1e10);
    EXPECT_EQ(initial.maxZ, 0.5);
    // With no sequences there is nothing left to load, so even this untouched box counts as final.
    EXPECT_TRUE(empty->HasBox());
}

TEST(ToolpathLayer, ExpandBoxWidensOnlyXAndY)
{
    OneSequence fixture(0.0);
    fixture.pSequence->Set2DPoints(Doubles({1, 2, 3, -4}), false);
    // Starts inverted in x and y so that the first point sets both ends, and with heights that
    // match neither the layer nor the points, to show that they are left alone.
    Box3 box{10, 10, 0.7, -10, -10, 0.8};
    fixture.pSequence->ExpandBox(box);
    EXPECT_EQ(box.minX, 1);
    EXPECT_EQ(box.minY, -4);
    EXPECT_EQ(box.maxX, 3);
    EXPECT_EQ(box.maxY, 2);
    EXPECT_EQ(box.minZ, 0.7);
    EXPECT_EQ(box.maxZ, 0.8);
}

// --- Merging ------------------------------------------------------------------

namespace {

/// Three layers at 0.03, 0.06, 0.09 with one loaded sequence each, profile
/// 0 = (1, 100, 0.1).
Content Receiving()
{
    Content content;
    content.profiles = {{1.0, 100.0, 0.1}};
    for (double z : {0.03, 0.06, 0.09}) content.layers.push_back({z, 0.03, {{{0, 0, 1, 1}, true, 0, 0}}});
    return content;
}

/// One layer at 0.06 with two sequences: profile equal to the receiving
/// profile 0, and a new one.
Content Incoming()
{
    Content content;
    // The order is swapped against the receiving toolpath: index 1 here equals profile 0 there,
    // and index 0 is new. A merge that kept the old indexes would exchange the two speeds.
    content.profiles = {{5.0, 50.0, 0.2}, {1.0, 100.0, 0.1}};
    // The height of 0.0605 is off by 0.0005 and so still matches the layer at 0.06, and the
    // thickness differs, which shows below which value wins.
    content.layers = {{0.0605, 0.02, {{{0, 0, 2, 2}, true, 1, 0}, {{-3, 2, 5, 7}, true, 0, 1}}}};
    return content;
}

} // namespace

TEST(ToolpathMerge, WorkedExampleMovesTheLayerAndRemapsProfiles)
{
    ToolPath receiving(nullptr);
    ToolPath incoming(nullptr);
    Fill(receiving, Receiving(), true, true);
    Fill(incoming, Incoming(), true, true);
    IToolPathLayer* pMoving = incoming.GetLayers()[0];
    receiving.MergeLayers(incoming.GetLayers());

    // The argument is the incoming toolpath's own list. The merge empties it, so the layer is not
    // deleted twice when both toolpaths go.
    EXPECT_EQ(incoming.GetNumberLayers(), 0u);
    ASSERT_EQ(receiving.GetNumberLayers(), 3u);
    EXPECT_EQ(receiving.GetLayers()[1], pMoving);
    // Index and thickness are taken from the layer it replaces, while the height stays its own
    // 0.0605.
    EXPECT_EQ(pMoving->GetIndex(), 2u);
    EXPECT_EQ(pMoving->GetThickness(), 0.03);
    EXPECT_EQ(pMoving->GetZ(), 0.0605);
    EXPECT_EQ(pMoving->GetPath(), &receiving);
    EXPECT_TRUE(pMoving->HasBox());
    EXPECT_EQ(pMoving->GetBox().minX, -3);
    // The equal profile was reused and the new one appended, so the first sequence goes from index
    // 1 to 0 and the second from 0 to 1.
    ASSERT_EQ(receiving.GetProfiles().size(), 2u);
    EXPECT_EQ(pMoving->GetSequences()[0]->GetProfile(), receiving.GetProfile(0));
    EXPECT_EQ(pMoving->GetSequences()[1]->GetProfile(), receiving.GetProfile(1));
    EXPECT_EQ(receiving.GetProfile(1)->GetSpeed(), 5.0);
}

TEST(ToolpathMerge, MetadataKindsSurvive)
{
    struct Case {
        std::vector<std::vector<std::string>> receiving;
        std::vector<std::vector<std::string>> incoming;
    };
    // In the second case the receiving sequences are hatching by default, and in the third the
    // incoming ones are. Records arriving from, or already present on, the other side must not
    // turn them into whatever record 0 says.
    const std::vector<Case> cases = {
        {{{"hatching"}, {"border"}}, {{"border"}, {"faceup", "hatching"}}},
        {{}, {{"border"}, {"hatching"}}},
        {{{"border"}}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ToolPath receiving(nullptr);
        ToolPath incoming(nullptr);
        Content to = Receiving();
        to.metaData = c.receiving;
        Content from = Incoming();
        from.metaData = c.incoming;
        Fill(receiving, to, true, true);
        Fill(incoming, from, true, true);
        const auto kinds = [](IToolPathSequence* p) {
            return std::vector<bool>{p->IsBorder(), p->IsHatching(), p->IsFaceUp()};
        };
        std::vector<std::vector<bool>> before;
        // Noted before the merge, because a kind is looked up through the toolpath that the
        // sequence belongs to at that moment.
        for (auto* pSequence : incoming.GetLayers()[0]->GetSequences()) before.push_back(kinds(pSequence));
        const auto ownBefore = kinds(receiving.GetLayers()[0]->GetSequences()[0]);

        receiving.MergeLayers(incoming.GetLayers());
        const SequenceList& moved = receiving.GetLayers()[1]->GetSequences();
        for (std::size_t n = 0; n < moved.size(); ++n) EXPECT_EQ(kinds(moved[n]), before[n]) << n;
        // The layers that stay must not change kind either when records are added to their
        // toolpath.
        EXPECT_EQ(kinds(receiving.GetLayers()[0]->GetSequences()[0]), ownBefore);
    }
}

TEST(ToolpathMerge, HostBuiltLayersWithIndexZeroAreReplacedInPlace)
{
    CheckingLevel checking(1);
    ToolPath receiving(nullptr);
    ToolPath incoming(nullptr);
    Fill(receiving, Receiving(), true, true);
    Fill(incoming, Incoming(), true, true);
    // Layers put together by a host may have no index. The merge reports this and uses the
    // position in the list: the second place gives index 2.
    for (auto* pLayer : receiving.GetLayers()) pLayer->SetIndex(0);
    IToolPathLayer* pMoving = incoming.GetLayers()[0];
    receiving.MergeLayers(incoming.GetLayers());
    EXPECT_EQ(receiving.GetLayers()[1], pMoving);
    EXPECT_EQ(pMoving->GetIndex(), 2u);
    EXPECT_TRUE(Reported("Assertion failed(layerIndex > 0): "));
}

TEST(ToolpathMerge, UnmatchedAndEmptyLayersAreDeleted)
{
    const auto before = CppMemory::LiveCount();
    {
        ToolPath receiving(nullptr);
        ToolPath incoming(nullptr);
        Fill(receiving, Receiving(), true, true);
        Content from;
        // The first layer matches no height. The second matches 0.06 but has no sequences, and
        // must not replace a filled layer with an empty one.
        from.layers = {{0.5, 0.03, {{{0, 0, 1, 1}}}}, {0.06, 0.03, {}}};
        Fill(incoming, from, true, true);
        std::vector<IToolPathLayer*> own(receiving.GetLayers().begin(), receiving.GetLayers().end());
        receiving.MergeLayers(incoming.GetLayers());
        // Even layers that found no place are taken from the incoming list and deleted by the
        // merge, so pointers to them must not be used afterwards.
        EXPECT_EQ(incoming.GetNumberLayers(), 0u);
        EXPECT_EQ(std::vector<IToolPathLayer*>(receiving.GetLayers().begin(), receiving.GetLayers().end()), own);
        EXPECT_EQ(receiving.GetProfiles().size(), 1u);
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(ToolpathMerge, MergingWithItselfChangesNothing)
{
    ToolPath path(nullptr);
    Fill(path, Receiving(), true, true);
    // Copied, because the list passed below is the very list being changed and could not serve as
    // its own reference.
    std::vector<IToolPathLayer*> own(path.GetLayers().begin(), path.GetLayers().end());
    path.MergeLayers(path.GetLayers());
    EXPECT_EQ(std::vector<IToolPathLayer*>(path.GetLayers().begin(), path.GetLayers().end()), own);
    EXPECT_EQ(path.GetProfiles().size(), 1u);
}

TEST(ToolpathMemory, DeletingTheToolpathReturnsEverything)
{
    const auto before = CppMemory::LiveCount();
    {
        ToolPath receiving(nullptr);
        ToolPath incoming(nullptr);
        Content to = Receiving();
        to.metaData = {{"border"}};
        Fill(receiving, to, true, true);
        Fill(incoming, Incoming(), true, true);
        CriticalityValues values{{1.0f}};
        // Placed on the layer at 0.03, which no incoming layer replaces, so this record is freed
        // with the toolpath and not during the merge.
        receiving.GetLayers()[0]->GetSequences()[0]->SetCriticality(CreateToolPathCriticality(values));
        receiving.MergeLayers(incoming.GetLayers());
        // Asks for a time, so that anything the layer may hold for it is part of the count as
        // well.
        receiving.GetLayers()[1]->GetTime();
        // Everything the model holds comes from the platform allocator.
        EXPECT_GT(CppMemory::LiveCount(), before);
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(ToolpathOwnership, ReplacingAListHandsTheLeftOutItemsToTheCaller)
{
    // Taken before the four objects are made, so they must be gone again when the counts are
    // compared.
    const auto before = CppMemory::LiveCount();
    std::unique_ptr<IToolPathProfile> pLeftProfile(MakeProfile({1, 1, 1}));
    std::unique_ptr<IToolPathMetaData> pLeftRecord(MakeRecord({"border"}));
    std::unique_ptr<IToolPathLayer> pLeftLayer(CreateToolPathLayer());
    std::unique_ptr<IToolPathSequence> pLeftSequence(CreateToolPathSequence());
    {
        ToolPath path(nullptr);
        IToolPathProfile* pKeptProfile = MakeProfile({2, 2, 2});
        IToolPathMetaData* pKeptRecord = MakeRecord({"hatching"});
        IToolPathLayer* pKeptLayer = CreateToolPathLayer();
        // For now the toolpath and the smart pointer both refer to the left item. This is sound
        // because the item is taken out of the list again before the toolpath is destroyed.
        path.SetProfiles({pLeftProfile.get(), pKeptProfile});
        path.SetMetaData({pLeftRecord.get(), pKeptRecord});
        path.SetLayers({pLeftLayer.get(), pKeptLayer});
        pKeptLayer->SetSequences({pLeftSequence.get()});
        // Setting a list does not delete what it leaves out. A host that replaces a list must
        // therefore keep those pointers, or the items leak.
        path.SetProfiles({pKeptProfile});
        path.SetMetaData({pKeptRecord});
        path.SetLayers({pKeptLayer});
        // The kept items are deleted with the toolpath at the end of this block, the others are
        // not.
        pKeptLayer->SetSequences({});
    }
    // The left-out items are still whole; the caller deletes them.
    EXPECT_EQ(pLeftProfile->GetSpeed(), 1.0);
    EXPECT_TRUE(pLeftRecord->HasTypeString("border"));
    EXPECT_EQ(pLeftLayer->GetIndex(), 0u);
    EXPECT_EQ(pLeftSequence->GetNumberVectors(), 0u);
    // Released by hand, since the smart pointers would otherwise hold the objects until after the
    // final count.
    pLeftProfile.reset();
    pLeftRecord.reset();
    pLeftLayer.reset();
    pLeftSequence.reset();
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

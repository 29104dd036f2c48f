#include <gtest/gtest.h>

#include "KitSupport.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"

using namespace KitSupport;
using TestSupport::ExpectPlatformError;

namespace {

/// A toolpath owned by a plain file, and a kit reader over the meshes.
struct Sliced {
    // The reader is declared last and so destroyed first, before the processor it came from and
    // the file whose path it filled.
    std::unique_ptr<Shared::IToolpathFile> file{Shared::CreateMaterialisePath3MF()};
    std::unique_ptr<MW::IBuildProcessor> processor = NewProcessor("unused.bin");
    std::unique_ptr<MW::KitPathReader> reader;

    explicit Sliced(const std::vector<MeshInput>& meshes)
    {
        for (const auto& mesh : meshes) Add(*processor, mesh);
        reader.reset(processor->CreatePathReader());
        EXPECT_TRUE(reader->LoadPath(Path()));
    }
    Shared::IToolPath* Path() { return file->GetPath(); }
    Shared::IToolPathLayer& Layer(std::size_t n) { return *Path()->GetLayers().at(n); }
    Shared::IToolPathLayer& Loaded(std::size_t n)
    {
        // Points are loaded into the layer in place, so the returned reference shows the filled
        // sequences.
        reader->Load3DPoints(&Layer(n));
        return Layer(n);
    }
};

} // namespace

TEST(KitPathReader, ATenMillimetreCubeGives333LayersOfClosed40MillimetreOutlines)
{
    Sliced sliced({Box(Point3(0, 0, 0), Point3(10, 10, 10), "cube")});
    Shared::IToolPath* pPath = sliced.Path();
    // 10 divided by 0.03 is 333.3: the last plane lies at 9.99, and the next at 10.02 would miss
    // the cube.
    ASSERT_EQ(pPath->GetNumberLayers(), 333u);
    for (std::size_t n = 0; n < 333; ++n) {
        Shared::IToolPathLayer& layer = sliced.Loaded(n);
        SCOPED_TRACE(n);
        // Layer indices start at 1, while the list is addressed from 0.
        EXPECT_EQ(layer.GetIndex(), n + 1);
        EXPECT_DOUBLE_EQ(layer.GetZ(), 0.03 * static_cast<double>(n + 1));
        EXPECT_DOUBLE_EQ(layer.GetThickness(), 0.03);
        ASSERT_EQ(layer.GetSequences().size(), 1u);
        Shared::IToolPathSequence& sequence = *layer.GetSequences()[0];
        // Each side is two triangles, each cut once.
        EXPECT_EQ(sequence.GetNumberVectors(), 8u);
        EXPECT_TRUE(sequence.IsVectorMode());
        EXPECT_NEAR(VectorLength(sequence), 40.0, 1e-9);
        EXPECT_EQ(sequence.GetPoint(0)->z, layer.GetZ());
        EXPECT_TRUE(sequence.IsBorder());
    }
}

TEST(KitPathReader, LayersStandOnThePlatformWhereverTheBuildsBottomIs)
{
    // Layer k is cut at its top, k x 0.03 mm: from the first top above the
    // lowest vertex to the last below the highest; nothing under z = 0.
    const struct {
        double bottom, top;
        std::uint64_t first, last;
    } cases[] = {
        {0.01, 1.0, 1, 33},      // a torus resting just above the platform
        {0.017, 0.2, 1, 6},
        {0.03, 0.3, 2, 9},       // a bottom on a plane is not cut there
        {1.2345, 1.5, 42, 49},   // floating: layers keep their place
        {-0.5, 0.1, 1, 3},       // sunk into the platform
        {-0.5, 0.0, 1, 0},       // wholly under it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bottom " << c.bottom << ", top " << c.top);
        Sliced sliced({Box(Point3(0, 0, c.bottom), Point3(2, 1, c.top), "box")});
        const Shared::LayerList& layers = sliced.Path()->GetLayers();
        ASSERT_EQ(layers.size(), c.last + 1 - c.first);
        for (std::size_t n = 0; n < layers.size(); ++n) {
            const std::uint64_t k = c.first + n;
            Shared::IToolPathLayer& layer = sliced.Loaded(n);
            EXPECT_EQ(layer.GetIndex(), k);
            EXPECT_EQ(layer.GetZ(), static_cast<double>(k) * 0.03);
            EXPECT_EQ(layer.GetThickness(), 0.03);
            ASSERT_EQ(layer.GetSequences().size(), 1u);
            EXPECT_NEAR(VectorLength(*layer.GetSequences()[0]), 6.0, 1e-9);
            EXPECT_EQ(layer.GetSequences()[0]->GetPoint(0)->z, layer.GetZ());
        }
    }
}

TEST(KitPathReader, MeshesOfOneBuildShareThePlatformsLayersWithEmptyOnesBetweenThem)
{
    Sliced sliced({Box(Point3(0, 0, 0.01), Point3(1, 1, 0.1), "low"),
                   Box(Point3(3, 0, 0.205), Point3(4, 1, 0.25), "high")});
    const Shared::LayerList& layers = sliced.Path()->GetLayers();
    ASSERT_EQ(layers.size(), 8u);
    std::vector<std::size_t> counts;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        EXPECT_EQ(layers[n]->GetZ(), static_cast<double>(n + 1) * 0.03);
        counts.push_back(sliced.Loaded(n).GetSequences().size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 0, 0, 0, 1, 1}));
}

TEST(KitPathReader, SupportsTakeProfileOneAndTheSupportMetadataCountedFromWhatThePathHeld)
{
    std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateMaterialisePath3MF());
    // The path already has a profile before loading, so the kit's two land at 1 and 2. A reader
    // that assumed an empty path would give parts and supports the wrong ones.
    file->GetPath()->AddProfile(Shared::CreateToolPathProfile());
    auto processor = NewProcessor("unused.bin");
    // The part spans z 0.3 to 1 and the support 0 to 0.35, so they overlap in height only between
    // 0.3 and 0.35. The top at 1 gives 33 layers.
    Add(*processor, Box(Point3(0, 0, 0.3), Point3(2, 2, 1), "part"));
    Add(*processor, Box(Point3(0.5, 0.5, 0), Point3(1.5, 1.5, 0.35), "support", true));
    std::unique_ptr<MW::KitPathReader> reader(processor->CreatePathReader());
    Shared::IToolPath* pPath = file->GetPath();
    ASSERT_TRUE(reader->LoadPath(pPath));

    ASSERT_EQ(pPath->GetProfiles().size(), 3u);
    EXPECT_EQ(pPath->GetProfile(1)->GetSpeed(), 1000.0);
    EXPECT_EQ(pPath->GetProfile(2)->GetSpeed(), 1500.0);
    ASSERT_EQ(pPath->GetMetaData().size(), 2u);
    EXPECT_EQ(pPath->GetMetaData()[1]->GetTypeStrings(), Shared::TypeStrings{"support"});
    ASSERT_EQ(pPath->GetNumberLayers(), 33u);
    // z 0.3 meets the part's lowest corners, which count as above the
    // plane: the support only; z 0.33 cuts both, z 0.36 the part only.
    const auto kinds = [&](std::size_t n) {
        // Lists, for each sequence of layer n, its profile's index in the path and whether its
        // metadata marks it as support.
        std::vector<std::pair<std::uint64_t, bool>> found;
        for (auto* pSequence : pPath->GetLayers()[n]->GetSequences()) {
            std::uint64_t nProfile = 0;
            pPath->GetProfileIndex(pSequence->GetProfile(), nProfile);
            found.emplace_back(nProfile, pSequence->IsOfType(pPath, "support"));
        }
        return found;
    };
    using Kinds = std::vector<std::pair<std::uint64_t, bool>>;
    // Layers 9, 10 and 11 lie at z 0.30, 0.33 and 0.36. Where both meshes are cut, the sequences
    // follow the order in which the meshes were added.
    EXPECT_EQ(kinds(9), (Kinds{{2, true}}));
    EXPECT_EQ(kinds(10), (Kinds{{1, false}, {2, true}}));
    EXPECT_EQ(kinds(11), (Kinds{{1, false}}));
}

TEST(KitPathReader, AVertexOnThePlaneCountsAsAboveIt)
{
    // At z 0.03 the lower triangle reaches the plane with two corners: cut
    // along that edge; the upper one only touches it from above: not cut.
    const Model::Triangles triangles = {
        {{Point3(0, 0, 0), Point3(1, 0, 0.03), Point3(0, 1, 0.03)}},
        {{Point3(5, 5, 0.03), Point3(6, 5, 0.05), Point3(5, 6, 0.05)}},
    };
    Sliced sliced({Soup(triangles, "edge")});
    // The highest corner is at 0.05, so the plane at 0.03 is the only one; the next would be at
    // 0.06.
    ASSERT_EQ(sliced.Path()->GetNumberLayers(), 1u);
    Shared::IToolPathSequence& sequence = *sliced.Loaded(0).GetSequences().at(0);
    ASSERT_EQ(sequence.GetNumberVectors(), 1u);
    // The corner at z 0 is below the plane and the other two count as above, so both edges leaving
    // it are cut at their upper ends. The vector therefore runs exactly between those two corners.
    EXPECT_EQ(*sequence.GetPoint(0), Point3(1, 0, 0.03));
    EXPECT_EQ(*sequence.GetPoint(1), Point3(0, 1, 0.03));
}

TEST(KitPathReader, LoadsOnlySequencesWithoutPointsAndIgnoresForeignSequences)
{
    Sliced sliced({Box(Point3(0, 0, 0), Point3(1, 1, 0.1), "flat")});
    Shared::IToolPathLayer& layer = sliced.Loaded(1);
    const std::uint64_t nPoints = layer.GetSequences()[0]->GetNumber3DPoints();
    // Eight vectors with two points each.
    EXPECT_EQ(nPoints, 16u);
    // Loading the layer again must neither append to the points nor repeat them.
    sliced.reader->Load3DPoints(&layer);
    EXPECT_EQ(layer.GetSequences()[0]->GetNumber3DPoints(), nPoints);
    // A sequence naming a mesh the kit does not have is left alone.
    std::unique_ptr<Shared::IToolPathLayer> foreign(Shared::CreateToolPathLayer());
    foreign->SetIndex(1);
    Shared::IToolPathSequence* pSequence = Shared::CreateToolPathSequence();
    pSequence->SetData(0, 0, 7, 4);
    foreign->SetSequences({pSequence});
    sliced.reader->Load3DPoints(foreign.get());
    // A null layer is ignored.
    sliced.reader->Load3DPoints(nullptr);
    EXPECT_EQ(pSequence->GetNumber3DPoints(), 0u);
}

TEST(KitPathReader, NoMeshesGiveNoLayersAndABuildTallerThanThreeMetresIsRefused)
{
    Sliced empty({});
    EXPECT_EQ(empty.Path()->GetNumberLayers(), 0u);
    // The profiles are added even when there is nothing to slice.
    EXPECT_EQ(empty.Path()->GetProfiles().size(), 2u);

    auto processor = NewProcessor("unused.bin");
    // The limit is checked against the top of the build: 3001 mm would mean about 100,000 layers.
    Add(*processor, Box(Point3(0, 0, 0), Point3(1, 1, 3001), "tower"));
    std::unique_ptr<MW::KitPathReader> reader(processor->CreatePathReader());
    std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateMaterialisePath3MF());
    ExpectPlatformError([&] { reader->LoadPath(file->GetPath()); }, 4300113, "Build of 3001 mm is too tall to slice");
    // A null path is answered with false before the height is looked at, since the same tall mesh
    // is still loaded and would raise.
    EXPECT_FALSE(reader->LoadPath(nullptr));
}

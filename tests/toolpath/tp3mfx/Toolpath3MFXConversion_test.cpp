// Toolpaths of the other families written as toolpath-extension packages
// read back with the same layers, profiles and points, to the device unit.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "TestSupport.h"
#include "wza/WzaFixtures.h"

using namespace TVX::Mfg::AM::Shared;
using WzaFixtures::Block;
using WzaFixtures::Layer;
using WzaFixtures::Points;
using WzaFixtures::Profile;

namespace {

/// Every point of every layer, with the layer's height and each sequence's
/// layout and profile values, loaded for the comparison.
struct Snapshot {
    // Holds plain copies, points included, so the values can be compared after their layers are
    // unloaded or their file object is gone.
    struct Sequence {
        bool bVectorMode;
        double speed, power, diameter;
        std::vector<TVX::Math::Point3> points;
    };
    struct LayerSnapshot {
        double z;
        std::vector<Sequence> sequences;
    };
    std::vector<LayerSnapshot> layers;

    // Walks the layers in path order and loads what is missing, so it works on a file read with or
    // without its layers. It leaves those layers loaded.
    explicit Snapshot(IToolpathFile& file)
    {
        IToolPath& path = *file.GetPath();
        for (auto* pLayer : path.GetLayers()) {
            // Loading takes two steps: the path first builds the sequences without points, then
            // the file fills in their coordinates. The second step runs only where points are
            // still missing.
            if (pLayer->GetSequences().empty()) path.Load3DPoints(pLayer);
            if (!pLayer->IsLoaded3DPoints()) file.Load3DPoints(pLayer);
            LayerSnapshot layer{pLayer->GetZ(), {}};
            for (auto* pSequence : pLayer->GetSequences()) {
                IToolPathProfile* pProfile = pSequence->GetProfile();
                Sequence sequence{pSequence->IsVectorMode(), pProfile->GetSpeed(), pProfile->GetLaserPower(),
                                  pProfile->GetDiameter(), {}};
                // GetPoint is dereferenced, so the points must be loaded by now.
                for (std::uint64_t n = 0; n < pSequence->GetNumber3DPoints(); ++n) {
                    sequence.points.push_back(*pSequence->GetPoint(n));
                }
                layer.sequences.push_back(sequence);
            }
            layers.push_back(layer);
        }
    }
};

// Compares layer heights and the points' x and y within the tolerance, but profile values exactly,
// since those must not be rounded to the coordinate grid.
void ExpectSame(const Snapshot& read, const Snapshot& expected, double tolerance)
{
    // The ASSERT checks on sizes return from this function on a mismatch, which keeps the indexing
    // of both snapshots below within range.
    ASSERT_EQ(read.layers.size(), expected.layers.size());
    for (std::size_t n = 0; n < read.layers.size(); ++n) {
        const auto& a = read.layers[n];
        const auto& b = expected.layers[n];
        EXPECT_NEAR(a.z, b.z, tolerance) << "layer " << n + 1;
        ASSERT_EQ(a.sequences.size(), b.sequences.size()) << "layer " << n + 1;
        for (std::size_t k = 0; k < a.sequences.size(); ++k) {
            const auto& s = a.sequences[k];
            const auto& t = b.sequences[k];
            EXPECT_EQ(s.bVectorMode, t.bVectorMode);
            EXPECT_DOUBLE_EQ(s.speed, t.speed);
            EXPECT_DOUBLE_EQ(s.power, t.power);
            EXPECT_DOUBLE_EQ(s.diameter, t.diameter);
            // The count is checked before the coordinates, so a lost or doubled closing point, as
            // in the closed triangle of the third layer, is reported as such and not as a shifted
            // point.
            ASSERT_EQ(s.points.size(), t.points.size()) << "layer " << n + 1 << " sequence " << k;
            for (std::size_t p = 0; p < s.points.size(); ++p) {
                EXPECT_NEAR(s.points[p].x, t.points[p].x, tolerance);
                EXPECT_NEAR(s.points[p].y, t.points[p].y, tolerance);
            }
        }
    }
}

TEST(Toolpath3MFXConversion, AWzaJobKeepsItsLayersProfilesAndPoints)
{
    TestSupport::ScratchDirectory directory;
    WzaFixtures::Job job;
    job.layers = {
        Layer(Block(Profile(700.0f, 150.0f, 0.1f) + Points('H', {{1.0f, 2.0f}, {3.0f, 2.0f}, {1.0f, 2.1f}, {3.0f, 2.1f}}))),
        Layer(Block(Profile(900.0f, 210.0f, 0.08f) + Points('M', {{-4.25f, 0.5f}, {4.125f, 0.5f}, {4.125f, 9.0f}}))),
        Layer(Block(Profile(700.0f, 150.0f, 0.1f) + Points('M', {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 0.0f}}))),
    };
    const std::string wzaPath = directory.File("job.wza");
    TestSupport::WriteFile(wzaPath, job.Build());
    std::unique_ptr<IToolpathFile> wza(CreateTrumpfWzaFile());
    // Reads without loading the layers; the Snapshot below then loads them one by one.
    wza->ReadFile(wzaPath, false);
    const Snapshot original(*wza);

    const std::string packagePath = directory.File("job.build.3mf");
    // A coordinate such as 2.1f is about 0.0000001 below 2.1 and is written as 2100 units of
    // 0.001, so it comes back as 2.1, well within the tolerance.
    WriteToolpath3MFX(*wza, packagePath);
    std::unique_ptr<IToolpathFile> package(CreateToolpath3MFXFile());
    package->ReadFile(packagePath, true);
    // Single-precision coordinates meet the micrometre grid within half a unit.
    ExpectSame(Snapshot(*package), original, 0.0005 + 1e-9);
}

} // namespace

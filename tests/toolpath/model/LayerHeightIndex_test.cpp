/*
 * Checks the toolpath's lookup of a layer by height against ScanLayerPositionAtZ, which serves as
 * the reference. Layer specs become a real ToolPath, which is then probed at heights where
 * rounding or a tolerance edge could make the two disagree. Further tests change layers after a
 * lookup, through the layer itself and through the list the path hands out, and expect answers
 * that follow the change. The merge test works out positions with the scan beforehand and compares
 * layer pointers afterwards.
 */
#include "toolpath/model/LayerHeightIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "toolpath/model/ToolPath.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LayerSpec {
    double z;
    double thickness;
};

/// A toolpath of its own holding one empty layer per spec, in spec order.
void FillLayers(ToolPath& path, const std::vector<LayerSpec>& specs)
{
    LayerList layers;
    for (const auto& spec : specs) {
        IToolPathLayer* pLayer = CreateToolPathLayer();
        pLayer->SetZ(spec.z);
        pLayer->SetThickness(spec.thickness);
        layers.push_back(pLayer);
    }
    path.SetLayers(layers);
}

/// Heights worth asking about: each layer's own, the edges of its tolerance
/// and the doubles just beside them, between neighbours, and a few odd ones.
std::vector<double> Probes(const std::vector<LayerSpec>& specs)
{
    // NaN compares false with every number, and the two zeros compare equal although their bits
    // differ. The lookup must treat both as the scan does.
    std::vector<double> probes{0.0, -0.0, kNaN, kInf, -kInf, -1.0, 1e9};
    for (const auto& spec : specs) {
        // A layer at 0.3 with thickness 0.03 has a tolerance of 0.003 and reaches from about 0.297
        // to 0.303. Stepping one double to either side shows whether both searches count the edge
        // alike.
        const double tolerance = spec.thickness / 10.0;
        for (const double edge : {spec.z, spec.z - tolerance, spec.z + tolerance}) {
            probes.push_back(edge);
            probes.push_back(std::nextafter(edge, kInf));
            probes.push_back(std::nextafter(edge, -kInf));
        }
        probes.push_back(spec.z + spec.thickness / 2.0);
    }
    return probes;
}

void ExpectSameAsScan(const std::vector<LayerSpec>& specs)
{
    ToolPath path(nullptr);
    FillLayers(path, specs);
    const LayerList& layers = path.GetLayers();
    for (const double z : Probes(specs)) {
        const auto expected = ScanLayerPositionAtZ(layers, z);
        // The first difference ends this spec list. No match is an empty optional here and a null
        // layer in the next check.
        ASSERT_EQ(path.FindLayerPositionAtZ(z), expected) << "z = " << z;
        EXPECT_EQ(path.GetLayerAtZ(z), expected ? layers[*expected] : nullptr);
    }
}

std::vector<LayerSpec> Build(std::size_t count, double thickness)
{
    std::vector<LayerSpec> specs;
    // The first layer sits one thickness up, not at zero: Build(100, 0.03) runs from 0.03 to 3.0.
    for (std::size_t k = 0; k < count; ++k) specs.push_back({thickness * static_cast<double>(k + 1), thickness});
    return specs;
}

} // namespace

TEST(LayerHeightIndex, AnswersAsTheScanOnOrderedShuffledAndOddLayers)
{
    // The fixed seed makes a failing case repeat with the same standard library.
    std::mt19937 random(20261231);
    std::vector<std::vector<LayerSpec>> cases;
    cases.push_back(Build(200, 0.03));
    auto shuffled = Build(300, 0.05);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    cases.push_back(shuffled);
    // Equal heights, tolerances that overlap their neighbours', zero and
    // negative thicknesses, heights and thicknesses that are not numbers or
    // are infinite, among ordinary layers.
    std::vector<LayerSpec> odd = Build(40, 0.03);
    // The layer at 0.3 with thickness 5.0 has a tolerance of 0.5 and covers about -0.2 to 0.8,
    // across many neighbours. Which of them answers must then follow the scan.
    odd.insert(odd.end(), {{0.3, 0.03}, {0.3, 0.03}, {0.3, 5.0}, {0.31, 0.2}, {0.6, 0.0}, {0.6, 0.0},
                           {0.9, -0.03}, {kNaN, 0.03}, {0.5, kNaN}, {kInf, 0.03}, {-kInf, kInf},
                           {1e300, 1e300}, {-0.0, 0.0}, {5e-324, 0.0}});
    std::shuffle(odd.begin(), odd.end(), random);
    cases.push_back(odd);
    std::vector<LayerSpec> wide = Build(60, 0.03);
    // An infinite thickness gives an infinite tolerance, so this layer in the middle reaches over
    // the whole stack.
    wide.insert(wide.begin() + 30, {0.9, kInf});
    cases.push_back(wide);
    std::uniform_real_distribution<double> height(0.0, 3.0);
    std::uniform_real_distribution<double> thickness(0.0, 0.5);
    std::vector<LayerSpec> random300;
    for (int k = 0; k < 300; ++k) random300.push_back({height(random), thickness(random)});
    cases.push_back(random300);

    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        ExpectSameAsScan(cases[c]);
    }
}

TEST(LayerHeightIndex, SeesLayersChangedAfterALookup)
{
    ToolPath path(nullptr);
    FillLayers(path, Build(100, 0.03));
    IToolPathLayer* pLast = path.GetLayer(99);
    EXPECT_EQ(path.GetLayerAtZ(3.0), pLast);

    // The height changes through the layer alone, with no call on the path, after a lookup has
    // already been answered.
    pLast->SetZ(7.0);
    EXPECT_EQ(path.GetLayerAtZ(3.0), nullptr);
    EXPECT_EQ(path.GetLayerAtZ(7.0), pLast);
    // The tolerance grows to 10, so layer 0 at 0.03 now reaches 7.0. It wins over the last layer,
    // which lies exactly there, because it comes first in the list.
    path.GetLayer(0)->SetThickness(100.0);
    EXPECT_EQ(path.GetLayerAtZ(7.0), path.GetLayer(0));
    path.GetLayer(0)->SetThickness(0.03);

    // The list handed out is checked again at the next lookup.
    LayerList& layers = path.GetLayers();
    // Layer 50 was built at 51 times 0.03, which is 1.53. After the swap it stands at position 0
    // and the layer at 0.03 stands at position 50.
    std::swap(layers[0], layers[50]);
    EXPECT_EQ(path.GetLayerAtZ(1.53), path.GetLayers()[0]);
    EXPECT_EQ(path.GetLayerAtZ(0.03), path.GetLayers()[50]);
    IToolPathLayer* pAdded = CreateToolPathLayer();
    pAdded->SetZ(-4.0);
    pAdded->SetThickness(0.03);
    path.GetLayers().push_back(pAdded);
    EXPECT_EQ(path.GetLayerAtZ(-4.0), pAdded);
}

TEST(LayerHeightIndex, MergeMovesLayersOntoTheLayersTheScanFinds)
{
    // Incoming heights hit shuffled receiving layers, some of them twice.
    std::mt19937 random(7);
    auto specs = Build(500, 0.03);
    std::shuffle(specs.begin(), specs.end(), random);
    specs.push_back({0.3, 0.03});
    ToolPath receiving(nullptr);
    FillLayers(receiving, specs);
    // A copy of the list as it stood, because the merge puts other layers into these positions.
    const LayerList before = receiving.GetLayers();

    ToolPath incoming(nullptr);
    std::vector<LayerSpec> incomingSpecs;
    // The offset of 0.001 stays within the receiving tolerance of 0.003. So k = 3 gives 0.091 and
    // finds the layer at 0.09, while k = 0 gives 0.001 and k = 501 gives 15.031. Those two find
    // nothing, as the stack runs from 0.03 to 15.0.
    for (int k = 0; k < 700; k += 3) incomingSpecs.push_back({0.03 * k + 0.001, 0.01});
    FillLayers(incoming, incomingSpecs);
    std::vector<std::optional<std::size_t>> expected;
    for (auto* pLayer : incoming.GetLayers()) {
        pLayer->SetSequences({CreateToolPathSequence()});
        expected.push_back(ScanLayerPositionAtZ(before, pLayer->GetZ()));
    }
    // Copied too, since the merge is handed the incoming path's own list.
    const LayerList incomingLayers = incoming.GetLayers();
    receiving.MergeLayers(incoming.GetLayers());

    for (std::size_t k = 0; k < incomingLayers.size(); ++k) {
        if (!expected[k]) continue;
        // The pointers are compared, so the incoming layer itself has to stand there and not a
        // copy of it.
        EXPECT_EQ(receiving.GetLayers()[*expected[k]], incomingLayers[k]) << "incoming layer " << k;
    }
}

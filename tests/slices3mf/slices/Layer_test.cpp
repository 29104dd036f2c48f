/*
 * Checks how a map from height to polylines becomes a vector of layers. The map's raw pointers
 * pass to the layers, which free the polylines when they are destroyed, so the test compares the
 * platform's live count before and after. The empty map is run with contract reports switched on.
 */
#include "Mfg_AM_Shared_Layer.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <cmath>

#include <gtest/gtest.h>

#include "quorv/Memory.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ReportTexts;

S::IPolyline* NewSquare(double side)
{
    S::Point3Vector points = Square(0, 0, side);
    return S::CreatePolyline(points, true);
}

TEST(CreateLayers, OneLayerPerHeightAscendingOwningItsPolylines)
{
    const auto live = TVX::Memory::CppMemory::LiveCount();
    const double h = 0.1;
    {
        S::HeightPolylineMap map;
        map[0.3] = {NewSquare(3)};
        map[h] = {NewSquare(1), NewSquare(2)};
        // The next double above 0.1 is a key of its own: heights are not merged by tolerance, and
        // a height without polylines still gets a layer.
        map[std::nextafter(h, 1.0)] = {};
        S::LayerVector layers = S::CreateLayers(map);
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_EQ(layers[0]->GetHeight(), h);
        EXPECT_EQ(layers[1]->GetHeight(), std::nextafter(h, 1.0));
        EXPECT_EQ(layers[2]->GetHeight(), 0.3);
        EXPECT_EQ(layers[0]->GetPolylines(), map[h]);
        EXPECT_TRUE(layers[1]->GetPolylines().empty());

        S::PolylineVector copy = layers[0]->GetPolylines();
        copy.clear();
        EXPECT_EQ(layers[0]->GetPolylines().size(), 2u);
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
}

TEST(CreateLayers, EmptyMapGivesNoLayersWithBothReports)
{
    CheckingLevel checking(1);
    EXPECT_TRUE(S::CreateLayers({}).empty());
    // At level 1 a broken contract is only recorded: the call goes on and breaks the postcondition
    // too.
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"Precondition violation(!mapHeightToPolylines.empty()): ",
                                                       "Postcondition violation(!layers.empty()): "}));
}

} // namespace

/*
 * Checks the geometry that goes with a toolpath and the assignment of toolpath sequences to the
 * build items of that geometry. Objects are meshes or groups of components, items place them by
 * transform, and the placed extents become footprints in the xy plane. SegmentItems takes such
 * footprints and answers, for each sequence, with the index of the one item that holds it or with
 * the index of an extra box. Assign also gathers the extent of the points, so Box is asked for
 * after it.
 */
#include "toolpath/tp3mfx/PackageObjects.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorv/Error.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/tp3mfx/SegmentItems.h"

using namespace TVX::Mfg::AM::Shared;
using namespace TVX::Mfg::AM::Shared::Tp3mfx;

namespace {

TEST(PackageObjects, ReadsTransformsWithPointsAsRowsAndComposesThem)
{
    // The text lists the matrix for row vectors, with the move as its last three numbers. The
    // stored form is three rows of four for column vectors, so parsing transposes: the move 10 20
    // 30 lands at indices 3, 7 and 11. Spaces and tabs both separate numbers, and may also stand
    // at the ends.
    Transform moved{};
    ASSERT_TRUE(ParseTransform(" 0 1 0\t-1 0 0 0 0 1 10 20 30 ", moved));
    // (1, 0, 0) turns to (0, 1, 0), then moves by (10, 20, 30).
    EXPECT_EQ(moved, (Transform{0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30}));
    // With the turn (x, y) to (-y, x), the inner move (10, 20, 30) becomes (-20, 10, 30); adding
    // the outer move gives (-10, 30, 60).
    const Transform twice = Compose(moved, moved);
    // Turned twice: (1, 0, 0) to (-1, 0, 0); the inner move turned, then the outer.
    EXPECT_EQ(twice, (Transform{-1, 0, 0, -10, 0, -1, 0, 30, 0, 0, 1, 60}));
    Transform untouched = kIdentity;
    // Eleven numbers, thirteen numbers, a letter, a NaN and an empty text must each be refused, so
    // a transform has exactly twelve finite numbers.
    for (const char* wrong : {"1 0 0 0 1 0 0 0 1 0 0", "1 0 0 0 1 0 0 0 1 0 0 0 0", "1 0 0 0 1 0 0 0 1 0 0 x",
                              "1 0 0 0 1 0 0 0 1 0 0 NaN", ""}) {
        EXPECT_FALSE(ParseTransform(wrong, untouched)) << wrong;
    }
}

TEST(PackageObjects, WritesABoxThatIsClosedAndFacesOutward)
{
    const PackageObject box = BoxObject({1, 2, 3}, {4, 6, 8});
    // Both arrays are flat: 8 corners of 3 coordinates make 24, and 6 faces of 2 triangles with 3
    // indices make 36.
    ASSERT_EQ(box.vertices.size(), 24u);
    ASSERT_EQ(box.triangles.size(), 36u);
    // Every edge is used once in each direction: the mesh is closed and
    // its triangles agree in orientation.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    // Sums the signed volumes of the tetrahedra each triangle forms with the origin. For a closed
    // mesh the sum does not depend on where the origin lies, and it turns negative when the
    // triangles face inward.
    double volume = 0.0;
    for (std::size_t n = 0; n < box.triangles.size(); n += 3) {
        const std::uint32_t a = box.triangles[n], b = box.triangles[n + 1], c = box.triangles[n + 2];
        ++edges[{a, b}];
        ++edges[{b, c}];
        ++edges[{c, a}];
        const double* p = &box.vertices[3 * a];
        const double* q = &box.vertices[3 * b];
        const double* r = &box.vertices[3 * c];
        volume += (p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) +
                   p[2] * (q[0] * r[1] - q[1] * r[0])) / 6.0;
    }
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    // Outward-facing triangles enclose a positive volume.
    EXPECT_NEAR(volume, 3.0 * 4.0 * 5.0, 1e-9);
}

TEST(PackageObjects, KeepsEachItemsUuidOnceAndGivesNewOnesToTheRest)
{
    // One object is enough, since every item places object 0. The first two ids are the same id in
    // different spelling, so the second counts as a duplicate and has to get a new one, as do the
    // empty and the malformed text.
    PackageObjects objects;
    objects.objects.resize(1);
    for (const char* uuid : {"{6E3598DF-3B79-4178-B99C-D0442CC0ED17}", "6e3598df-3b79-4178-b99c-d0442cc0ed17", "",
                             "not-a-uuid", "1b8ba156-1510-445b-98d7-16439f068055"}) {
        objects.items.push_back({0, kIdentity, uuid, ""});
    }
    const std::vector<std::string> uuids = ItemUuids(objects);
    // Five items yield six ids: the list holds one more than there are items, and that one must
    // differ from the others too.
    ASSERT_EQ(uuids.size(), 6u);
    EXPECT_EQ(uuids[0], "6e3598df-3b79-4178-b99c-d0442cc0ed17");
    EXPECT_EQ(uuids[4], "1b8ba156-1510-445b-98d7-16439f068055");
    EXPECT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), 6u);
    // An id that PlainUuid leaves unchanged is already in plain form, without braces and in lower
    // case, as the first item shows.
    for (const auto& uuid : uuids) EXPECT_EQ(PlainUuid(uuid), uuid);
}

PackageObjects Cube()
{
    // The smallest set that passes Check: one unit box and one item placing it untransformed. Each
    // refusal case spoils a single thing in it.
    PackageObjects objects;
    objects.objects.push_back(BoxObject({0, 0, 0}, {1, 1, 1}));
    objects.items.push_back({0, kIdentity, "", ""});
    return objects;
}

TEST(PackageObjects, RefusesGeometryThatDoesNotHoldTogether)
{
    // Each entry pairs a part of the expected message with the change that provokes it. A
    // component may name only an earlier object, so object 0 naming itself fails, which also rules
    // out cycles. The box has vertices 0 to 7, making 8 the first index out of range. Messages
    // count items from 1, so items[0] is reported as build item 1.
    const std::vector<std::pair<std::string, std::function<void(PackageObjects&)>>> cases = {
        {"has a component of no object before it", [](PackageObjects& o) { o.objects[0].components.push_back({0, kIdentity, ""}); }},
        {"has a triangle naming a vertex it does not hold", [](PackageObjects& o) { o.objects[0].triangles[5] = 8; }},
        {"has a vertex that is no finite number", [](PackageObjects& o) { o.objects[0].vertices[4] = std::numeric_limits<double>::infinity(); }},
        {"is neither a mesh", [](PackageObjects& o) { o.objects[0].triangles.clear(); }},
        {"build item 1 places no object", [](PackageObjects& o) { o.items[0].nObject = 1; }},
        {"build item 1 has a transform that is no finite number", [](PackageObjects& o) { o.items[0].transform[3] = std::numeric_limits<double>::quiet_NaN(); }},
    };
    EXPECT_NO_THROW(Cube().Check("out.build.3mf"));
    for (const auto& [message, spoil] : cases) {
        // A fresh copy for each case keeps one spoiled value from reaching the next.
        PackageObjects objects = Cube();
        spoil(objects);
        try {
            objects.Check("out.build.3mf");
            ADD_FAILURE() << message;
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), 4300113);
            EXPECT_NE(e.GetMessage().find("Cannot write out.build.3mf: "), std::string::npos) << e.GetMessage();
            EXPECT_NE(e.GetMessage().find(message), std::string::npos) << e.GetMessage();
        }
    }
}

TEST(PackageObjects, PlacesFootprintsThroughComponentsAndItems)
{
    PackageObjects objects;
    objects.objects.push_back(BoxObject({0, 0, 0}, {1, 2, 1}));
    PackageObject group;
    group.components.push_back({0, Transform{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}, ""});
    objects.objects.push_back(group);
    // Turned a quarter about z: (x, y) to (-y, x), then moved by (0, 5).
    objects.items.push_back({1, Transform{0, -1, 0, 0, 1, 0, 0, 5, 0, 0, 1, 0}, "", ""});
    // There is one footprint per item, not per object. The box covers x 0 to 1 and y 0 to 2; the
    // component moves x to 10 to 11; the item's turn then gives x from -2 to 0 and y from 10 to
    // 11, and its move raises y to 15 to 16.
    const std::vector<Footprint> footprints = objects.Footprints();
    ASSERT_EQ(footprints.size(), 1u);
    EXPECT_DOUBLE_EQ(footprints[0].xMin, -2.0);
    EXPECT_DOUBLE_EQ(footprints[0].xMax, 0.0);
    EXPECT_DOUBLE_EQ(footprints[0].yMin, 15.0);
    EXPECT_DOUBLE_EQ(footprints[0].yMax, 16.0);
}

// ---------------------------------------------------------------------------
// Which item a segment names.

Footprint Square(double x0, double y0, double x1, double y1)
{
    // Add widens the extent to take in a point, so two opposite corners fix the whole rectangle.
    Footprint footprint;
    footprint.Add(x0, y0);
    footprint.Add(x1, y1);
    return footprint;
}

std::unique_ptr<IToolPathSequence> Line(const std::vector<double>& xy)
{
    // Takes the numbers in x, y pairs at a fixed height of 0.1. An empty list leaves the sequence
    // without points, which the assignment has to cope with.
    auto pSequence = std::make_unique<ToolPathSequence>();
    PointVector points;
    for (std::size_t n = 0; n + 1 < xy.size(); n += 2) points.emplace_back(xy[n], xy[n + 1], 0.1);
    if (!points.empty()) pSequence->Set3DPoints(points, true);
    return pSequence;
}

TEST(SegmentItems, NamesTheOneItemWhoseFootprintHoldsTheSequenceElseTheBox)
{
    // Item 0 from 0 to 10, item 1 from 8 to 20 (overlapping), item 2 far off.
    const std::vector<Footprint> footprints = {Square(0, 0, 10, 10), Square(8, 0, 20, 10), Square(100, 100, 110, 110)};
    struct Case {
        const char* what;
        std::vector<double> xy;
        std::size_t item;
    };
    // Item 3 stands for the box, one past the last footprint. It is the answer when no footprint
    // or more than one holds the whole sequence. With the margin of 0.001, item 2 reaches to
    // 110.001 in x, so 110.0005 is still inside and 110.002 is not.
    const std::vector<Case> cases = {
        {"within item 0 alone", {1, 1, 7, 9}, 0},
        {"within item 1 alone", {11, 1, 19, 9}, 1},
        {"within both", {8.5, 1, 9.5, 2}, 3},
        {"across item 0 and beyond", {1, 1, 15, 1}, 3},
        {"within none", {50, 50, 60, 60}, 3},
        {"beyond item 2 by less than the margin", {100, 100, 110.0005, 110}, 2},
        {"beyond item 2 by more than the margin", {100, 100, 110.002, 110}, 3},
        {"without points", {}, 3},
    };
    SegmentItems items(footprints, 0.001);
    // The list passed to Assign holds plain pointers, so the sequences are kept alive here until
    // the checks are done.
    std::vector<std::unique_ptr<IToolPathSequence>> owned;
    SequenceList sequences;
    for (const auto& c : cases) {
        owned.push_back(Line(c.xy));
        sequences.push_back(owned.back().get());
    }
    EXPECT_EQ(items.BoxItem(), 3u);
    const std::vector<std::size_t> assigned = items.Assign(sequences);
    ASSERT_EQ(assigned.size(), cases.size());
    for (std::size_t n = 0; n < cases.size(); ++n) EXPECT_EQ(assigned[n], cases[n].item) << cases[n].what;
    // The box spans every point, whichever item it went to.
    const PackageObject box = items.Box(0.0, 0.5, 0.001);
    // The first vertex is the lowest corner and the eighth, at indices 21 to 23, the highest. The
    // x of 110.002 comes from the sequence just beyond item 2, while the heights are the ones
    // passed to Box.
    EXPECT_EQ(box.vertices[0], 1.0);
    EXPECT_EQ(box.vertices[1], 1.0);
    EXPECT_EQ(box.vertices[2], 0.0);
    EXPECT_EQ(box.vertices[21], 110.002);
    EXPECT_EQ(box.vertices[22], 110.0);
    EXPECT_EQ(box.vertices[23], 0.5);
}

TEST(SegmentItems, TellsItemsApartAmongManyAsEachFootprintAloneWould)
{
    // A 20 x 20 nest of 1 mm squares 2 mm apart, and a few large footprints
    // over parts of it, which make some sequences ambiguous.
    std::vector<Footprint> footprints;
    // Squares are numbered row by row, 20 * row + column, which gives 0 to 399; the two large
    // footprints after them are 400 and 401.
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 20; ++column) footprints.push_back(Square(2.0 * column, 2.0 * row, 2.0 * column + 1, 2.0 * row + 1));
    }
    footprints.push_back(Square(0, 0, 9, 9));
    footprints.push_back(Square(30, -5, 50, 50));
    SegmentItems items(footprints, 0.001);
    std::vector<std::unique_ptr<IToolPathSequence>> owned;
    SequenceList sequences;
    std::vector<std::size_t> expected;
    // The steps differ from the 2 mm pitch, so lines fall inside squares, across their edges and
    // in the gaps, and the range runs past the nest on all sides.
    for (double y = -1.0; y < 41.0; y += 0.7) {
        for (double x = -1.0; x < 41.0; x += 0.45) {
            owned.push_back(Line({x, y, x + 0.3, y + 0.2}));
            sequences.push_back(owned.back().get());
            Footprint line = Square(x, y, x + 0.3, y + 0.2);
            // Works out the expected item by trying every footprint. The holder is used only when
            // there is exactly one: the line starting near (0.35, 0.4) lies in square 0 and also
            // in footprint 400, so the box is expected.
            std::size_t holder = items.BoxItem(), nHolders = 0;
            for (std::size_t n = 0; n < footprints.size(); ++n) {
                if (footprints[n].Holds(line, 0.001)) holder = n, ++nHolders;
            }
            expected.push_back(nHolders == 1 ? holder : items.BoxItem());
        }
    }
    const std::vector<std::size_t> assigned = items.Assign(sequences);
    EXPECT_EQ(assigned, expected);
    // Some lines went to a square, some to a large footprint, some to the box.
    EXPECT_NE(std::count_if(assigned.begin(), assigned.end(), [](std::size_t n) { return n < 400; }), 0);
    EXPECT_NE(std::count(assigned.begin(), assigned.end(), 401u), 0);
    EXPECT_NE(std::count(assigned.begin(), assigned.end(), items.BoxItem()), 0);
}

TEST(SegmentItems, KeepsTheItemASequenceNamesAndTellsTheRestByFootprint)
{
    // The footprints are identical, so position alone can never decide between these two items.
    SegmentItems items({Square(0, 0, 10, 10), Square(0, 0, 10, 10)}, 0.001);
    items.NameItems({"a", "b"});
    std::vector<std::unique_ptr<IToolPathSequence>> owned;
    SequenceList sequences;
    for (int n = 0; n < 3; ++n) {
        owned.push_back(Line({1, 1, 2, 2}));
        sequences.push_back(owned.back().get());
    }
    const std::string b = "b", unknown = "c", none;
    // Runs parallel to the sequences, one name for each. "b" matches the second item and gives 1;
    // the unknown and the empty name fall back to the footprints, which are ambiguous here, and
    // give the box, 2.
    const std::vector<const std::string*> named = {&b, &unknown, &none};
    // Both footprints hold every line: only the one named is told.
    EXPECT_EQ(items.Assign(sequences, &named), (std::vector<std::size_t>{1, 2, 2}));
}

TEST(SegmentItems, GivesAToolpathWithoutPointsABoxOfOneDeviceUnitAtTheOrigin)
{
    SegmentItems items({}, 0.001);
    // The last argument is the least size of a side: with no points and equal heights, each side
    // still becomes 0.001, so the box keeps a volume.
    const PackageObject box = items.Box(0.0, 0.0, 0.001);
    EXPECT_EQ(box.vertices[0], 0.0);
    EXPECT_EQ(box.vertices[21], 0.001);
    EXPECT_EQ(box.vertices[22], 0.001);
    EXPECT_EQ(box.vertices[23], 0.001);
}

} // namespace

/*
 * Turns closed polylines into checked 2-D polygons and sorts them into a containment tree whose
 * depth decides the direction of each polyline. Data runs from Init through CheckAndCorrect into a
 * list ordered by falling box area, from there into the tree, and last into OrientContourTree. The
 * tree links are raw pointers into that list, so they are good only while NestAndOrientContours
 * runs. Box indexes merely narrow the candidates; Contains has the final word. The area and length
 * functions build a contour of their own and use no tree.
 */
#include "slices3mf/slices/ContourPolygon.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include <boost/numeric/conversion/cast.hpp>

#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FixPolyline"

namespace TVX::Mfg::AM::Shared {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

/// Margin by which an inner box must stay inside an outer one.
constexpr double kBoxMargin = 1e-10;
/// Up to this many children are searched one by one; more get a box index.
constexpr std::size_t kChildrenWithoutIndex = 16;

// Includes the repeated closing point. CheckAndCorrect compares the count before and after
// cleaning to learn whether points were removed.
std::size_t CountPoints(const ContourRing& polygon)
{
    std::size_t count = polygon.outer().size();
    for (const auto& inner : polygon.inners()) count += inner.size();
    return count;
}

/// The validity check scales coordinates to 64-bit integers: a polygon
/// whose extent reaches 1e7 keeps its own scale, and the check multiplies
/// coordinate differences in pairs. Up to this extent such products, and
/// sums of a few of them, stay well inside the integer range.
constexpr double kCheckableExtent = 1073741824.0;  // 2^30

/// Whether the integer check can run on polygon without overflowing: every
/// coordinate finite and the extent in x and y within kCheckableExtent.
bool IsCheckable(const ContourRing& polygon)
{
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    // The first point seeds the limits, because starting from zero would count the distance to the
    // origin: x from 5e9 to 5e9 + 10 has extent 10, not about 5e9.
    bool bFirst = true;
    auto widen = [&](const ContourPoint& p) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
        if (bFirst) {
            minX = maxX = p.x();
            minY = maxY = p.y();
            bFirst = false;
        }
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
        return true;
    };
    for (const auto& p : polygon.outer()) {
        if (!widen(p)) return false;
    }
    for (const auto& inner : polygon.inners()) {
        for (const auto& p : inner) {
            if (!widen(p)) return false;
        }
    }
    return maxX - minX <= kCheckableExtent && maxY - minY <= kCheckableExtent;
}

/// A polygon that the integer check cannot take (see IsCheckable), or whose
/// scaled coordinates leave the integer range, is not valid; the check is
/// never run on it.
bool CheckValidity(const ContourRing& polygon, bg::validity_failure_type& failure)
{
    if (!IsCheckable(polygon)) {
        failure = bg::failure_invalid_coordinate;
        return false;
    }
    try {
        return bg::is_valid(polygon, failure);
    } catch (const boost::numeric::bad_numeric_cast&) {
        failure = bg::failure_invalid_coordinate;
        return false;
    }
}

void RemoveSpikes(ContourRing& polygon)
{
    bg::remove_spikes(polygon.outer());
    for (auto& inner : polygon.inners()) bg::remove_spikes(inner);
}

/// Rewrites polyline from the exterior ring; every point takes z.
void UpdatePolylineFromPolygon(IPolyline* polyline, const ContourRing& polygon, double z)
{
    DBC_PRECONDITION(polyline != nullptr);
    if (polyline == nullptr) return;
    const std::size_t numPoints = CountPoints(polygon);
    DBC_ASSERT(numPoints > 1);
    Point3Vector points;
    points.reserve(polygon.outer().size());
    for (const auto& p : polygon.outer()) points.emplace_back(p.x(), p.y(), z);
    polyline->SetPoints(points);
}

/// Indexes of the entries whose box covers box, ascending.
template <class Index>
std::vector<std::size_t> CoveringEntries(const Index& index, const ContourBox& box)
{
    std::vector<std::size_t> found;
    for (auto it = index.qbegin(bgi::covers(box)); it != index.qend(); ++it) found.push_back(it->second);
    // The tree yields hits in no promised order. Sorted positions restore insertion order, on
    // which callers rely to pick the first child or the last root.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

ContourPolygon::ContourPolygon(IPolyline* polyline) : m_polyline(polyline), m_box(ContourPoint(0, 0), ContourPoint(0, 0))
{
    DBC_PRECONDITION(polyline != nullptr);
    if (m_polyline != nullptr) Init();
}

ContourPolygon::~ContourPolygon() = default;

void ContourPolygon::Init()
{
    DBC_PRECONDITION(m_polyline != nullptr && m_polyline->GetNumberOfPoints() > 0);
    const Point3Vector& vertices = m_polyline->GetPoints();
    auto& ring = m_polygon.outer();
    ring.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        DBC_ASSERT_AS(std::fabs(vertices[0].z - vertices[i].z) <= TOLERANCE_Z,
                      "EQ_is_equal( vertices[0].p3[2], vertices[i].p3[2], TOLERANCE_Z )", "All expected in same z-plane");
        ring.emplace_back(vertices[i].x, vertices[i].y);
    }
    // An open polyline stops here with m_isValid still true, so its length can be measured, but
    // without a box it takes no part in containment.
    if (!m_polyline->IsClosed()) return;
    m_isValid = CheckAndCorrect();
    if (m_isValid) {
        bg::envelope(m_polygon.outer(), m_box);
        m_bHasBox = true;
    }
}

bool ContourPolygon::CheckAndCorrect()
{
    bg::validity_failure_type& failure = m_failure;
    if (CheckValidity(m_polygon, failure)) return Accept();
    // Closure is handled before orientation because the recheck can report the next problem. A
    // counter-clockwise square whose last point narrowly misses the first fails as not closed, is
    // cleaned, then fails as wrongly oriented, is reversed and passes.
    if (failure == bg::failure_not_closed) {
        const std::size_t before = CountPoints(m_polygon);
        const double z = m_polyline->GetPoint(0)->z;
        RemoveSpikes(m_polygon);
        // If cleaning merely moved the closing point onto the first, the count is equal and the
        // polyline keeps its own points.
        if (CountPoints(m_polygon) != before) UpdatePolylineFromPolygon(m_polyline, m_polygon, z);
        if (CheckValidity(m_polygon, failure)) return Accept();
    }
    if (failure == bg::failure_wrong_orientation) {
        // Only the polygon is turned; the polyline keeps its order, and m_isClockwise records the
        // difference for OrientContourTree.
        bg::reverse(m_polygon);
        m_isClockwise = false;
        // Reversing mends only the orientation: a self-intersecting ring
        // reports its orientation first and must be seen again.
        if (CheckValidity(m_polygon, failure)) return Accept();
    }
    return false;
}

bool ContourPolygon::Accept()
{
    DBC_ASSERT(m_polyline->IsClosed());
    return true;
}

double ContourPolygon::GetBoxArea() const
{
    return (m_box.max_corner().y() - m_box.min_corner().y()) * (m_box.max_corner().x() - m_box.min_corner().x());
}

// Strict on all four sides, so contours that share a box side, or have equal boxes, never nest.
// With an outer box from 0 to 10 and an inner one from 0 to 5, the test 0 > 0 + 1e-10 fails.
bool ContourPolygon::IsBoxStrictlyInside(const ContourPolygon& inner) const
{
    const ContourPoint& innerMin = inner.m_box.min_corner();
    const ContourPoint& innerMax = inner.m_box.max_corner();
    const ContourPoint& outerMin = m_box.min_corner();
    const ContourPoint& outerMax = m_box.max_corner();
    return innerMin.x() > outerMin.x() + kBoxMargin && innerMin.y() > outerMin.y() + kBoxMargin &&
           outerMax.x() > innerMax.x() + kBoxMargin && outerMax.y() > innerMax.y() + kBoxMargin;
}

// The cheap box tests come first. After them one vertex speaks for the whole inner ring, which
// relies on the two contours not crossing.
bool ContourPolygon::Contains(const ContourPolygon* innerContour) const
{
    DBC_PRECONDITION(innerContour != nullptr);
    if (innerContour == nullptr || !m_bHasBox || !innerContour->m_bHasBox) return false;
    if (!IsBoxStrictlyInside(*innerContour)) return false;
    const ContourPoint& first = innerContour->m_polygon.outer().front();
    if (!bg::within(first, m_polygon.outer())) return false;
    for (const auto& hole : m_polygon.inners()) {
        if (bg::within(first, hole)) return false;
    }
    return true;
}

// m_isClockwise is left alone and goes on describing the order before this call, so a second call
// based on it would undo the first.
void ContourPolygon::ReversePolyline()
{
    m_polyline->Reverse();
}

void ContourPolygon::AddChild(ContourPolygon* child)
{
    m_children.push_back(child);
    // Entries carry the child's position in m_children, hence the push_back first. Adding the 17th
    // child builds the index over positions 0 to 16; the 18th is then inserted alone as position
    // 17.
    if (m_childIndex) {
        m_childIndex->insert(BoxEntry(child->m_box, m_children.size() - 1));
    } else if (m_children.size() > kChildrenWithoutIndex) {
        m_childIndex = std::make_unique<BoxIndex>();
        for (std::size_t n = 0; n < m_children.size(); ++n) m_childIndex->insert(BoxEntry(m_children[n]->m_box, n));
    }
}

// Both paths return the same child. A covering box is a weaker demand than the strict test in
// Contains, so the index drops no match, and the ascending positions keep the first one first.
ContourPolygon* ContourPolygon::FindChildContaining(const ContourPolygon* contour) const
{
    if (!m_childIndex) {
        for (ContourPolygon* child : m_children) {
            if (child->Contains(contour)) return child;
        }
        return nullptr;
    }
    for (std::size_t n : CoveringEntries(*m_childIndex, contour->m_box)) {
        if (m_children[n]->Contains(contour)) return m_children[n];
    }
    return nullptr;
}

ContourPolygonList BuildContourPolygons(PolylineVector& polylines, PolylineVector& rejected)
{
    ContourPolygonList ordered;
    ordered.reserve(polylines.size());
    for (IPolyline* polyline : polylines) {
        DBC_ASSERT_C(polyline->IsClosed(), "Polylines have to be closed now, logic cannot work on open polylines");
        auto contour = std::make_unique<ContourPolygon>(polyline);
        if (contour->IsValid()) {
            ordered.push_back(std::move(contour));
        } else {
            rejected.push_back(polyline);
        }
    }
    // A container's box is strictly larger than the box of anything it contains, so this order
    // places containers before their contents. Being stable, it makes ties repeatable.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->GetBoxArea() > b->GetBoxArea(); });
    // Passes the whole of rejected, including entries from before this call; those that do not
    // occur in polylines have no effect.
    RemovePolylines(rejected, polylines, false);
    return ordered;
}

namespace {

using RootEntry = std::pair<ContourBox, std::size_t>;
using RootIndex = bgi::rtree<RootEntry, bgi::quadratic<16>>;

/// The last root that contains contour, or null.
ContourPolygon* FindParentContour(const ContourPolygonVector& roots, const RootIndex& index,
                                  const ContourPolygon* contour)
{
    const std::vector<std::size_t> candidates = CoveringEntries(index, contour->GetBox());
    // Roots were added by falling box area, so searching backwards tries the smallest candidate
    // first: with covering roots 0 and 2, root 2 is tested before root 0.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (roots[*it]->Contains(contour)) return roots[*it];
    }
    return nullptr;
}

/// Walks down from node, which contains contour, to the deepest first
/// containing child and appends contour there.
void InsertIntoContourTree(ContourPolygon* node, ContourPolygon* contour)
{
    // The new contour always becomes a leaf. Contours arrive by falling box area, so none already
    // in the tree could belong inside it and need moving.
    for (ContourPolygon* child = node->FindChildContaining(contour); child != nullptr;
         child = node->FindChildContaining(contour)) {
        node = child;
    }
    node->AddChild(contour);
}

void OrientContourTree(const ContourPolygonVector& roots)
{
    std::vector<std::pair<ContourPolygon*, int>> pending;
    // Pushed in reverse so that the stack pops roots, and below them children, in insertion order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, 1);
    while (!pending.empty()) {
        // A copy, not a reference, because pop_back destroys the entry while both values are still
        // needed.
        const auto [contour, depth] = pending.back();
        pending.pop_back();
        const bool odd = depth % 2 == 1;
        // Odd depths must end counter-clockwise and even depths clockwise. A clockwise contour at
        // depth 1 gives true == true and is reversed; at depth 2 it gives false == true and stays.
        if (odd == contour->IsClockwise()) contour->ReversePolyline();
        const auto& children = contour->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
    }
}

} // namespace

void NestAndOrientContours(ContourPolygonVector& roots, PolylineVector& polylines, PolylineVector& rejected)
{
    roots.clear();
    // Owns every contour of this call. Sorting moves only the owning pointers, so the addresses
    // kept in roots and in the children lists stay valid until it goes out of scope.
    ContourPolygonList ordered = BuildContourPolygons(polylines, rejected);
    RootIndex index;
    for (const auto& owned : ordered) {
        ContourPolygon* contour = owned.get();
        if (ContourPolygon* parent = FindParentContour(roots, index, contour)) {
            InsertIntoContourTree(parent, contour);
        } else {
            roots.push_back(contour);
            index.insert(RootEntry(contour->GetBox(), roots.size() - 1));
        }
    }
    OrientContourTree(roots);
    // The contours are destroyed on return, and roots belongs to the caller, so it must not keep
    // their addresses.
    roots.clear();
}

void RemovePolylines(PolylineVector& list, PolylineVector& vector, bool release)
{
    // Counts instead of a plain set let repeats erase one occurrence each: list {A, A} turns
    // vector {A, B, A, A} into {B, A}. The lambda captures the map by reference, since the
    // algorithm may copy its predicate and the copies must share the counts.
    std::unordered_map<IPolyline*, std::size_t> toErase;
    for (IPolyline* polyline : list) ++toErase[polyline];
    auto kept = std::remove_if(vector.begin(), vector.end(), [&toErase](IPolyline* polyline) {
        auto found = toErase.find(polyline);
        if (found == toErase.end() || found->second == 0) return false;
        --found->second;
        return true;
    });
    vector.erase(kept, vector.end());
    if (release) {
        FreePolylines(list);
        list.clear();
    }
}

double ComputePolylineArea(IPolyline* pPolyline)
{
    DBC_PRECONDITION(pPolyline != nullptr);
    if (pPolyline == nullptr || !pPolyline->IsClosed()) return 0.0;
    const ContourPolygon contour(pPolyline);
    // For a valid contour the result is positive whichever way the polyline runs, because its
    // polygon has already been made clockwise.
    return bg::area(contour.GetPolygon());
}

double ComputePolylineLength(IPolyline* pPolyline)
{
    DBC_PRECONDITION(pPolyline != nullptr);
    // The count is tested here because Init requires at least one point. Open polylines are
    // welcome, unlike in ComputePolylineArea; a closed one is measured after any correction.
    if (pPolyline == nullptr || pPolyline->GetNumberOfPoints() == 0) return 0.0;
    const ContourPolygon contour(pPolyline);
    return bg::perimeter(contour.GetPolygon());
}

} // namespace TVX::Mfg::AM::Shared

#include "slices3mf/repair/PolylineFixing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <boost/numeric/conversion/cast.hpp>

#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FixPolyline"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

/// Margin by which an inner box must stay inside an outer one.
constexpr double kBoxMargin = 1e-10;
/// Up to this many children are searched one by one; more get a box index.
constexpr std::size_t kChildrenWithoutIndex = 16;

std::size_t CountPoints(const ContourRing& polygon)
{
    std::size_t count = polygon.outer().size();
    for (const auto& inner : polygon.inners()) count += inner.size();
    return count;
}

/// The robust checks scale coordinates to 64-bit integers; a polygon whose
/// coordinates lie beyond that range cannot be checked and is not valid.
bool CheckValidity(const ContourRing& polygon, bg::validity_failure_type& failure)
{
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
    if (!m_polyline->IsClosed()) return;
    m_isValid = CheckAndCorrect();
    if (m_isValid) {
        bg::envelope(m_polygon.outer(), m_box);
        m_bHasBox = true;
    }
}

bool ContourPolygon::CheckAndCorrect()
{
    bg::validity_failure_type failure = bg::no_failure;
    if (CheckValidity(m_polygon, failure)) return Accept();
    if (failure == bg::failure_not_closed) {
        const std::size_t before = CountPoints(m_polygon);
        const double z = m_polyline->GetPoint(0)->z;
        RemoveSpikes(m_polygon);
        if (CountPoints(m_polygon) != before) UpdatePolylineFromPolygon(m_polyline, m_polygon, z);
        if (CheckValidity(m_polygon, failure)) return Accept();
    }
    if (failure == bg::failure_wrong_orientation) {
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

bool ContourPolygon::IsBoxStrictlyInside(const ContourPolygon& inner) const
{
    const ContourPoint& innerMin = inner.m_box.min_corner();
    const ContourPoint& innerMax = inner.m_box.max_corner();
    const ContourPoint& outerMin = m_box.min_corner();
    const ContourPoint& outerMax = m_box.max_corner();
    return innerMin.x() > outerMin.x() + kBoxMargin && innerMin.y() > outerMin.y() + kBoxMargin &&
           outerMax.x() > innerMax.x() + kBoxMargin && outerMax.y() > innerMax.y() + kBoxMargin;
}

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

void ContourPolygon::ReversePolyline()
{
    m_polyline->Reverse();
}

void ContourPolygon::AddChild(ContourPolygon* child)
{
    m_children.push_back(child);
    if (m_childIndex) {
        m_childIndex->insert(BoxEntry(child->m_box, m_children.size() - 1));
    } else if (m_children.size() > kChildrenWithoutIndex) {
        m_childIndex = std::make_unique<BoxIndex>();
        for (std::size_t n = 0; n < m_children.size(); ++n) m_childIndex->insert(BoxEntry(m_children[n]->m_box, n));
    }
}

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
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->GetBoxArea() > b->GetBoxArea(); });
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
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (roots[*it]->Contains(contour)) return roots[*it];
    }
    return nullptr;
}

/// Walks down from node, which contains contour, to the deepest first
/// containing child and appends contour there.
void InsertIntoContourTree(ContourPolygon* node, ContourPolygon* contour)
{
    for (ContourPolygon* child = node->FindChildContaining(contour); child != nullptr;
         child = node->FindChildContaining(contour)) {
        node = child;
    }
    node->AddChild(contour);
}

void OrientContourTree(const ContourPolygonVector& roots)
{
    std::vector<std::pair<ContourPolygon*, int>> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, 1);
    while (!pending.empty()) {
        const auto [contour, depth] = pending.back();
        pending.pop_back();
        const bool odd = depth % 2 == 1;
        if (odd == contour->IsClockwise()) contour->ReversePolyline();
        const auto& children = contour->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
    }
}

} // namespace

void NestAndOrientContours(ContourPolygonVector& roots, PolylineVector& polylines, PolylineVector& rejected)
{
    roots.clear();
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
    roots.clear();
}

void RemovePolylines(PolylineVector& list, PolylineVector& vector, bool release)
{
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
    return bg::area(contour.GetPolygon());
}

double ComputePolylineLength(IPolyline* pPolyline)
{
    DBC_PRECONDITION(pPolyline != nullptr);
    if (pPolyline == nullptr || pPolyline->GetNumberOfPoints() == 0) return 0.0;
    const ContourPolygon contour(pPolyline);
    return bg::perimeter(contour.GetPolygon());
}

namespace {

struct Point2D {
    double x;
    double y;
};

Point2D GetPoint2D(const IPolyline* polyline, int index)
{
    DBC_PRECONDITION(polyline != nullptr && index >= 0 && index < polyline->GetNumberOfPoints());
    const TVX::Math::Point3* point = polyline->GetPoint(index);
    return {point->x, point->y};
}

Point2D GetStartPoint(const IPolyline* polyline)
{
    return GetPoint2D(polyline, 0);
}

Point2D GetEndPoint(const IPolyline* polyline)
{
    return GetPoint2D(polyline, polyline->GetNumberOfPoints() - 1);
}

/// Both comparisons inclusive; a coordinate that is not a number is equal
/// to nothing.
bool IsEqual(const Point2D& a, const Point2D& b)
{
    return std::fabs(a.x - b.x) <= JOINT_TOLERANCE && std::fabs(a.y - b.y) <= JOINT_TOLERANCE;
}

/// Index of a piece in the open list or of a joint in the joint list; kept
/// small so that the joining's tables stay in the processor's caches.
using Index = std::uint32_t;
constexpr Index kNone = std::numeric_limits<Index>::max();
/// Every end may make a joint, and kNone must stay free.
constexpr std::size_t kMostPieces = (std::numeric_limits<Index>::max() - 1) / 2;

/// A meeting point of piece ends. The pieces are open-list indexes.
struct PolylineJoint {
    Point2D point;      // the end of m_nPolyline1 that created the joint
    Index m_nPolyline1; // kNone once given up
    Index m_nPolyline2; // kNone until a second end attaches

    bool IsEmpty() const { return m_nPolyline1 == kNone && m_nPolyline2 == kNone; }
    bool IsPaired() const { return m_nPolyline1 != kNone && m_nPolyline2 != kNone; }
    /// The one piece still set on a half joint.
    Index GetRemainingPolyline() const
    {
        DBC_PRECONDITION_AS(IsEmpty() == false && IsPaired() == false,
                            "( m_polyline1 != nullptr && m_polyline2 == nullptr ) || ( m_polyline1 == nullptr && "
                            "m_polyline2 != nullptr )",
                            "");
        return m_nPolyline1 != kNone ? m_nPolyline1 : m_nPolyline2;
    }
    /// The partner of nPolyline on this joint, kNone when there is none.
    Index GetPartner(Index nPolyline) const
    {
        if (nPolyline == m_nPolyline1) return m_nPolyline2;
        if (nPolyline == m_nPolyline2) return m_nPolyline1;
        return kNone;
    }
};

/// The joints that still wait for a second end, by grid cell. Each cell
/// lists its joints, newest first; the cells are found through an
/// open-addressing table keyed by a hash of the cell. Cells whose hashes
/// collide share one list, which costs time only: every candidate's point
/// is compared.
class JointGrid {
public:
    explicit JointGrid(std::size_t expectedJoints);

    /// The earliest joint that accepts the end point of piece nPolyline: it
    /// has no second piece, its first piece is another one and its point
    /// equals point. kNone when none does.
    Index FindAccepting(const std::vector<PolylineJoint>& joints, Index nPolyline, const Point2D& point);
    /// Asks the processor to fetch the table slots that a search for point
    /// will read; only a hint.
    void Prefetch(const Point2D& point) const;
    /// Indexes joint nJoint (the last created) at its point, unless that
    /// point is not a number or too far out to be given a cell.
    void Add(const std::vector<PolylineJoint>& joints, Index nJoint);

private:
    struct Slot {
        std::uint64_t key = kUnused; // hash of the cell
        Index head = kNone;          // first joint of the cell
    };
    /// The key of a free slot; no cell is given it.
    static constexpr std::uint64_t kUnused = 0;

    /// Coordinates in millimetres; beyond this an end meets nothing.
    static constexpr double kLimit = 1e12;
    static constexpr double kCellSize = 10 * JOINT_TOLERANCE;
    /// Widens the search beyond the tolerance by far more than the rounding
    /// of a division within kLimit, so that no equal point is missed.
    static constexpr double kReach = 1.5 * JOINT_TOLERANCE;

    static bool IsIndexable(const Point2D& point)
    {
        return std::fabs(point.x) <= kLimit && std::fabs(point.y) <= kLimit;
    }
    static std::int64_t CellOf(double coordinate) { return static_cast<std::int64_t>(std::floor(coordinate / kCellSize)); }
    static std::uint64_t KeyOf(std::int64_t x, std::int64_t y);
    /// The slot holding key, or the free one where it would go.
    Slot& SlotOf(std::uint64_t key);
    /// Doubles the table once it is half full.
    void Grow();

    std::vector<Slot> m_slots;
    std::size_t m_mask;
    std::size_t m_nUsed = 0;
    std::vector<Index> m_next; // next joint in the same cell
};

JointGrid::JointGrid(std::size_t expectedJoints) : m_slots(1024), m_mask(1023)
{
    m_next.reserve(expectedJoints);
}

std::uint64_t JointGrid::KeyOf(std::int64_t x, std::int64_t y)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return h == kUnused ? 1 : h;
}

JointGrid::Slot& JointGrid::SlotOf(std::uint64_t key)
{
    for (std::size_t n = static_cast<std::size_t>(key) & m_mask;; n = (n + 1) & m_mask) {
        Slot& slot = m_slots[n];
        if (slot.key == kUnused || slot.key == key) return slot;
    }
}

void JointGrid::Grow()
{
    std::vector<Slot> old(2 * m_slots.size());
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.key != kUnused) SlotOf(slot.key) = slot;
    }
}

void JointGrid::Prefetch(const Point2D& point) const
{
#if defined(__GNUC__) || defined(__clang__)
    if (!IsIndexable(point)) return;
    const std::int64_t xHigh = CellOf(point.x + kReach), yHigh = CellOf(point.y + kReach);
    for (std::int64_t x = CellOf(point.x - kReach); x <= xHigh; ++x) {
        for (std::int64_t y = CellOf(point.y - kReach); y <= yHigh; ++y) {
            __builtin_prefetch(&m_slots[static_cast<std::size_t>(KeyOf(x, y)) & m_mask]);
        }
    }
#else
    (void)point;
#endif
}

Index JointGrid::FindAccepting(const std::vector<PolylineJoint>& joints, Index nPolyline, const Point2D& point)
{
    if (!IsIndexable(point)) return kNone;
    Index best = kNone;
    const std::int64_t xHigh = CellOf(point.x + kReach), yHigh = CellOf(point.y + kReach);
    for (std::int64_t x = CellOf(point.x - kReach); x <= xHigh; ++x) {
        for (std::int64_t y = CellOf(point.y - kReach); y <= yHigh; ++y) {
            Slot& slot = SlotOf(KeyOf(x, y));
            // Joints that have their second piece never accept again: they
            // are unlinked on the way.
            Index* link = &slot.head;
            while (*link != kNone) {
                const Index nJoint = *link;
                const PolylineJoint& joint = joints[nJoint];
                if (joint.m_nPolyline2 != kNone) {
                    *link = m_next[nJoint];
                    continue;
                }
                if (nJoint < best && joint.m_nPolyline1 != nPolyline && IsEqual(joint.point, point)) best = nJoint;
                link = &m_next[nJoint];
            }
        }
    }
    return best;
}

void JointGrid::Add(const std::vector<PolylineJoint>& joints, Index nJoint)
{
    m_next.resize(joints.size(), kNone);
    const Point2D& point = joints[nJoint].point;
    if (!IsIndexable(point)) return;
    if (2 * (m_nUsed + 1) > m_slots.size()) Grow();
    Slot& slot = SlotOf(KeyOf(CellOf(point.x), CellOf(point.y)));
    if (slot.key == kUnused) {
        slot.key = KeyOf(CellOf(point.x), CellOf(point.y));
        ++m_nUsed;
    }
    m_next[nJoint] = slot.head;
    slot.head = nJoint;
}

/// Reverses polyline2 unless it starts at lastAddPoint.
void OrientToFollow(const Point2D& lastAddPoint, IPolyline* polyline2)
{
    DBC_PRECONDITION(polyline2 != nullptr);
    if (!IsEqual(lastAddPoint, GetStartPoint(polyline2))) polyline2->Reverse();
    DBC_POSTCONDITION_AS(IsEqual(lastAddPoint, GetStartPoint(polyline2)),
                         "::IsEqual( lastAddPoint, ::GetStartPoint( polyline2 ) )",
                         "Start and end point of the 2 polylines must now match");
}

/// A new solid polyline along the chain's pieces, each turned to follow the
/// one before; a joint point is kept once.
IPolyline* CreateClosedPolyline(const PolylineVector& chain)
{
    Point3Vector none;
    IPolyline* closedPolyline = CreatePolyline(none, true);
    closedPolyline->AddPoints(chain.front()->GetPoints());
    for (std::size_t n = 1; n < chain.size(); ++n) {
        IPolyline* nextPolyline = chain[n];
        const Point2D lastAddedPoint = GetEndPoint(closedPolyline);
        OrientToFollow(lastAddedPoint, nextPolyline);
        DBC_ASSERT_AS(IsEqual(lastAddedPoint, GetStartPoint(nextPolyline)),
                      "::IsEqual( lastAddedPoint, ::GetStartPoint( *nextPolyline ) )", "start and end point must match");
        closedPolyline->AddPoints(nextPolyline->GetPoints());
    }
    DBC_POSTCONDITION(closedPolyline->IsClosed());
    return closedPolyline;
}

/// The joining of one slice's open pieces; see ConnectOpenPolylines.
class OpenPolylineJoiner {
public:
    explicit OpenPolylineJoiner(PolylineVector& open)
        : m_open(open), m_ends(open.size(), {kNone, kNone}), m_states(open.size(), State::Open)
    {
    }

    void BuildJoints();
    void RemoveDanglingJoints();
    void ConnectChains(PolylineVector& closed);
    /// Releases the joined and the dangling pieces and leaves the open ones
    /// in m_open, in order.
    void Finish();

private:
    enum class State : unsigned char { Open, Dangling, Joined };

    void AddJoint(Index nPolyline, int nEnd, const Point2D& point, JointGrid& grid);
    /// Walks from the first piece of joint nStart until the chain comes back
    /// to the piece left on it; m_chain holds the pieces in walk order.
    bool ConnectPolylines(Index nStart);
    /// The earliest joint that gives a partner for piece nPolyline; kNone.
    Index FindNextJoint(Index nPolyline) const;

    PolylineVector& m_open;
    std::vector<PolylineJoint> m_joints;          // in creation order
    std::vector<std::array<Index, 2>> m_ends;     // the joint of each piece's start and end
    std::vector<State> m_states;
    std::vector<Index> m_chain;
};

void OpenPolylineJoiner::AddJoint(Index nPolyline, int nEnd, const Point2D& point, JointGrid& grid)
{
    const Index nJoint = grid.FindAccepting(m_joints, nPolyline, point);
    if (nJoint != kNone) {
        m_joints[nJoint].m_nPolyline2 = nPolyline;
        m_ends[nPolyline][nEnd] = nJoint;
        return;
    }
    m_joints.push_back(PolylineJoint{point, nPolyline, kNone});
    const Index nNew = static_cast<Index>(m_joints.size() - 1);
    m_ends[nPolyline][nEnd] = nNew;
    grid.Add(m_joints, nNew);
}

void OpenPolylineJoiner::BuildJoints()
{
    // The ends in the order they are joined: start, then end of each piece.
    std::vector<Point2D> ends;
    ends.reserve(2 * m_open.size());
    for (const IPolyline* polyline : m_open) {
        DBC_PRECONDITION(polyline != nullptr);
        ends.push_back(GetStartPoint(polyline));
        ends.push_back(GetEndPoint(polyline));
    }
    JointGrid grid(ends.size());
    m_joints.reserve(ends.size());
    constexpr std::size_t kAhead = 8;
    for (std::size_t n = 0; n < ends.size(); ++n) {
        if (n + kAhead < ends.size()) grid.Prefetch(ends[n + kAhead]);
        AddJoint(static_cast<Index>(n / 2), static_cast<int>(n % 2), ends[n], grid);
    }
}

void OpenPolylineJoiner::RemoveDanglingJoints()
{
    for (Index nJoint = 0; nJoint < m_joints.size(); ++nJoint) {
        PolylineJoint& joint = m_joints[nJoint];
        const Index nPolyline = joint.m_nPolyline1;
        if (nPolyline == kNone || joint.m_nPolyline2 != kNone) continue;
        // The piece's first later joint that it created gives it up too.
        Index nLater = kNone;
        for (Index nOther : m_ends[nPolyline]) {
            if (nOther > nJoint && nOther < nLater && m_joints[nOther].m_nPolyline1 == nPolyline) nLater = nOther;
        }
        if (nLater != kNone) m_joints[nLater].m_nPolyline1 = kNone;
        joint.m_nPolyline1 = kNone;
        m_states[nPolyline] = State::Dangling;
    }
}

Index OpenPolylineJoiner::FindNextJoint(Index nPolyline) const
{
    Index best = kNone;
    for (Index nJoint : m_ends[nPolyline]) {
        if (nJoint < best && m_joints[nJoint].GetPartner(nPolyline) != kNone) best = nJoint;
    }
    return best;
}

bool OpenPolylineJoiner::ConnectPolylines(Index nStart)
{
    PolylineJoint& start = m_joints[nStart];
    DBC_PRECONDITION_AS(m_chain.empty(), "vecConnectedPolylines.empty()", "Adding first polyline ");
    m_chain.push_back(start.m_nPolyline1);
    start.m_nPolyline1 = kNone;
    DBC_POSTCONDITION_AS(m_open[m_chain[0]] != nullptr, "vecConnectedPolylines[0] != nullptr", "");
    for (;;) {
        DBC_PRECONDITION_AS(!m_chain.empty(), "! vecConnectedPolylines.empty()",
                            "First element added by ConnectFirstPoint");
        const Index nCurrent = m_chain.back();
        if (nCurrent == start.GetRemainingPolyline()) return true;
        const Index nJoint = FindNextJoint(nCurrent);
        if (nJoint == kNone) return false;
        PolylineJoint& joint = m_joints[nJoint];
        m_chain.push_back(joint.GetPartner(nCurrent));
        joint.m_nPolyline1 = kNone;
        joint.m_nPolyline2 = kNone;
    }
}

void OpenPolylineJoiner::ConnectChains(PolylineVector& closed)
{
    PolylineVector pieces;
    for (Index nJoint = 0; nJoint < m_joints.size(); ++nJoint) {
        if (!m_joints[nJoint].IsPaired()) continue;
        m_chain.clear();
        // A failed walk undoes nothing: its joints stay emptied and its
        // pieces stay open.
        if (!ConnectPolylines(nJoint)) continue;
        pieces.clear();
        for (Index n : m_chain) pieces.push_back(m_open[n]);
        closed.push_back(CreateClosedPolyline(pieces));
        for (Index n : m_chain) m_states[n] = State::Joined;
    }
    m_joints.clear();
}

void OpenPolylineJoiner::Finish()
{
    std::size_t kept = 0;
    for (std::size_t n = 0; n < m_open.size(); ++n) {
        if (m_states[n] == State::Open) {
            m_open[kept++] = m_open[n];
        } else {
            FreePolyline(m_open[n]);
        }
    }
    m_open.resize(kept);
}

} // namespace

void ConnectOpenPolylines(PolylineVector& open, PolylineVector& closed)
{
    // More pieces than the indexes can name cannot be held in memory anyway;
    // they are left open rather than joined wrongly.
    if (open.size() > kMostPieces) return;
    OpenPolylineJoiner joiner(open);
    joiner.BuildJoints();
    joiner.RemoveDanglingJoints();
    joiner.ConnectChains(closed);
    joiner.Finish();
}

namespace {

constexpr const char* kSinglePointMessage = "ERROR: polyline contains single point only";
constexpr const char* kNonClosedMessage = "ERROR: slice returned an non-closed polyline";

/// The working object of one repair.
class PolylineFixer {
public:
    ~PolylineFixer() = default;
    bool Fix(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger);

private:
    void Log(const char* message) const;
    /// Releases polylines of fewer than two points (logged) and moves dots
    /// of two equal points to rejected.
    void RemoveInvalidPolylines(PolylineVector& polylines, PolylineVector& rejected) const;

    ContourPolygonVector m_roots;
    ILogger* m_pLogger = nullptr;
};

void PolylineFixer::Log(const char* message) const
{
    if (m_pLogger != nullptr) m_pLogger->Log(message, ErrorCode::ContourRepair);
}

/// Drops null entries, repeats and entries already rejected, so that no
/// polyline is released or handed back twice.
void RemoveBadEntries(PolylineVector& polylines, const PolylineVector& rejected)
{
    std::unordered_set<const IPolyline*> seen(rejected.begin(), rejected.end());
    seen.insert(nullptr);
    std::size_t kept = 0;
    for (IPolyline* polyline : polylines) {
        if (seen.insert(polyline).second) polylines[kept++] = polyline;
    }
    polylines.resize(kept);
}

void PolylineFixer::RemoveInvalidPolylines(PolylineVector& polylines, PolylineVector& rejected) const
{
    std::size_t kept = 0;
    for (IPolyline* pPolyline : polylines) {
        DBC_ASSERT(pPolyline != nullptr);
        const int count = pPolyline->GetNumberOfPoints();
        if (count < 2) {
            Log(kSinglePointMessage);
            FreePolyline(pPolyline);
        } else if (count == 2 && IsEqual(GetStartPoint(pPolyline), GetEndPoint(pPolyline))) {
            rejected.push_back(pPolyline);
        } else {
            polylines[kept++] = pPolyline;
        }
    }
    polylines.resize(kept);
}

/// Moves the polylines that are not closed to open, in order.
void CollectOpenPolylines(PolylineVector& polylines, PolylineVector& open)
{
    std::size_t kept = 0;
    for (IPolyline* polyline : polylines) {
        if (polyline->IsClosed()) {
            polylines[kept++] = polyline;
        } else {
            open.push_back(polyline);
        }
    }
    polylines.resize(kept);
}

bool PolylineFixer::Fix(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger)
{
    DBC_PRECONDITION(pLogger != nullptr);
    m_pLogger = pLogger;
    RemoveBadEntries(polylines, rejected);
    RemoveInvalidPolylines(polylines, rejected);
    PolylineVector open;
    CollectOpenPolylines(polylines, open);
    if (!open.empty()) {
        ConnectOpenPolylines(open, polylines);
        if (!open.empty()) {
            DBC_ASSERT(m_pLogger != nullptr);
            Log(kNonClosedMessage);
        }
    }
    NestAndOrientContours(m_roots, polylines, rejected);
    rejected.insert(rejected.end(), open.begin(), open.end());
    return rejected.empty();
}

} // namespace

bool PolylineFixing(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger)
{
    PolylineFixer fixer;
    return fixer.Fix(polylines, rejected, pLogger);
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX

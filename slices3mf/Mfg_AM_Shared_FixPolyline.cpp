#include "Mfg_AM_Shared_FixPolylineInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Mfg_AM_Shared_DBC.h"
#include "Mfg_AM_Shared_Errors.h"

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
    if (bg::is_valid(m_polygon, failure)) return Accept();
    if (failure == bg::failure_not_closed) {
        const std::size_t before = CountPoints(m_polygon);
        const double z = m_polyline->GetPoint(0)->z;
        RemoveSpikes(m_polygon);
        if (CountPoints(m_polygon) != before) UpdatePolylineFromPolygon(m_polyline, m_polygon, z);
        if (bg::is_valid(m_polygon, failure)) return Accept();
    }
    if (failure == bg::failure_wrong_orientation) {
        bg::reverse(m_polygon);
        m_isClockwise = false;
        // Reversing mends only the orientation: a self-intersecting ring
        // reports its orientation first and must be seen again.
        if (bg::is_valid(m_polygon, failure)) return Accept();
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

/// Index of a piece in the open list or of a joint in the joint list.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// A meeting point of piece ends. The pieces are open-list indexes.
struct PolylineJoint {
    Point2D point;           // the end of m_nPolyline1 that created the joint
    std::size_t m_nPolyline1; // kNone once given up
    std::size_t m_nPolyline2; // kNone until a second end attaches

    bool IsEmpty() const { return m_nPolyline1 == kNone && m_nPolyline2 == kNone; }
    bool IsPaired() const { return m_nPolyline1 != kNone && m_nPolyline2 != kNone; }
    /// The one piece still set on a half joint.
    std::size_t GetRemainingPolyline() const
    {
        DBC_PRECONDITION_AS(IsEmpty() == false && IsPaired() == false,
                            "( m_polyline1 != nullptr && m_polyline2 == nullptr ) || ( m_polyline1 == nullptr && "
                            "m_polyline2 != nullptr )",
                            "");
        return m_nPolyline1 != kNone ? m_nPolyline1 : m_nPolyline2;
    }
    /// The partner of nPolyline on this joint, kNone when there is none.
    std::size_t GetPartner(std::size_t nPolyline) const
    {
        if (nPolyline == m_nPolyline1) return m_nPolyline2;
        if (nPolyline == m_nPolyline2) return m_nPolyline1;
        return kNone;
    }
};

/// The joints that still wait for a second end, by grid cell. A cell is
/// twice the tolerance wide, so two equal points lie in the same or in
/// neighbouring cells whatever the rounding of the division.
class JointGrid {
public:
    explicit JointGrid(std::size_t expectedJoints) { m_heads.reserve(expectedJoints); }

    /// The earliest joint that accepts the end point of piece nPolyline: it
    /// has no second piece, its first piece is another one and its point
    /// equals point. kNone when none does.
    std::size_t FindAccepting(const std::vector<PolylineJoint>& joints, std::size_t nPolyline, const Point2D& point);
    /// Indexes joint nJoint (the last created) at its point, unless that
    /// point is not a number or too far out to be given a cell.
    void Add(const std::vector<PolylineJoint>& joints, std::size_t nJoint);

private:
    struct Cell {
        std::int64_t x;
        std::int64_t y;
        bool operator==(const Cell& other) const { return x == other.x && y == other.y; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const
        {
            std::uint64_t h = static_cast<std::uint64_t>(cell.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(cell.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };

    /// Coordinates in millimetres; beyond this an end meets nothing.
    static constexpr double kLimit = 1e12;
    static constexpr double kCellSize = 2 * JOINT_TOLERANCE;

    static bool CellOf(const Point2D& point, Cell& cell);

    std::unordered_map<Cell, std::size_t, CellHash> m_heads; // first joint of each cell
    std::vector<std::size_t> m_next;                         // next joint in the same cell
};

bool JointGrid::CellOf(const Point2D& point, Cell& cell)
{
    if (!(std::fabs(point.x) <= kLimit && std::fabs(point.y) <= kLimit)) return false;
    cell.x = static_cast<std::int64_t>(std::floor(point.x / kCellSize));
    cell.y = static_cast<std::int64_t>(std::floor(point.y / kCellSize));
    return true;
}

std::size_t JointGrid::FindAccepting(const std::vector<PolylineJoint>& joints, std::size_t nPolyline,
                                     const Point2D& point)
{
    Cell centre;
    if (!CellOf(point, centre)) return kNone;
    std::size_t best = kNone;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const auto found = m_heads.find(Cell{centre.x + dx, centre.y + dy});
            if (found == m_heads.end()) continue;
            // Joints that have their second piece never accept again: they
            // are unlinked on the way.
            std::size_t* link = &found->second;
            while (*link != kNone) {
                const std::size_t nJoint = *link;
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

void JointGrid::Add(const std::vector<PolylineJoint>& joints, std::size_t nJoint)
{
    m_next.resize(joints.size(), kNone);
    Cell cell;
    if (!CellOf(joints[nJoint].point, cell)) return;
    auto inserted = m_heads.emplace(cell, kNone);
    m_next[nJoint] = inserted.first->second;
    inserted.first->second = nJoint;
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
    /// Releases the dangling pieces and leaves the open ones in m_open.
    void Finish();

private:
    enum class State : unsigned char { Open, Dangling, Joined };

    void AddJoint(std::size_t nPolyline, int nEnd, const Point2D& point, JointGrid& grid);
    /// Walks from the first piece of joint nStart until the chain comes back
    /// to the piece left on it; m_chain holds the pieces in walk order.
    bool ConnectPolylines(std::size_t nStart);
    /// The earliest joint that gives a partner for piece nPolyline; kNone.
    std::size_t FindNextJoint(std::size_t nPolyline) const;

    PolylineVector& m_open;
    std::vector<PolylineJoint> m_joints;                // in creation order
    std::vector<std::array<std::size_t, 2>> m_ends;     // the joint of each piece's start and end
    std::vector<State> m_states;
    std::vector<std::size_t> m_chain;
};

void OpenPolylineJoiner::AddJoint(std::size_t nPolyline, int nEnd, const Point2D& point, JointGrid& grid)
{
    const std::size_t nJoint = grid.FindAccepting(m_joints, nPolyline, point);
    if (nJoint != kNone) {
        m_joints[nJoint].m_nPolyline2 = nPolyline;
        m_ends[nPolyline][nEnd] = nJoint;
        return;
    }
    m_joints.push_back(PolylineJoint{point, nPolyline, kNone});
    m_ends[nPolyline][nEnd] = m_joints.size() - 1;
    grid.Add(m_joints, m_joints.size() - 1);
}

void OpenPolylineJoiner::BuildJoints()
{
    JointGrid grid(2 * m_open.size());
    m_joints.reserve(2 * m_open.size());
    for (std::size_t n = 0; n < m_open.size(); ++n) {
        DBC_PRECONDITION_AS(m_open[n] != nullptr, "polyline != nullptr", "");
        AddJoint(n, 0, GetStartPoint(m_open[n]), grid);
        AddJoint(n, 1, GetEndPoint(m_open[n]), grid);
    }
}

void OpenPolylineJoiner::RemoveDanglingJoints()
{
    for (std::size_t nJoint = 0; nJoint < m_joints.size(); ++nJoint) {
        PolylineJoint& joint = m_joints[nJoint];
        const std::size_t nPolyline = joint.m_nPolyline1;
        if (nPolyline == kNone || joint.m_nPolyline2 != kNone) continue;
        // The piece's first later joint that it created gives it up too.
        std::size_t nLater = kNone;
        for (std::size_t nOther : m_ends[nPolyline]) {
            if (nOther > nJoint && nOther < nLater && m_joints[nOther].m_nPolyline1 == nPolyline) nLater = nOther;
        }
        if (nLater != kNone) m_joints[nLater].m_nPolyline1 = kNone;
        joint.m_nPolyline1 = kNone;
        m_states[nPolyline] = State::Dangling;
    }
}

std::size_t OpenPolylineJoiner::FindNextJoint(std::size_t nPolyline) const
{
    std::size_t best = kNone;
    for (std::size_t nJoint : m_ends[nPolyline]) {
        if (nJoint < best && m_joints[nJoint].GetPartner(nPolyline) != kNone) best = nJoint;
    }
    return best;
}

bool OpenPolylineJoiner::ConnectPolylines(std::size_t nStart)
{
    PolylineJoint& start = m_joints[nStart];
    DBC_PRECONDITION_AS(m_chain.empty(), "vecConnectedPolylines.empty()", "Adding first polyline ");
    m_chain.push_back(start.m_nPolyline1);
    start.m_nPolyline1 = kNone;
    DBC_POSTCONDITION_AS(m_open[m_chain[0]] != nullptr, "vecConnectedPolylines[0] != nullptr", "");
    for (;;) {
        DBC_PRECONDITION_AS(!m_chain.empty(), "! vecConnectedPolylines.empty()",
                            "First element added by ConnectFirstPoint");
        const std::size_t nCurrent = m_chain.back();
        if (nCurrent == start.GetRemainingPolyline()) return true;
        const std::size_t nJoint = FindNextJoint(nCurrent);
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
    for (std::size_t nJoint = 0; nJoint < m_joints.size(); ++nJoint) {
        if (!m_joints[nJoint].IsPaired()) continue;
        m_chain.clear();
        // A failed walk undoes nothing: its joints stay emptied and its
        // pieces stay open.
        if (!ConnectPolylines(nJoint)) continue;
        pieces.clear();
        for (std::size_t n : m_chain) pieces.push_back(m_open[n]);
        closed.push_back(CreateClosedPolyline(pieces));
        for (std::size_t n : m_chain) {
            FreePolyline(m_open[n]);
            m_open[n] = nullptr;
            m_states[n] = State::Joined;
        }
    }
    m_joints.clear();
}

void OpenPolylineJoiner::Finish()
{
    std::size_t kept = 0;
    for (std::size_t n = 0; n < m_open.size(); ++n) {
        if (m_states[n] == State::Dangling) FreePolyline(m_open[n]);
        if (m_states[n] == State::Open) m_open[kept++] = m_open[n];
    }
    m_open.resize(kept);
}

} // namespace

void ConnectOpenPolylines(PolylineVector& open, PolylineVector& closed)
{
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

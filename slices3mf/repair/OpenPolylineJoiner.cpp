#include "slices3mf/repair/OpenPolylineJoiner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FixPolyline"

namespace TVX::Mfg::AM::Shared {

namespace Repair {

Point2D GetPoint2D(const IPolyline* polyline, int index)
{
    DBC_PRECONDITION(polyline != nullptr && index >= 0 && index < polyline->GetNumberOfPoints());
    const TVX::Math::Point3* point = polyline->GetPoint(index);
    return {point->x, point->y};
}

} // namespace Repair

using namespace Repair;

namespace {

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

} // namespace TVX::Mfg::AM::Shared

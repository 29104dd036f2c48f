/*
 * Builds box triangles and keeps a tree of groups, regions, supports and bodies in vectors of
 * unique_ptr, so each parent owns its children. The Add methods go through Append and return a
 * reference to the new child, while the getters go through Pointers and hand out non-owning
 * interface pointers. Faceting moves each stored corner through the placement, derives the normal
 * from the moved corners and passes both to the callback, leaving the stored triangles unchanged.
 */
#include "ammodel/MemoryModel.h"

namespace TVX::Mfg::AM::Model {

namespace {

using TVX::Math::Point3;

// The fourth column is added after the 3x3 part: with an identity 3x3 part and m[3] = 10, a point
// with x = 1 lands at x = 11. The bottom row is not read, so there is no perspective divide.
Point3 Place(const TVX::Math::TransformMatrix& t, const Point3& p)
{
    const double* m = t.m;
    return Point3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                  m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

// Cross product of the two edges leaving corner 0, so its direction follows the winding. It is not
// scaled to unit length: its length is twice the triangle's area, and zero for a degenerate
// triangle.
TVX::Math::Vector3 Normal(const Point3 corners[3])
{
    const double ux = corners[1].x - corners[0].x, uy = corners[1].y - corners[0].y, uz = corners[1].z - corners[0].z;
    const double vx = corners[2].x - corners[0].x, vy = corners[2].y - corners[0].y, vz = corners[2].z - corners[0].z;
    TVX::Math::Vector3 n;
    n.x = uy * vz - uz * vy;
    n.y = uz * vx - ux * vz;
    n.z = ux * vy - uy * vx;
    return n;
}

// The result is a snapshot: items appended later are missing from it, and its pointers last only
// as long as the owner.
template <class Interface, class Item>
TVX::vector<Interface*> Pointers(const std::vector<std::unique_ptr<Item>>& items)
{
    TVX::vector<Interface*> pointers;
    pointers.reserve(items.size());
    for (const auto& item : items) pointers.push_back(item.get());
    return pointers;
}

template <class Item, class... Arguments>
Item& Append(std::vector<std::unique_ptr<Item>>& items, Arguments&&... arguments)
{
    items.push_back(std::make_unique<Item>(std::forward<Arguments>(arguments)...));
    // The reference survives later appends, because growing the vector moves the unique_ptrs and
    // not the items.
    return *items.back();
}

} // namespace

Triangles BoxTriangles(const Point3& low, const Point3& high)
{
    // Corner c has x from bit 0, y from bit 1, z from bit 2 (0: low, 1: high).
    auto corner = [&](int c) {
        // Corner 5 (binary 101) is high.x, low.y, high.z.
        return Point3(c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z);
    };
    // Each face as four corners counter-clockwise seen from outside.
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    Triangles triangles;
    for (const auto& face : kFaces) {
        // Both triangles share the diagonal from face[0] to face[2] and keep the face's winding:
        // {0, 2, 3, 1} gives 0, 2, 3 and 0, 3, 1.
        triangles.push_back({{corner(face[0]), corner(face[1]), corner(face[2])}});
        triangles.push_back({{corner(face[0]), corner(face[2]), corner(face[3])}});
    }
    return triangles;
}

MemoryBody::MemoryBody(Triangles triangles, bool bSupport) : m_triangles(std::move(triangles)), m_bSupport(bSupport) {}

std::uint64_t MemoryBody::GetTriangleCount() const
{
    return m_announced ? *m_announced : m_triangles.size();
}

void MemoryBody::FacetTriangles(const Placement* pPlacement, int nFlags, const double* pTolerance,
                                const FacetCallback* pCallback) const
{
    // Recorded before the callback is checked, so a call without a callback still counts.
    ++m_nFacetCalls;
    m_nLastFlags = nFlags;
    m_lastTolerance = pTolerance ? *pTolerance : 0.0;
    if (!pCallback || !*pCallback) return;
    const Placement placement = pPlacement ? *pPlacement : Placement();
    for (std::uint64_t t = 0; t < m_triangles.size(); ++t) {
        Point3 corners[3];
        for (int c = 0; c < 3; ++c) corners[c] = Place(placement.transform, m_triangles[t].corners[c]);
        // Vertices are not shared between triangles: triangle 2 gets 6, 7 and 8, even where its
        // corners coincide with another's.
        std::uint64_t vertices[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        TVX::Math::Vector3 normal = Normal(corners);
        (*pCallback)(t, vertices, corners, &normal);
    }
}

TVX::vector<IMeshBody*> MemoryMesh::GetBodies() const { return Pointers<IMeshBody>(m_bodies); }

MemoryBody& MemoryMesh::AddBody(Triangles triangles, bool bSupport)
{
    return Append(m_bodies, std::move(triangles), bSupport);
}

TVX::vector<ISupport*> MemoryPartRegion::GetSupports() const { return Pointers<ISupport>(m_supports); }

MemorySupport& MemoryPartRegion::AddSupport(TVX::UString name) { return Append(m_supports, std::move(name)); }

TVX::vector<IPartGroup*> MemoryPartGroup::GetPartGroups() const { return Pointers<IPartGroup>(m_groups); }
TVX::vector<IPartRegion*> MemoryPartGroup::GetPartRegionsA() const { return Pointers<IPartRegion>(m_regionsA); }
TVX::vector<IPartRegion*> MemoryPartGroup::GetPartRegionsB() const { return Pointers<IPartRegion>(m_regionsB); }

MemoryPartGroup& MemoryPartGroup::AddPartGroup() { return Append(m_groups); }
MemoryPartRegion& MemoryPartGroup::AddRegionA(TVX::UString name) { return Append(m_regionsA, std::move(name)); }
MemoryPartRegion& MemoryPartGroup::AddRegionB(TVX::UString name) { return Append(m_regionsB, std::move(name)); }

} // namespace TVX::Mfg::AM::Model

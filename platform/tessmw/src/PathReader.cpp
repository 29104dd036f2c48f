/*
 * Slices meshes in two stages. LoadPath fixes the range of layers, sorts each mesh's triangles by
 * the layers they cross, and appends layers whose sequences carry a vector count but no points.
 * Load3DPoints later computes the points of one layer from the slices kept by LoadPath, so it must
 * run after it. The two stages meet through the mesh number, the layer index and the plane height.
 * Counting and cutting share one rule, that a plane at h crosses a triangle when minZ < h <= maxZ;
 * if they differed, vector counts and points would no longer match.
 */
#include "PathReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Recorder.h"
#include "quorv/Error.h"

namespace TVX::Mfg::AM::MW {

namespace {

using namespace TVX::Mfg::AM::Shared;
using TVX::Math::Point3;

struct Profile {
    double speed;    // mm/s
    double power;    // W
    double diameter; // mm
};
constexpr Profile kPartProfile{1000.0, 200.0, 0.1};
constexpr Profile kSupportProfile{1500.0, 150.0, 0.1};

// Raises on null, so callers need no check of their own, and takes ownership at once, so a later
// error frees the object.
template <class T>
std::unique_ptr<T> Require(T* pMade)
{
    if (!pMade) ERROR_raise(kComponent, __LINE__, 4300113, "No memory for the sliced toolpath");
    return std::unique_ptr<T>(pMade);
}

// Reads without bounds checks and relies on MeshProblem having passed the mesh before the reader
// was made.
Point3 Vertex(const MeshData& mesh, std::uint64_t triangle, int corner)
{
    const std::uint64_t at = 3 * static_cast<std::uint64_t>(mesh.indices[3 * triangle + corner]);
    return Point3(mesh.vertices[at], mesh.vertices[at + 1], mesh.vertices[at + 2]);
}

void ZRange(const MeshData& mesh, std::uint64_t triangle, double& minZ, double& maxZ)
{
    minZ = std::numeric_limits<double>::infinity();
    maxZ = -minZ;
    for (int corner = 0; corner < 3; ++corner) {
        const double z = Vertex(mesh, triangle, corner).z;
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
    }
}

/// The two points where the plane at h cuts the triangle's edges from a
/// vertex below it (z < h) to one on or above it.
void Cut(const MeshData& mesh, std::uint64_t triangle, double h, PointVector& points)
{
    const Point3 v[3] = {Vertex(mesh, triangle, 0), Vertex(mesh, triangle, 1), Vertex(mesh, triangle, 2)};
    int nEnds = 0;
    for (int e = 0; e < 3 && nEnds < 2; ++e) {
        const Point3& p = v[e];
        const Point3& q = v[(e + 1) % 3];
        if ((p.z < h) == (q.z < h)) continue;
        // Going from the lower to the upper end, whichever way the triangle runs, gives two
        // triangles that share an edge the same point on it. The division is by more than 0, since
        // below.z < h <= above.z.
        const Point3& below = p.z < h ? p : q;
        const Point3& above = p.z < h ? q : p;
        const double t = (h - below.z) / (above.z - below.z);
        points.emplace_back(below.x + t * (above.x - below.x), below.y + t * (above.y - below.y), h);
        ++nEnds;
    }
}

void AddProfile(IToolPath& path, const Profile& values)
{
    std::unique_ptr<IToolPathProfile> profile = Require(CreateToolPathProfile());
    profile->SetSpeed(values.speed);
    profile->SetLaserPower(values.power);
    profile->SetDiameter(values.diameter);
    path.AddProfile(profile.release());
}

void AddMetaData(IToolPath& path)
{
    MetaDataList records = path.GetMetaData();
    // With the room reserved, push_back cannot fail after release has given up ownership.
    records.reserve(records.size() + 2);
    std::unique_ptr<IToolPathMetaData> border = Require(CreateToolPathMetaData());
    std::unique_ptr<IToolPathMetaData> support = Require(CreateToolPathMetaData());
    border->AddTypeString("border");
    support->AddTypeString("support");
    records.push_back(border.release());
    records.push_back(support.release());
    path.SetMetaData(records);
}

} // namespace

PathReader::PathReader(MeshList meshes) : m_meshes(std::move(meshes))
{
    CountPathReader(1);
}

PathReader::~PathReader()
{
    RecordCall("~KitPathReader");
    CountPathReader(-1);
}

std::uint64_t PathReader::FirstAbove(double z, std::uint64_t limit)
{
    // The estimate is corrected against the very heights the cuts use.
    const double estimate = std::floor(z / kLayerStep);
    // Clamped before the cast, as a double outside the integer's range must not be converted.
    // Example: z = 0.045 gives the estimate 1; plane 1 at 0.03 is not above z, so k moves on to 2,
    // at 0.06.
    std::uint64_t k = !(estimate >= 1.0) ? 1 : estimate >= double(limit) ? limit : static_cast<std::uint64_t>(estimate);
    while (k > 1 && PlaneHeight(k - 1) > z) --k;
    while (k < limit && PlaneHeight(k) <= z) ++k;
    return k;
}

std::uint64_t PathReader::LastAtOrBelow(double z, std::uint64_t limit)
{
    const double estimate = std::floor(z / kLayerStep);
    // For z = 0.045 the estimate 1 stays, as plane 2 at 0.06 is too high. A z under the platform
    // gives 0, which is no layer.
    std::uint64_t k = !(estimate >= 0.0) ? 0 : estimate >= double(limit) ? limit : static_cast<std::uint64_t>(estimate);
    while (k < limit && PlaneHeight(k + 1) <= z) ++k;
    while (k >= 1 && PlaneHeight(k) > z) --k;
    return k;
}

void PathReader::FixLayers()
{
    double zMin = std::numeric_limits<double>::infinity();
    double zMax = -zMin;
    for (const auto& mesh : m_meshes) {
        for (std::size_t n = 2; n < mesh->vertices.size(); n += 3) {
            zMin = std::min(zMin, mesh->vertices[n]);
            zMax = std::max(zMax, mesh->vertices[n]);
        }
    }
    // A first layer above the last stands for no layers; flat builds and those that do not rise
    // above the platform keep this state.
    m_firstLayer = 1;
    m_lastLayer = 0;
    if (!(zMax > zMin) || !(zMax > 0.0)) return;
    // Tested on the floating-point value, because the helpers below clamp to the limit and would
    // quietly drop the layers above it.
    if (!(std::floor(zMax / kLayerStep) <= static_cast<double>(kMaxLayers))) {
        ERROR_raise(kComponent, __LINE__, 4300113, "Build of %g mm is too tall to slice", zMax);
    }
    // Layers stand on the platform, whatever the meshes' lowest point: from
    // the first whose top lies above it to the last whose top lies below
    // the highest one (a plane through the top vertices only touches).
    m_firstLayer = FirstAbove(zMin, kMaxLayers + 1);
    m_lastLayer = LastAtOrBelow(zMax, kMaxLayers);
    // Example: a build from 0 to 0.1 mm gets layers 1 to 3, the last at 0.09 mm. If its top were
    // exactly the height of plane 3, it would end at layer 2.
    if (m_lastLayer >= 1 && PlaneHeight(m_lastLayer) == zMax) --m_lastLayer;
}

// Both ends are included, and a first above the second means no cut. A horizontal triangle comes
// out that way, since no h is both above and not above its height.
std::pair<std::uint64_t, std::uint64_t> PathReader::LayersCut(double minZ, double maxZ) const
{
    // A plane cuts the triangle when a vertex lies below it and one on or
    // above it: minZ < h <= maxZ.
    return {std::max(FirstAbove(minZ, m_lastLayer + 1), m_firstLayer), LastAtOrBelow(maxZ, m_lastLayer)};
}

// Lists the mesh's triangles layer by layer in one array, where offsets[i] and offsets[i + 1]
// bound the run of layer firstLayer + i. The triangles are gone through once to count and once to
// place, so the array gets its full size in one step.
MeshSlices PathReader::Slice(const MeshData& mesh) const
{
    const std::uint64_t nTriangles = mesh.TriangleCount();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(nTriangles);
    std::uint64_t low = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t high = 0;
    for (std::uint64_t t = 0; t < nTriangles; ++t) {
        double minZ = 0.0, maxZ = 0.0;
        ZRange(mesh, t, minZ, maxZ);
        ranges[t] = LayersCut(minZ, maxZ);
        if (ranges[t].first > ranges[t].second) continue;
        low = std::min(low, ranges[t].first);
        high = std::max(high, ranges[t].second);
    }
    MeshSlices slices;
    if (low > high) return slices;
    slices.firstLayer = low;
    // Counts per layer by differences, then where each layer's run starts.
    slices.offsets.assign(high - low + 2, 0);
    for (const auto& range : ranges) {
        if (range.first > range.second) continue;
        // Example: triangle A on layers 3 to 5 and B on layer 4 give low 3 and the differences 0,
        // 1, 1, -1. The sums below turn these into the offsets 0, 1, 3, 4, and the array becomes
        // A, A, B, A.
        ++slices.offsets[range.first - low + 1];
        if (range.second + 1 <= high) --slices.offsets[range.second - low + 2];
    }
    std::uint64_t count = 0;
    std::uint64_t start = 0;
    for (std::size_t i = 1; i < slices.offsets.size(); ++i) {
        count += slices.offsets[i];
        slices.offsets[i] = start += count;
    }
    slices.triangles.resize(start);
    // A copy of the starts that moves as triangles are placed; offsets itself must stay as it is
    // for later lookups.
    std::vector<std::uint64_t> cursor(slices.offsets.begin(), slices.offsets.end() - 1);
    for (std::uint64_t t = 0; t < nTriangles; ++t) {
        for (std::uint64_t k = ranges[t].first; k <= ranges[t].second; ++k) slices.triangles[cursor[k - low]++] = t;
    }
    return slices;
}

bool PathReader::LoadPath(IToolPath* pPath)
{
    RecordCall("LoadPath");
    if (!pPath) return false;
    FixLayers();
    m_slices.clear();
    m_slices.reserve(m_meshes.size());
    for (const auto& mesh : m_meshes) m_slices.push_back(Slice(*mesh));

    // Counted before the new profiles go in, so that base + 0 means the part's profile and base +
    // 1 the support's; the metadata base works the same way.
    const std::uint64_t profileBase = pPath->GetProfiles().size();
    AddProfile(*pPath, kPartProfile);
    AddProfile(*pPath, kSupportProfile);
    const std::uint64_t metaDataBase = pPath->GetMetaData().size();
    AddMetaData(*pPath);

    // Collected per layer first, because the loop runs mesh by mesh while a layer needs its
    // sequences together. Within a layer they stand in mesh order.
    std::vector<std::vector<std::unique_ptr<IToolPathSequence>>> sequences(LayerCount());
    for (std::size_t m = 0; m < m_meshes.size(); ++m) {
        const MeshSlices& slices = m_slices[m];
        const std::uint64_t kind = m_meshes[m]->bSupport ? 1 : 0;
        for (std::uint64_t i = 0; i < slices.LayerCount(); ++i) {
            const std::uint64_t nVectors = slices.offsets[i + 1] - slices.offsets[i];
            if (nVectors == 0) continue;
            std::unique_ptr<IToolPathSequence> sequence = Require(CreateToolPathSequence());
            sequence->SetVectorMode(true);
            // The mesh number m goes into the sequence because Load3DPoints uses the sequence's
            // position to find the mesh's slices again.
            sequence->SetData(metaDataBase + kind, profileBase + kind, m, nVectors);
            sequences[slices.firstLayer + i - m_firstLayer].push_back(std::move(sequence));
        }
    }

    LayerList layers = pPath->GetLayers();
    layers.reserve(layers.size() + LayerCount());
    std::vector<std::unique_ptr<IToolPathLayer>> made;
    made.reserve(LayerCount());
    // Without layers this loop does nothing, yet the path has its profiles and metadata and the
    // call still succeeds.
    for (std::uint64_t k = m_firstLayer; k <= m_lastLayer; ++k) {
        std::unique_ptr<IToolPathLayer> layer = Require(CreateToolPathLayer());
        layer->SetZ(PlaneHeight(k));
        layer->SetThickness(kLayerStep);
        layer->SetIndex(k);
        SequenceList list;
        std::vector<std::unique_ptr<IToolPathSequence>>& own = sequences[k - m_firstLayer];
        list.reserve(own.size());
        for (auto& sequence : own) list.push_back(sequence.get());
        layer->SetSequences(list);
        // Given up after the layer has received the list; an error before that still frees the
        // sequences here.
        for (auto& sequence : own) sequence.release();
        made.push_back(std::move(layer));
    }
    // All layers exist by now and the room is reserved, so no error can fall between a release and
    // its push_back.
    for (auto& layer : made) layers.push_back(layer.release());
    pPath->SetLayers(layers);
    return true;
}

// Gives two points per triangle in the order Slice stored them, so the size is twice the vector
// count that LoadPath gave the sequence.
PointVector PathReader::Segments(std::size_t nMesh, std::uint64_t k) const
{
    PointVector points;
    const MeshSlices& slices = m_slices[nMesh];
    // The first test guards the second: for a layer below the mesh, k - firstLayer would wrap to a
    // huge number.
    if (k < slices.firstLayer || k - slices.firstLayer >= slices.LayerCount()) return points;
    const std::uint64_t i = k - slices.firstLayer;
    points.reserve(2 * (slices.offsets[i + 1] - slices.offsets[i]));
    const double h = PlaneHeight(k);
    for (std::uint64_t n = slices.offsets[i]; n < slices.offsets[i + 1]; ++n) {
        Cut(*m_meshes[nMesh], slices.triangles[n], h, points);
    }
    return points;
}

void PathReader::Load3DPoints(IToolPathLayer* pLayer)
{
    RecordCall("Load3DPoints " + std::to_string(pLayer ? pLayer->GetIndex() : 0));
    if (!pLayer) return;
    for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
        // Sequences that have points are left alone, so a repeated call does not compute them
        // again. Before LoadPath m_slices is empty, and every sequence is skipped.
        if (!pSequence || pSequence->GetNumber3DPoints() != 0 || pSequence->GetPosition() >= m_slices.size()) continue;
        const PointVector points = Segments(static_cast<std::size_t>(pSequence->GetPosition()), pLayer->GetIndex());
        if (points.size() >= 2) pSequence->Set3DPoints(points, false);
    }
}

} // namespace TVX::Mfg::AM::MW

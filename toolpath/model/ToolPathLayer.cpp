/*
 * Answers for a layer by walking its sequences: vector counts, load state, time and bounding box.
 * A partly loaded layer gives a provisional time or box, worked out afresh on the next call. Once
 * a complete result is kept it is returned from then on, even after the points are unloaded.
 */
#include "toolpath/model/ToolPathLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/DBC.h"
#include "toolpath/model/Allocation.h"
#include "toolpath/model/ToolPathSequence.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

namespace {

constexpr double kBoxStart = 1e10;

/// Whether the loaded vectors of a sequence cover any length; one without
/// takes no time whatever its speed.
bool HasLength(IToolPathSequence& sequence)
{
    const std::unique_ptr<IToolPathVectorIterator> iterator = sequence.GetVectorIterator();
    double length = 0.0;
    while (iterator && iterator->HasNext()) {
        const PointPair vector = iterator->Next();
        if (!vector.first || !vector.second) continue;
        const double dx = vector.second->x - vector.first->x;
        const double dy = vector.second->y - vector.first->y;
        const double dz = vector.second->z - vector.first->z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
        // The lengths are summed, so many tiny vectors can pass the limit together; the walk stops
        // as soon as they do.
        if (length > kMinimumLength) return true;
    }
    return false;
}

} // namespace

// Layers of this class are asked through PathOrNull because their GetPath has a precondition that
// a path is set. Other implementations offer only GetPath.
IToolPath* PathOfLayer(IToolPathLayer* pLayer)
{
    if (!pLayer) return nullptr;
    if (auto* pOwn = dynamic_cast<ToolPathLayer*>(pLayer)) return pOwn->PathOrNull();
    return pLayer->GetPath();
}

IToolPathLayer* CreateToolPathLayer() { return NewOrNull<ToolPathLayer>(); }

ToolPathLayer::~ToolPathLayer()
{
    DeleteSequences();
}

void ToolPathLayer::DeleteSequences()
{
    DeleteAll(m_sequences);
}

void ToolPathLayer::SetIndex(std::uint64_t nIndex)
{
    DBC_PRECONDITION(nIndex > 0);
    m_nIndex = nIndex;
}

std::uint64_t ToolPathLayer::GetNumberVectors() const
{
    std::uint64_t nVectors = 0;
    for (const auto* pSequence : m_sequences) {
        if (pSequence) nVectors += pSequence->GetNumberVectors();
    }
    return nVectors;
}

void ToolPathLayer::Unload3DPoints()
{
    for (auto* pSequence : m_sequences) {
        if (pSequence) pSequence->Unload3DPoints();
    }
}

bool ToolPathLayer::IsLoaded3DPoints() const
{
    return std::any_of(m_sequences.begin(), m_sequences.end(),
                       [](const IToolPathSequence* p) { return p && p->IsLoaded3DPoints(); });
}

// Stricter than IsLoaded3DPoints, which needs just one loaded sequence. With sequences of 5 and 0
// vectors, only the first must hold points. A layer without sequences is completely loaded, yet
// not loaded.
bool ToolPathLayer::IsCompletelyLoaded() const
{
    return std::all_of(m_sequences.begin(), m_sequences.end(), [](const IToolPathSequence* p) {
        return !p || p->GetNumberVectors() == 0 || p->IsLoaded3DPoints();
    });
}

void ToolPathLayer::GetInfo(double& z, double& thickness, std::uint64_t& nSequences, std::uint64_t& nVectors) const
{
    z = GetZ();
    thickness = GetThickness();
    // Null entries are included in this count, while GetNumberVectors skips them.
    nSequences = m_sequences.size();
    nVectors = GetNumberVectors();
}

bool ToolPathLayer::HasCriticality() const
{
    return std::any_of(m_sequences.begin(), m_sequences.end(),
                       [](const IToolPathSequence* p) { return p && p->GetCriticality() != nullptr; });
}

// Replaces the list without deleting the former sequences; call DeleteSequences first if the layer
// still owns them. The back pointers are set here so that each sequence knows its new layer.
void ToolPathLayer::SetSequences(SequenceList sequences)
{
    m_sequences = std::move(sequences);
    for (auto* pSequence : m_sequences) {
        if (pSequence) pSequence->SetLayer(this);
    }
}

// Gives -1 while no points are loaded. With loaded sequences of 2.0 and 3.0 and a third still
// unloaded, it returns 5.0 and leaves m_time at -1; once the third loads with 1.5, the sum 6.5 is
// kept.
double ToolPathLayer::GetTime()
{
    if (m_time >= -kMinimumLength) return m_time;
    if (!IsLoaded3DPoints()) return m_time;
    double sum = 0.0;
    for (auto* pSequence : m_sequences) {
        if (!pSequence || !pSequence->IsLoaded3DPoints()) continue;
        const double time = pSequence->GetTime();
        if (time >= 0.0) {
            sum += time;
        } else if (HasLength(*pSequence)) {
            // Vectors without a profile or a speed above 0: the layer's time
            // is unknown too, and is asked again later.
            return -1.0;
        }
    }
    // A partly loaded layer answers for what it holds but keeps asking.
    if (IsCompletelyLoaded()) m_time = sum;
    return sum;
}

IToolPath* ToolPathLayer::GetPath() const
{
    DBC_PRECONDITION(m_pPath != nullptr);
    return m_pPath;
}

Box3 ToolPathLayer::ComputeBox()
{
    const double z = GetZ();
    // The x and y bounds start inside out, at 1e10 and -1e10, so that the first expansion can
    // replace both. With no sequences the box comes back in that state.
    Box3 box{kBoxStart, kBoxStart, z, -kBoxStart, -kBoxStart, z};
    for (auto* pSequence : m_sequences) {
        if (pSequence) pSequence->ExpandBox(box);
    }
    return box;
}

// After a partial answer HasBox is still false, since that return comes before m_box is set.
Box3 ToolPathLayer::GetBox()
{
    if (!m_box) {
        // Only a box over every vector is kept; a partial one is given afresh.
        if (!IsCompletelyLoaded()) return ComputeBox();
        m_box = ComputeBox();
        DBC_ASSERT(m_box.has_value());
    }
    DBC_POSTCONDITION(this->HasBox());
    return *m_box;
}

} // namespace TVX::Mfg::AM::Shared

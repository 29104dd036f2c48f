#include "toolpath/model/ToolPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>

#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

namespace {

constexpr double kProfileTolerance = 1e-10;
constexpr double kJumpTolerance = 1e-6;
constexpr double kMinimumLength = 1e-10;
constexpr double kBoxStart = 1e10;
const std::string kHatching = "hatching";

template <class T, class... Arguments>
T* NewOrNull(Arguments&&... arguments)
{
    try {
        return new T(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <class Value>
PointVector PointsAtZ(const TVX::vector<Value>& points2D, double z)
{
    DBC_PRECONDITION(points2D.size() % 2 == 0);
    PointVector points;
    points.reserve(points2D.size() / 2);
    for (std::size_t nPoint = 0; nPoint < points2D.size() / 2; ++nPoint) {
        const std::size_t nIndex2D = 2 * nPoint;
        DBC_ASSERT(nIndex2D < points2D.size());
        points.emplace_back(points2D[nIndex2D], points2D[nIndex2D + 1], z);
    }
    return points;
}

double Distance(const TVX::Math::Point3& a, const TVX::Math::Point3& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

void Widen(Box3& box, const TVX::Math::Point3& point)
{
    box.minX = std::min(box.minX, point.x);
    box.maxX = std::max(box.maxX, point.x);
    box.minY = std::min(box.minY, point.y);
    box.maxY = std::max(box.maxY, point.y);
}

template <class List>
void DeleteAll(List& list)
{
    for (auto* pItem : list) delete pItem;
    list.clear();
}

} // namespace

IToolPath* PathOfLayer(IToolPathLayer* pLayer)
{
    if (!pLayer) return nullptr;
    if (auto* pOwn = dynamic_cast<ToolPathLayer*>(pLayer)) return pOwn->PathOrNull();
    return pLayer->GetPath();
}

// ---------------------------------------------------------------------------
// Records, factories and conversions

void ToolPathMetaData::AddTypeString(const std::string& typeString)
{
    DBC_PRECONDITION(! typeString.empty());
    m_typeStrings.push_back(typeString);
}

bool ToolPathMetaData::HasTypeString(const std::string& typeString) const
{
    return std::find(m_typeStrings.begin(), m_typeStrings.end(), typeString) != m_typeStrings.end();
}

IToolPathProfile* CreateToolPathProfile() { return NewOrNull<ToolPathProfile>(); }
IToolPathMetaData* CreateToolPathMetaData() { return NewOrNull<ToolPathMetaData>(); }
IToolPathCriticality* CreateToolPathCriticality(CriticalityValues& values)
{
    return NewOrNull<ToolPathCriticality>(std::move(values));
}
IToolPathLayer* CreateToolPathLayer() { return NewOrNull<ToolPathLayer>(); }
IToolPathSequence* CreateToolPathSequence() { return NewOrNull<ToolPathSequence>(); }

std::uint64_t GetMetaDataIndex(const IToolPathSequence* pSequence)
{
    const auto* pOwn = dynamic_cast<const ToolPathSequence*>(pSequence);
    return pOwn ? pOwn->GetMetaDataIndex() : 0;
}

TVX::vector<float> ConvertTo2DPoints(const PointVector& points3D)
{
    TVX::vector<float> values;
    values.reserve(2 * points3D.size());
    for (const auto& point : points3D) {
        values.push_back(static_cast<float>(point.x));
        values.push_back(static_cast<float>(point.y));
    }
    return values;
}

PointVector ConvertTo3DPoints(const TVX::vector<float>& points2D, double z) { return PointsAtZ(points2D, z); }
PointVector ConvertTo3DPoints(const TVX::vector<double>& points2D, double z) { return PointsAtZ(points2D, z); }

TVX::vector<double> ConvertToDouble(TVX::vector<float>& values)
{
    return TVX::vector<double>(values.begin(), values.end());
}

std::uint32_t ConvertToUnit32(std::uint64_t value)
{
    if (value > std::numeric_limits<std::uint32_t>::max()) MFG_RAISE(ErrorCode::Failed, "Value exceeds max value");
    return static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------
// Vector iterator

std::uint64_t ToolPathVectorIterator::EndPointIndex(std::uint64_t nVector) const
{
    // Unsigned wrap for vector 0 in vector mode lands outside the points.
    return m_pSequence->IsVectorMode() ? 2 * nVector - 1 : nVector;
}

const TVX::Math::Point3* ToolPathVectorIterator::PointAt(std::uint64_t index) const
{
    return index < m_pSequence->GetNumber3DPoints() ? m_pSequence->GetPoint(index) : nullptr;
}

bool ToolPathVectorIterator::HasNext() const
{
    DBC_PRECONDITION(m_pSequence != nullptr);
    if (!m_pSequence) return false;
    return m_nCurrent < m_pSequence->GetNumberVectors() &&
           EndPointIndex(m_nCurrent + 1) < m_pSequence->GetNumber3DPoints();
}

PointPair ToolPathVectorIterator::Next()
{
    if (!HasNext()) return {nullptr, nullptr};
    ++m_nCurrent;
    const std::uint64_t nEnd = EndPointIndex(m_nCurrent);
    return {PointAt(nEnd - 1), PointAt(nEnd)};
}

PointPair ToolPathVectorIterator::First()
{
    Reset();
    return Next();
}

PointPair ToolPathVectorIterator::Last()
{
    if (!m_pSequence) return {nullptr, nullptr};
    const std::uint64_t nPoints = m_pSequence->GetNumber3DPoints();
    const std::uint64_t nMade = m_pSequence->IsVectorMode() ? nPoints / 2 : (nPoints > 0 ? nPoints - 1 : 0);
    m_nCurrent = nMade > 0 ? nMade - 1 : 0;
    return Next();
}

bool ToolPathVectorIterator::hasJump() const
{
    DBC_PRECONDITION(m_pSequence != nullptr);
    if (!m_pSequence || !m_pSequence->IsVectorMode() || m_nCurrent == 0) return false;
    if (m_nCurrent >= m_pSequence->GetNumberVectors()) return false;
    const std::uint64_t nEnd = EndPointIndex(m_nCurrent);
    const TVX::Math::Point3* pEnd = PointAt(nEnd);
    const TVX::Math::Point3* pNextStart = PointAt(nEnd + 1);
    if (!pEnd || !pNextStart || !PointAt(nEnd + 2)) return false;
    return std::fabs(pEnd->x - pNextStart->x) > kJumpTolerance || std::fabs(pEnd->y - pNextStart->y) > kJumpTolerance;
}

PointPair ToolPathVectorIterator::GetJump() const
{
    DBC_PRECONDITION_C(this->hasJump(), "Should only be called when hasJump returns true");
    if (!m_pSequence) return {nullptr, nullptr};
    const std::uint64_t nEnd = EndPointIndex(m_nCurrent);
    return {PointAt(nEnd), PointAt(nEnd + 1)};
}

// ---------------------------------------------------------------------------
// Sequence

ToolPathSequence::~ToolPathSequence()
{
    delete m_pCriticality;
}

std::unique_ptr<IToolPathVectorIterator> ToolPathSequence::GetVectorIterator()
{
    return std::make_unique<ToolPathVectorIterator>(this, 0);
}

IToolPath* ToolPathSequence::PathOrNull() const
{
    return PathOfLayer(m_pLayer);
}

void ToolPathSequence::AddPoints(const PointVector& points, bool bContinuousLine)
{
    if (m_points.empty()) {
        m_points.assign(points.begin(), points.end());
        m_bVectorMode = !bContinuousLine;
    } else {
        DBC_PRECONDITION_C(! bContinuousLine, "Only allowed for not continuous lines");
        m_points.insert(m_points.end(), points.begin(), points.end());
    }
    const std::uint64_t nPoints = m_points.size();
    m_nVectors = bContinuousLine ? (nPoints > 0 ? nPoints - 1 : 0) : nPoints / 2;
}

void ToolPathSequence::Set2DPoints(const TVX::vector<double>& points2D, bool bContinuousLine)
{
    const std::size_t numPoints = points2D.size() / 2;
    DBC_PRECONDITION_C(points2D.size() >= 4, "At least 2 points (with each 2 coordinates) are required");
    DBC_PRECONDITION_AS(m_pLayer != nullptr, "this->GetLayer() != nullptr",
                        "First add the sequence to layer before adding points, needed for the z-level");
    if (!bContinuousLine) {
        DBC_PRECONDITION_C(! (numPoints % 2),
                           "Number of points must be even when creating points by vector, each vector has 2 points");
    }
    if (!m_pLayer) return;
    const bool bWasEmpty = m_points.empty();
    AddPoints(ConvertTo3DPoints(points2D, m_pLayer->GetZ()), bContinuousLine);
    if (bWasEmpty) {
        DBC_ASSERT_C(m_points.size() == points2D.size() / 2,
                     "From a array of floats (x1,y1,x2,y2,...) to an array of points (p1,p2,...)");
    }
}

void ToolPathSequence::Set3DPoints(const PointVector& points3D, bool bContinuousLine)
{
    DBC_PRECONDITION_C(points3D.size() >= 2, "At least 2 points are required");
    DBC_PRECONDITION_AS(m_pLayer != nullptr, "this->GetLayer() != nullptr",
                        "First add the sequence to layer before adding points, needed for the z-level");
    if (!bContinuousLine) {
        DBC_PRECONDITION_C(! (points3D.size() % 2),
                           "Number of points must be even when creating points by vector, each vector has 2 points");
    }
    AddPoints(points3D, bContinuousLine);
}

void ToolPathSequence::SetProfileIndex(std::uint64_t nIndexProfile)
{
    IToolPath* pPath = PathOrNull();
    DBC_PRECONDITION_AS(pPath != nullptr, "this->GetLayer() != nullptr && this->GetLayer()->GetPath() != nullptr", "");
    if (pPath) {
        DBC_PRECONDITION_AS(pPath->GetProfile(m_indexProfile) != nullptr,
                            "this->GetLayer()->GetPath()->GetProfile( this->m_indexProfile ) != nullptr",
                            "Profile must exist");
    }
    m_indexProfile = nIndexProfile;
}

std::uint64_t ToolPathSequence::GetNumberFloats() const
{
    return m_bVectorMode ? 6 * m_nVectors : 3 * (m_nVectors + 1);
}

IToolPathProfile* ToolPathSequence::GetProfile()
{
    IToolPath* pPath = PathOrNull();
    DBC_PRECONDITION_AS(pPath != nullptr, "this->GetLayer() != nullptr && this->GetLayer()->GetPath() != nullptr", "");
    IToolPathProfile* pProfile = pPath ? pPath->GetProfile(m_indexProfile) : nullptr;
    DBC_POSTCONDITION_C(pProfile != nullptr, "For each sequence the profile must be defined");
    return pProfile;
}

bool ToolPathSequence::IsOfType(IToolPath* pPath, const std::string& typeString) const
{
    DBC_PRECONDITION(pPath != nullptr);
    if (!pPath) return false;
    const MetaDataList& metaData = pPath->GetMetaData();
    return m_nIndexMetaData < metaData.size() && metaData[m_nIndexMetaData] &&
           metaData[m_nIndexMetaData]->HasTypeString(typeString);
}

void ToolPathSequence::SetCriticality(IToolPathCriticality* pCriticality)
{
    if (pCriticality != m_pCriticality) delete m_pCriticality;
    m_pCriticality = pCriticality;
}

IToolPathLayer* ToolPathSequence::GetLayer() const
{
    DBC_POSTCONDITION(m_pLayer != nullptr);
    return m_pLayer;
}

void ToolPathSequence::SetLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    m_pLayer = pLayer;
}

double ToolPathSequence::GetTime()
{
    DBC_PRECONDITION(this->IsLoaded3DPoints());
    double length = 0.0;
    ToolPathVectorIterator iterator(this, 0);
    while (iterator.HasNext()) {
        const PointPair vector = iterator.Next();
        length += Distance(*vector.first, *vector.second);
    }
    if (!(length > kMinimumLength)) return -1.0;
    IToolPathProfile* pProfile = GetProfile();
    if (!pProfile) return -1.0;
    const double speed = pProfile->GetSpeed();
    // Also rejects NaN: a time is only given for a real positive speed.
    if (!(speed > 0.0)) return -1.0;
    return length / speed;
}

bool ToolPathSequence::IsBorder() const
{
    IToolPath* pPath = PathOrNull();
    return pPath && IsOfType(pPath, "border");
}

bool ToolPathSequence::IsHatching() const
{
    IToolPath* pPath = PathOrNull();
    return pPath && (pPath->GetMetaData().empty() || IsOfType(pPath, kHatching));
}

bool ToolPathSequence::IsFaceUp() const
{
    IToolPath* pPath = PathOrNull();
    return pPath && IsOfType(pPath, "faceup");
}

TVX::vector<float> ToolPathSequence::Read2DPoints()
{
    // Points taken over from another toolpath lie in no file of this one.
    if (m_bKeepsPoints) return Get2DPoints();
    IToolPath* pPath = PathOrNull();
    IPathReader* pReader = pPath ? pPath->GetReader() : nullptr;
    DBC_PRECONDITION_AS(pReader != nullptr, "this->GetLayer()->GetPath()->GetReader() != nullptr", "");
    if (!pReader) return {};
    return pReader->ReadPath(this);
}

TVX::vector<float> ToolPathSequence::Get2DPoints() const
{
    return ConvertTo2DPoints(m_points);
}

void ToolPathSequence::Unload3DPoints()
{
    if (m_bKeepsPoints) return;
    m_points.clear();
}

PointVector ToolPathSequence::GetAllPoints() const
{
    DBC_PRECONDITION_C(this->IsLoaded3DPoints(),
                       "Make sure ToolPathLayer->Load3DPoints() is called before calling ToolPathSequence::GetAllPoints()");
    return m_points;
}

TVX::Math::Point3* ToolPathSequence::GetPoint(std::uint64_t index)
{
    DBC_PRECONDITION_C(! m_points.empty(),
                       "Make sure GetAllPoints is called first, and don't call for empty sequences ");
    DBC_PRECONDITION_AS(index < m_points.size(), "index >= 0 && index < m_points.size()", "");
    return index < m_points.size() ? &m_points[index] : nullptr;
}

void ToolPathSequence::SetData(std::uint64_t nIndexMetaData, std::uint64_t nIndexProfile, std::uint64_t nPosition,
                               std::uint64_t nVectors)
{
    m_nIndexMetaData = nIndexMetaData;
    m_indexProfile = nIndexProfile;
    m_nPosition = nPosition;
    m_nVectors = nVectors;
}

void ToolPathSequence::ExpandBox(Box3& box)
{
    ToolPathVectorIterator iterator(this, 0);
    while (iterator.HasNext()) {
        const PointPair vector = iterator.Next();
        Widen(box, *vector.first);
        Widen(box, *vector.second);
    }
}

// ---------------------------------------------------------------------------
// Layer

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
    nSequences = m_sequences.size();
    nVectors = GetNumberVectors();
}

bool ToolPathLayer::HasCriticality() const
{
    return std::any_of(m_sequences.begin(), m_sequences.end(),
                       [](const IToolPathSequence* p) { return p && p->GetCriticality() != nullptr; });
}

void ToolPathLayer::SetSequences(SequenceList sequences)
{
    m_sequences = std::move(sequences);
    for (auto* pSequence : m_sequences) {
        if (pSequence) pSequence->SetLayer(this);
    }
}

double ToolPathLayer::GetTime()
{
    if (m_time >= -kMinimumLength) return m_time;
    if (!IsLoaded3DPoints()) return m_time;
    double sum = 0.0;
    for (auto* pSequence : m_sequences) {
        if (!pSequence || !pSequence->IsLoaded3DPoints()) continue;
        const double time = pSequence->GetTime();
        if (time >= 0.0) sum += time;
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
    Box3 box{kBoxStart, kBoxStart, z, -kBoxStart, -kBoxStart, z};
    for (auto* pSequence : m_sequences) {
        if (pSequence) pSequence->ExpandBox(box);
    }
    return box;
}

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

// ---------------------------------------------------------------------------
// Toolpath

ToolPath::ToolPath(IToolpathFile* pFile) : m_pFile(pFile) {}

ToolPath::~ToolPath()
{
    Clear();
}

void ToolPath::Clear()
{
    DeleteAll(m_profiles);
    DeleteAll(m_metaData);
    DeleteAll(m_vecLayers);
}

IPathReader* ToolPath::GetReader()
{
    return m_pFile ? m_pFile->GetReader() : nullptr;
}

void ToolPath::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(this->GetReader() != nullptr && pLayer != nullptr);
    IPathReader* pReader = pLayer ? GetReader() : nullptr;
    if (pReader) pReader->LoadLayer(pLayer);
}

std::optional<std::size_t> ToolPath::FindLayerPositionAtZ(double z) const
{
    for (std::size_t nPosition = 0; nPosition < m_vecLayers.size(); ++nPosition) {
        const IToolPathLayer* pLayer = m_vecLayers[nPosition];
        if (pLayer && std::fabs(pLayer->GetZ() - z) <= pLayer->GetThickness() / 10.0) return nPosition;
    }
    return std::nullopt;
}

IToolPathLayer* ToolPath::GetLayerAtZ(double z)
{
    const auto nPosition = FindLayerPositionAtZ(z);
    return nPosition ? m_vecLayers[*nPosition] : nullptr;
}

IToolPathLayer* ToolPath::GetLayer(std::uint64_t nIndexLayer)
{
    DBC_PRECONDITION_AS(nIndexLayer < m_vecLayers.size(), "nIndexLayer >= 0 && nIndexLayer < m_vecLayers.size()", "");
    return nIndexLayer < m_vecLayers.size() ? m_vecLayers[nIndexLayer] : nullptr;
}

void ToolPath::GetLayerHeights(TVX::vector<double>& heights)
{
    for (const auto* pLayer : m_vecLayers) {
        if (pLayer) heights.push_back(pLayer->GetZ());
    }
}

IToolPathProfile* ToolPath::GetProfile(std::uint64_t nIndexProfile)
{
    return nIndexProfile < m_profiles.size() ? m_profiles[nIndexProfile] : nullptr;
}

IToolPathProfile* ToolPath::FindProfile(IToolPathProfile* pProfile)
{
    if (!pProfile) return nullptr;
    for (auto* pStored : m_profiles) {
        if (pStored && std::fabs(pStored->GetSpeed() - pProfile->GetSpeed()) <= kProfileTolerance &&
            std::fabs(pStored->GetLaserPower() - pProfile->GetLaserPower()) <= kProfileTolerance &&
            std::fabs(pStored->GetDiameter() - pProfile->GetDiameter()) <= kProfileTolerance) {
            return pStored;
        }
    }
    return nullptr;
}

bool ToolPath::GetProfileIndex(IToolPathProfile* pProfile, std::uint64_t& nIndexProfile)
{
    const auto found = std::find(m_profiles.begin(), m_profiles.end(), pProfile);
    if (found == m_profiles.end()) return false;
    nIndexProfile = static_cast<std::uint64_t>(found - m_profiles.begin());
    return true;
}

void ToolPath::SetLayers(const LayerList& layers)
{
    m_vecLayers = layers;
    for (auto* pLayer : m_vecLayers) {
        if (pLayer) pLayer->SetPath(this);
    }
}

// ---------------------------------------------------------------------------
// Merging

/// Maps the metadata records of incoming toolpaths onto this toolpath's
/// list, so that every moved sequence keeps its kind.
class MetaDataRemap {
public:
    explicit MetaDataRemap(MetaDataList& target) : m_target(target) {}

    /// Puts the "hatching" record first when this toolpath had none, so its
    /// own sequences (hatching by default) stay hatching.
    void PrepareTarget(const LayerList& ownLayers)
    {
        if (!m_target.empty()) return;
        m_target.push_back(NewRecord({kHatching}));
        for (auto* pLayer : ownLayers) {
            if (!pLayer) continue;
            for (auto* pSequence : pLayer->GetSequences()) {
                if (auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence)) pOwn->SetMetaDataIndex(0);
            }
        }
    }

    /// The index here for the sequence's record in pSource.
    std::uint64_t Map(const ToolPathSequence& sequence, IToolPath* pSource)
    {
        if (!pSource || pSource->GetMetaData().empty()) return IndexOf({kHatching});
        const MetaDataList& source = pSource->GetMetaData();
        const std::uint64_t nIndex = sequence.GetMetaDataIndex();
        // A sequence that named no record keeps naming none.
        if (nIndex >= source.size() || !source[nIndex]) return std::numeric_limits<std::uint64_t>::max();
        IToolPathMetaData* pRecord = source[nIndex];
        const auto known = m_known.find(pRecord);
        if (known != m_known.end()) return known->second;
        const std::uint64_t nMapped = IndexOf(pRecord->GetTypeStrings());
        m_known.emplace(pRecord, nMapped);
        return nMapped;
    }

private:
    static IToolPathMetaData* NewRecord(const TypeStrings& typeStrings)
    {
        IToolPathMetaData* pRecord = CreateToolPathMetaData();
        if (!pRecord) throw std::bad_alloc();
        for (const auto& typeString : typeStrings) pRecord->AddTypeString(typeString);
        return pRecord;
    }

    std::uint64_t IndexOf(const TypeStrings& typeStrings)
    {
        for (std::size_t nIndex = 0; nIndex < m_target.size(); ++nIndex) {
            if (m_target[nIndex] && m_target[nIndex]->GetTypeStrings() == typeStrings) return nIndex;
        }
        m_target.push_back(NewRecord(typeStrings));
        return m_target.size() - 1;
    }

    MetaDataList& m_target;
    std::map<const IToolPathMetaData*, std::uint64_t> m_known;
};

struct ToolPath::PlannedMove {
    std::size_t nIncoming;
    std::size_t nPosition;
};

namespace {

bool SourcesHaveMetaData(const LayerList& incoming)
{
    return std::any_of(incoming.begin(), incoming.end(), [](IToolPathLayer* pLayer) {
        IToolPath* pSource = PathOfLayer(pLayer);
        return pSource && !pSource->GetMetaData().empty();
    });
}

} // namespace

void ToolPath::LoadIncoming(IToolPathLayer* pLayer)
{
    auto* pSource = dynamic_cast<ToolPath*>(PathOfLayer(pLayer));
    if (!pSource) return;
    if (pLayer->GetSequences().empty() && pSource->GetReader()) pSource->Load3DPoints(pLayer);
    auto* pLayerImpl = dynamic_cast<ToolPathLayer*>(pLayer);
    const bool bNeedsPoints = pLayerImpl ? !pLayerImpl->IsCompletelyLoaded() : !pLayer->IsLoaded3DPoints();
    if (bNeedsPoints && pSource->GetFile()) pSource->GetFile()->Load3DPoints(pLayer);
}

void ToolPath::RemapProfile(ToolPathSequence& sequence)
{
    IToolPathProfile* pProfile = sequence.GetProfile();
    if (!pProfile) return;
    std::uint64_t nIndex = 0;
    IToolPathProfile* pFound = FindProfile(pProfile);
    if (!pFound || !GetProfileIndex(pFound, nIndex)) {
        IToolPathProfile* pCopy = CreateToolPathProfile();
        if (!pCopy) throw std::bad_alloc();
        pCopy->SetSpeed(pProfile->GetSpeed());
        pCopy->SetLaserPower(pProfile->GetLaserPower());
        pCopy->SetDiameter(pProfile->GetDiameter());
        AddProfile(pCopy);
        nIndex = m_profiles.size() - 1;
    }
    sequence.SetProfileIndex(nIndex);
}

void ToolPath::MoveLayer(const PlannedMove& move, MetaDataRemap& metaData, LayerList& vecLayers, bool bRemapMetaData)
{
    IToolPathLayer* pIncoming = vecLayers[move.nIncoming];
    IToolPath* pSource = PathOfLayer(pIncoming);
    for (auto* pSequence : pIncoming->GetSequences()) {
        auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence);
        if (!pOwn) continue;
        RemapProfile(*pOwn);
        if (bRemapMetaData) pOwn->SetMetaDataIndex(metaData.Map(*pOwn, pSource));
        pOwn->SetKeepsPoints(true);
    }
    pIncoming->SetPath(this);
    IToolPathLayer* pFound = m_vecLayers[move.nPosition];
    const std::uint64_t layerIndex = pFound->GetIndex();
    DBC_ASSERT(layerIndex > 0);
    pIncoming->SetIndex(move.nPosition + 1);
    pIncoming->SetThickness(pFound->GetThickness());
    delete pFound;
    m_vecLayers[move.nPosition] = pIncoming;
    vecLayers[move.nIncoming] = nullptr;
    pIncoming->GetBox();
}

// Every incoming layer that will move is loaded (sequences and points, from
// its own file) before anything changes, so a failed read leaves both
// toolpaths as they were. Moved sequences keep their points for good: their
// file positions belong to the other file.
void ToolPath::MergeLayers(LayerList& vecLayers)
{
    if (&vecLayers == &m_vecLayers) return;

    std::vector<PlannedMove> moves;
    for (std::size_t nIncoming = 0; nIncoming < vecLayers.size(); ++nIncoming) {
        IToolPathLayer* pIncoming = vecLayers[nIncoming];
        if (!pIncoming || PathOfLayer(pIncoming) == this) continue;
        const auto nPosition = FindLayerPositionAtZ(pIncoming->GetZ());
        if (!nPosition) continue;
        LoadIncoming(pIncoming);
        if (pIncoming->GetSequences().empty()) continue;
        moves.push_back({nIncoming, *nPosition});
    }

    LayerList moving;
    for (const auto& move : moves) moving.push_back(vecLayers[move.nIncoming]);
    const bool bRemapMetaData = !m_metaData.empty() || SourcesHaveMetaData(moving);
    MetaDataRemap metaData(m_metaData);
    if (bRemapMetaData && !moves.empty()) metaData.PrepareTarget(m_vecLayers);
    for (const auto& move : moves) MoveLayer(move, metaData, vecLayers, bRemapMetaData);

    for (auto* pLeft : vecLayers) {
        if (PathOfLayer(pLeft) != this) delete pLeft;
    }
    vecLayers.clear();
    DBC_POSTCONDITION(vecLayers.empty());
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX

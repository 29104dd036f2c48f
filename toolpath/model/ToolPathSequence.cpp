/*
 * Holds the scan points of one sequence and derives its vector count, x and y extent, build time
 * and float lists from them. The points, the layout flag and the vector count belong together:
 * Set2DPoints, Set3DPoints and LoadPoints update them as a group, while SetData sets the count
 * from file data before any points are loaded. A layer must be set before points are added.
 * Profile and metadata are kept as indices and looked up through the layer's toolpath on each
 * call. GetTime and ExpandBox walk the points with a ToolPathVectorIterator, so both follow either
 * layout.
 */
#include "toolpath/model/ToolPathSequence.h"

#include <algorithm>
#include <cmath>

#include "foundation/DBC.h"
#include "toolpath/model/Allocation.h"
#include "toolpath/model/ToolPathLayer.h"
#include "toolpath/model/ToolPathRecords.h"
#include "toolpath/model/ToolPathVectorIterator.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

namespace {

double Distance(const TVX::Math::Point3& a, const TVX::Math::Point3& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

/// The vectors that nPoints points make in the layout the caller asked for.
std::uint64_t VectorsOf(std::uint64_t nPoints, bool bContinuousLine)
{
    // Six points make 5 vectors as a continuous line and 3 as separate pairs. The test for zero
    // keeps the unsigned subtraction from wrapping when there are no points.
    return bContinuousLine ? (nPoints > 0 ? nPoints - 1 : 0) : nPoints / 2;
}

// Height is left out: only x and y are widened. The box's own starting values take part in the
// comparison, so they must not already cover more than the caller means.
void Widen(Box3& box, const TVX::Math::Point3& point)
{
    box.minX = std::min(box.minX, point.x);
    box.maxX = std::max(box.maxX, point.x);
    box.minY = std::min(box.minY, point.y);
    box.maxY = std::max(box.maxY, point.y);
}

} // namespace

IToolPathSequence* CreateToolPathSequence() { return NewOrNull<ToolPathSequence>(); }

// A null pointer or another implementation of the interface gives 0, which is also a valid index,
// so the result alone does not tell these cases apart.
std::uint64_t GetMetaDataIndex(const IToolPathSequence* pSequence)
{
    const auto* pOwn = dynamic_cast<const ToolPathSequence*>(pSequence);
    return pOwn ? pOwn->GetMetaDataIndex() : 0;
}

ToolPathSequence::~ToolPathSequence()
{
    // The criticality is owned by the sequence; the layer is only referred to and must not be
    // deleted here.
    delete m_pCriticality;
}

// The iterator keeps a bare pointer to this sequence, so the sequence must outlive it.
std::unique_ptr<IToolPathVectorIterator> ToolPathSequence::GetVectorIterator()
{
    return std::make_unique<ToolPathVectorIterator>(this, 0);
}

IToolPath* ToolPathSequence::PathOrNull() const
{
    return PathOfLayer(m_pLayer);
}

// The first load decides the layout. Later loads may only append separate vectors, because joining
// a second line to a first would create a vector between them that nobody asked for.
void ToolPathSequence::AddPoints(PointVector&& points, bool bContinuousLine)
{
    if (m_points.empty()) {
        m_points = std::move(points);
        m_bVectorMode = !bContinuousLine;
    } else {
        DBC_PRECONDITION_C(! bContinuousLine, "Only allowed for not continuous lines");
        m_points.insert(m_points.end(), points.begin(), points.end());
    }
    // Counted over all points now held, not just the new ones: 4 points followed by 6 more give 5
    // vectors.
    m_nVectors = VectorsOf(m_points.size(), bContinuousLine);
}

// Finishes LoadPoints, which has replaced the points instead of appending to them, so the layout
// flag is set anew each time.
void ToolPathSequence::SetLoadedLayout(std::size_t nPoints, bool bContinuousLine)
{
    DBC_ASSERT_AS(m_points.size() == nPoints, "m_points.size() == points2D.size() / 2",
                  "From a array of floats (x1,y1,x2,y2,...) to an array of points (p1,p2,...)");
    m_bVectorMode = !bContinuousLine;
    m_nVectors = VectorsOf(m_points.size(), bContinuousLine);
}

// Only a missing layer makes the result false, since without it there is no z to give the points.
// The other conditions are reported but do not change the result.
bool ToolPathSequence::CheckPoints2D(std::size_t nValues, bool bContinuousLine) const
{
    const std::size_t numPoints = nValues / 2;
    DBC_PRECONDITION_AS(nValues >= 4, "points2D.size() >= 4", "At least 2 points (with each 2 coordinates) are required");
    DBC_PRECONDITION_AS(m_pLayer != nullptr, "this->GetLayer() != nullptr",
                        "First add the sequence to layer before adding points, needed for the z-level");
    // Eight values are 4 points and pass in both layouts; six are 3 points, which fit a continuous
    // line but leave a separate vector without its end.
    if (!bContinuousLine) {
        DBC_PRECONDITION_C(! (numPoints % 2),
                           "Number of points must be even when creating points by vector, each vector has 2 points");
    }
    return m_pLayer != nullptr;
}

void ToolPathSequence::Set2DPoints(const TVX::vector<double>& points2D, bool bContinuousLine)
{
    if (!CheckPoints2D(points2D.size(), bContinuousLine)) return;
    // Must be taken before AddPoints: the size comparison below holds only if no earlier points
    // were there to be added to.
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
    // AddPoints takes over the storage it is given, so it gets a copy and the caller's list stays
    // intact. The z values are the caller's own, not the layer's.
    AddPoints(PointVector(points3D), bContinuousLine);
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

// Counts three coordinates per point, from the vector count and not from the loaded points, so it
// also works before loading. Four vectors give 24 floats as pairs (8 points) and 15 as a line (5
// points).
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

// An index beyond the metadata list or an empty entry there counts as not of the type.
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
    // Setting the same object again must not delete it, as it is about to be stored. Passing null
    // deletes the old one and leaves none.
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

// Gives -1.0 when there is no usable length, profile or speed. A length of 10 at speed 500 gives
// 0.02. Gaps between separate vectors are not included, since the iterator yields just the vectors
// themselves.
double ToolPathSequence::GetTime()
{
    DBC_PRECONDITION(this->IsLoaded3DPoints());
    double length = 0.0;
    ToolPathVectorIterator iterator(this, 0);
    while (iterator.HasNext()) {
        const PointPair vector = iterator.Next();
        length += Distance(*vector.first, *vector.second);
    }
    // Written as a negated comparison so that a NaN length is refused too.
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

// In a toolpath without any metadata, every sequence counts as hatching.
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

// Returns x, y pairs to the caller without storing them in m_points.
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

// The vector count and layout flag stay, so the sequence still knows how much to read when its
// points are needed again.
void ToolPathSequence::Unload3DPoints()
{
    if (m_bKeepsPoints) return;
    m_points.clear();
}

void ToolPathSequence::ReleasePoints()
{
    // Swapping with an empty list frees the storage, which clear alone would keep. Kept points are
    // dropped as well.
    PointVector().swap(m_points);
}

PointVector ToolPathSequence::GetAllPoints() const
{
    DBC_PRECONDITION_C(this->IsLoaded3DPoints(),
                       "Make sure ToolPathLayer->Load3DPoints() is called before calling ToolPathSequence::GetAllPoints()");
    return m_points;
}

// The pointer leads into m_points, so appending, unloading or releasing points makes it invalid.
TVX::Math::Point3* ToolPathSequence::GetPoint(std::uint64_t index)
{
    DBC_PRECONDITION_C(! m_points.empty(),
                       "Make sure GetAllPoints is called first, and don't call for empty sequences ");
    DBC_PRECONDITION_AS(index < m_points.size(), "index >= 0 && index < m_points.size()", "");
    return index < m_points.size() ? &m_points[index] : nullptr;
}

// Leaves the points and the layout flag alone. The vector count given here stands until a load of
// points computes it again.
void ToolPathSequence::SetData(std::uint64_t nIndexMetaData, std::uint64_t nIndexProfile, std::uint64_t nPosition,
                               std::uint64_t nVectors)
{
    m_nIndexMetaData = nIndexMetaData;
    m_indexProfile = nIndexProfile;
    m_nPosition = nPosition;
    m_nVectors = nVectors;
}

// Without loaded points the box stays unchanged. Inner points of a continuous line are visited
// twice, which does not alter the result.
void ToolPathSequence::ExpandBox(Box3& box)
{
    ToolPathVectorIterator iterator(this, 0);
    while (iterator.HasNext()) {
        const PointPair vector = iterator.Next();
        Widen(box, *vector.first);
        Widen(box, *vector.second);
    }
}

} // namespace TVX::Mfg::AM::Shared

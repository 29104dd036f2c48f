#pragma once
// The toolpath model as the host and every reader see it: a toolpath holds
// layers, a layer holds sequences of scan vectors, and each sequence names a
// profile (laser settings) and a metadata record (sequence kind) of its
// toolpath by index. Every object reached through these interfaces is
// deleted by its owner through the virtual destructor.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "quorv/Memory.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared {

class IPathReader;
class IToolPathLayer;
class IToolPathSequence;

// ---------------------------------------------------------------------------
// Records

/// Laser settings of one exposure; values carry the units of the file they
/// were read from.
class TESSSHARED_API IToolPathProfile {
public:
    virtual ~IToolPathProfile() = default;
    virtual double GetDiameter() const = 0;
    virtual void SetDiameter(double diameter) = 0;
    virtual double GetLaserPower() const = 0;
    virtual void SetLaserPower(double laserPower) = 0;
    virtual double GetSpeed() const = 0;
    virtual void SetSpeed(double speed) = 0;
};

using TypeStrings = TVX::vector<std::string>;

/// The type strings ("border", "hatching", "faceup", ...) of one kind of
/// sequence, in the order they were added; duplicates allowed.
class TESSSHARED_API IToolPathMetaData {
public:
    virtual ~IToolPathMetaData() = default;
    /// The record keeps ownership.
    virtual TypeStrings& GetTypeStrings() = 0;
    /// Appends a copy; an empty string is reported and appended all the same.
    virtual void AddTypeString(const std::string& typeString) = 0;
    /// Exact, case-sensitive comparison.
    virtual bool HasTypeString(const std::string& typeString) const = 0;
};

using CriticalityValues = TVX::vector<TVX::vector<float>>;

/// Criticality values of a sequence: one inner vector per scan vector, in
/// vector order. The values never change.
class TESSSHARED_API IToolPathCriticality {
public:
    virtual ~IToolPathCriticality() = default;
    /// The record keeps ownership.
    virtual CriticalityValues& GetValues() = 0;
};

// ---------------------------------------------------------------------------
// Shared types

using ProfileList = TVX::vector<IToolPathProfile*>;
using MetaDataList = TVX::vector<IToolPathMetaData*>;
using LayerList = TVX::vector<IToolPathLayer*>;
using SequenceList = TVX::vector<IToolPathSequence*>;
using PointVector = std::vector<TVX::Math::Point3, TVX::Memory::SMAlloc<TVX::Math::Point3>>;
/// (start, end) of a vector, or the two ends of a jump; null when absent.
/// Points into the sequence's loaded points, valid until they change.
using PointPair = std::pair<const TVX::Math::Point3*, const TVX::Math::Point3*>;

/// Axis-aligned box: minimum point then maximum point.
struct Box3 {
    double minX = 0.0;
    double minY = 0.0;
    double minZ = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    double maxZ = 0.0;
};

// ---------------------------------------------------------------------------
// Model

/// An ordered list of layers plus the profile and metadata lists that the
/// sequences index. Owns everything in its three lists.
class TESSSHARED_API IToolPath {
public:
    virtual ~IToolPath() = default;
    /// The owning file's reader (made on first use); null without a file.
    virtual IPathReader* GetReader() = 0;
    /// Has the reader load the layer's own data (its sequences, for readers
    /// that create them on demand).
    virtual void Load3DPoints(IToolPathLayer* pLayer) = 0;
    /// The first layer whose z lies within a tenth of its own thickness.
    virtual IToolPathLayer* GetLayerAtZ(double z) = 0;
    /// The layer at a position counted from 0; null outside the list.
    virtual IToolPathLayer* GetLayer(std::uint64_t nIndexLayer) = 0;
    virtual std::uint64_t GetNumberLayers() const = 0;
    /// Appends every layer's z, in list order, without clearing.
    virtual void GetLayerHeights(TVX::vector<double>& heights) = 0;
    /// Null outside the list.
    virtual IToolPathProfile* GetProfile(std::uint64_t nIndexProfile) = 0;
    virtual ProfileList& GetProfiles() = 0;
    /// Replaces the list by a copy; the caller owns what it leaves out.
    virtual void SetProfiles(const ProfileList& profiles) = 0;
    /// The toolpath owns the profile from then on.
    virtual void AddProfile(IToolPathProfile* pProfile) = 0;
    /// The first stored profile equal in value (within 1e-10 each).
    virtual IToolPathProfile* FindProfile(IToolPathProfile* pProfile) = 0;
    /// The position of that very profile object.
    virtual bool GetProfileIndex(IToolPathProfile* pProfile, std::uint64_t& nIndexProfile) = 0;
    virtual MetaDataList& GetMetaData() = 0;
    /// Replaces the list by a copy; the caller owns what it leaves out.
    virtual void SetMetaData(const MetaDataList& metaData) = 0;
    virtual LayerList& GetLayers() = 0;
    /// Replaces the list by a copy (the caller owns what it leaves out) and
    /// makes this toolpath the path of every layer in it.
    virtual void SetLayers(const LayerList& layers) = 0;
    virtual void SetFormatFlag(bool bFormat) = 0;
    virtual bool GetFormatFlag() const = 0;
    /// True for millimetres, false for inches.
    virtual bool UseMetricUnitSystem() const = 0;
    virtual void SetUseMetricUnitSystem(bool bMetric) = 0;
};

/// One build height: z, thickness, 1-based index and the sequences exposed
/// there. Owns its sequences.
class TESSSHARED_API IToolPathLayer {
public:
    virtual ~IToolPathLayer() = default;
    virtual double GetZ() const = 0;
    virtual void SetZ(double z) = 0;
    virtual double GetThickness() const = 0;
    virtual void SetThickness(double thickness) = 0;
    virtual std::uint64_t GetIndex() const = 0;
    virtual void SetIndex(std::uint64_t nIndex) = 0;
    virtual SequenceList& GetSequences() = 0;
    virtual std::uint64_t GetNumberVectors() const = 0;
    virtual void Unload3DPoints() = 0;
    /// True when some sequence holds points.
    virtual bool IsLoaded3DPoints() const = 0;
    virtual void GetInfo(double& z, double& thickness, std::uint64_t& nSequences, std::uint64_t& nVectors) const = 0;
    virtual bool HasCriticality() const = 0;
    /// Takes the list over and becomes the layer of each sequence; the caller
    /// owns the sequences of a former list.
    virtual void SetSequences(SequenceList sequences) = 0;
    /// Exposure time of the loaded sequences; -1.0 while nothing is loaded,
    /// and while a loaded sequence with vectors of some length has no time
    /// (no profile, or a speed not above 0).
    virtual double GetTime() = 0;
    virtual IToolPath* GetPath() const = 0;
    virtual void SetPath(IToolPath* pPath) = 0;
    /// True once the box has been fixed.
    virtual bool HasBox() const = 0;
    /// The x,y span of the vectors at the layer's z.
    virtual Box3 GetBox() = 0;
};

/// Walks the vectors of one sequence. Must not outlive the sequence.
class TESSSHARED_API IToolPathVectorIterator {
public:
    virtual bool HasNext() const = 0;
    virtual PointPair Next() = 0;
    virtual PointPair First() = 0;
    virtual PointPair Last() = 0;
    virtual void Reset() = 0;
    /// The 1-based number of the vector returned last; 0 before the first.
    virtual std::uint64_t GetIndex() const = 0;
    /// Vector mode only: the next vector starts away from the current end.
    virtual bool hasJump() const = 0;
    virtual PointPair GetJump() const = 0;
    /// Iterators are deleted through this interface.
    virtual ~IToolPathVectorIterator() = default;
};

/// One run of scan vectors with one profile and one kind, either in vector
/// mode (a point pair per vector) or as a continuous line.
class TESSSHARED_API IToolPathSequence {
public:
    virtual ~IToolPathSequence() = default;
    virtual std::unique_ptr<IToolPathVectorIterator> GetVectorIterator() = 0;
    /// x,y pairs placed at the layer's z; appends to loaded points.
    virtual void Set2DPoints(const TVX::vector<double>& points2D, bool bContinuousLine) = 0;
    virtual void Set3DPoints(const PointVector& points3D, bool bContinuousLine) = 0;
    virtual void SetProfileIndex(std::uint64_t nIndexProfile) = 0;
    /// Coordinates the vectors need in 3-D: 6n in vector mode, 3(n + 1) on
    /// a continuous line.
    virtual std::uint64_t GetNumberFloats() const = 0;
    virtual std::uint64_t GetNumberVectors() const = 0;
    /// Where the coordinates start in the file, as the reader defines it.
    virtual std::uint64_t GetPosition() const = 0;
    virtual IToolPathProfile* GetProfile() = 0;
    virtual bool IsOfType(IToolPath* pPath, const std::string& typeString) const = 0;
    virtual IToolPathCriticality* GetCriticality() const = 0;
    /// Takes ownership; a different record held before is deleted.
    virtual void SetCriticality(IToolPathCriticality* pCriticality) = 0;
    virtual IToolPathLayer* GetLayer() const = 0;
    virtual void SetLayer(IToolPathLayer* pLayer) = 0;
    /// Length of the loaded vectors over the profile's speed; -1.0 when
    /// there is no time to give.
    virtual double GetTime() = 0;
    virtual bool IsBorder() const = 0;
    virtual bool IsHatching() const = 0;
    virtual bool IsFaceUp() const = 0;
    /// The x,y floats the toolpath's reader reads for this sequence.
    virtual TVX::vector<float> Read2DPoints() = 0;
    /// The loaded points as x,y floats.
    virtual TVX::vector<float> Get2DPoints() const = 0;
    virtual void Unload3DPoints() = 0;
    virtual bool IsLoaded3DPoints() const = 0;
    virtual PointVector GetAllPoints() const = 0;
    virtual std::uint64_t GetNumber3DPoints() const = 0;
    /// Null outside the loaded points.
    virtual TVX::Math::Point3* GetPoint(std::uint64_t index) = 0;
    virtual bool IsVectorMode() const = 0;
    virtual void SetVectorMode(bool bVectorMode) = 0;
    virtual void SetData(std::uint64_t nIndexMetaData, std::uint64_t nIndexProfile, std::uint64_t nPosition,
                         std::uint64_t nVectors) = 0;
    /// Widens the box in x and y by the points of every vector.
    virtual void ExpandBox(Box3& box) = 0;
};

// ---------------------------------------------------------------------------
// Factories: owning pointers, null when the platform allocator has no memory.

TESSSHARED_API IToolPathProfile* CreateToolPathProfile();
TESSSHARED_API IToolPathMetaData* CreateToolPathMetaData();
/// Takes the values over; the argument is left empty.
TESSSHARED_API IToolPathCriticality* CreateToolPathCriticality(CriticalityValues& values);
TESSSHARED_API IToolPathLayer* CreateToolPathLayer();
TESSSHARED_API IToolPathSequence* CreateToolPathSequence();

/// The metadata index a sequence was given (SetData); the interface itself
/// only answers kinds.
TESSSHARED_API std::uint64_t GetMetaDataIndex(const IToolPathSequence* pSequence);

// ---------------------------------------------------------------------------
// Conversions

/// x0, y0, x1, y1, ... narrowed to float; z is dropped.
TESSSHARED_API TVX::vector<float> ConvertTo2DPoints(const PointVector& points3D);
/// One point per pair of values at height z; an odd last value is dropped.
TESSSHARED_API PointVector ConvertTo3DPoints(const TVX::vector<float>& points2D, double z);
TESSSHARED_API PointVector ConvertTo3DPoints(const TVX::vector<double>& points2D, double z);
TESSSHARED_API TVX::vector<double> ConvertToDouble(TVX::vector<float>& values);
/// Raises 4300113 "Value exceeds max value" above 4294967295.
TESSSHARED_API std::uint32_t ConvertToUnit32(std::uint64_t value);

} // namespace TVX::Mfg::AM::Shared

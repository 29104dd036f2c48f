#pragma once
// The host's additive-manufacturing model as the library sees it: a build
// tray of part groups, their part regions with supports, and the meshes of
// those objects, faceted into triangles on request. Each object of the host
// implements several of these interfaces; callers move between them by
// dynamic_cast (a tray is a part group, a region or support is a meshed
// object, a meshed object is an object).
#include <cstdint>
#include <functional>

#include "quorv/Memory.h"
#include "quorv/UString.h"
#include "ztmath/Math.h"

// The model's classes are visible across library boundaries, so their type
// identity (dynamic_cast) is one in every library.
#if defined(_WIN32)
#  if defined(AMMODEL_BUILDING)
#    define AMMODEL_API __declspec(dllexport)
#  else
#    define AMMODEL_API __declspec(dllimport)
#  endif
#else
#  define AMMODEL_API __attribute__((visibility("default")))
#endif

namespace TVX::Mfg::AM::Model {

class IMeshBody;
class IPartRegion;
class ISupport;

/// Where a mesh stands on the tray: the transform its bodies' triangles are
/// faceted through (row-major, translation in elements 3, 7 and 11).
struct Placement {
    TVX::Math::TransformMatrix transform;
};

/// Called once per triangle: the triangle's number, the numbers of its
/// three vertices in the body, its three corners (in order) and its normal.
using FacetCallback =
    std::function<void(std::uint64_t, std::uint64_t*, TVX::Math::Point3*, TVX::Math::Vector3*)>;

class AMMODEL_API IMeshBody {
public:
    virtual ~IMeshBody();
    virtual bool IsSupport() const = 0;
    /// How many triangles FacetTriangles will deliver.
    virtual std::uint64_t GetTriangleCount() const = 0;
    /// Calls *pCallback once per triangle, placed by *pPlacement, before it
    /// returns. nFlags 0 is the plain faceting; *pTolerance is the chord
    /// tolerance (mm) of curved faces.
    virtual void FacetTriangles(const Placement* pPlacement, int nFlags, const double* pTolerance,
                                const FacetCallback* pCallback) const = 0;
};

class AMMODEL_API IMesh {
public:
    virtual ~IMesh();
    virtual Placement GetPlacement() const = 0;
    /// The mesh keeps ownership of its bodies.
    virtual TVX::vector<IMeshBody*> GetBodies() const = 0;
};

class AMMODEL_API IObject {
public:
    virtual ~IObject();
    virtual TVX::UString GetName() const = 0;
};

class AMMODEL_API IMeshedObject {
public:
    virtual ~IMeshedObject();
    /// The object keeps ownership; null for an object without a mesh.
    virtual IMesh* GetMesh() const = 0;
};

/// A support structure of a part region.
class AMMODEL_API ISupport {
public:
    virtual ~ISupport();
};

class AMMODEL_API IPartRegion {
public:
    virtual ~IPartRegion();
    virtual TVX::vector<ISupport*> GetSupports() const = 0;
};

class AMMODEL_API IPartGroup {
public:
    virtual ~IPartGroup();
    virtual TVX::vector<IPartGroup*> GetPartGroups() const = 0;
    /// The group's regions come in two lists, both owned by the group.
    virtual TVX::vector<IPartRegion*> GetPartRegionsA() const = 0;
    virtual TVX::vector<IPartRegion*> GetPartRegionsB() const = 0;
};

class AMMODEL_API IBuildTray {
public:
    virtual ~IBuildTray();
    /// Where the tray's build files are written.
    virtual TVX::UString GetOutputDirectory() const = 0;
};

} // namespace TVX::Mfg::AM::Model

#pragma once
// One triangle mesh of a 3MF build model as one build item places it.
#include <cstdint>
#include <memory>

#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_Layer.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The mesh's triangles and vertices in the package's unit, the combined
/// transform from its build item down through every component, its type,
/// name and UUID, the CLI slice file the package names for it, the slice
/// layers read from that file and a per-height store of polylines the host
/// fills (and keeps owning).
class IMeshObject {
public:
    virtual ~IMeshObject() = default;
    virtual bool HasLayers() const = 0;
    /// Replaces the layers by the reader's contours and hatch segments; the
    /// layers held before are destroyed with their polylines. When the
    /// reader raises, the former layers stay.
    virtual void ReadLayers(ISliceReader& reader) = 0;
    virtual const LayerVector& GetLayers() const = 0;
    /// Stores a copy of the vector under height (an exact key); the
    /// polylines are not taken over.
    virtual void SetPolylines(double height, const PolylineVector& polylines) = 0;
    /// The vector stored under height; a new height is added empty first.
    virtual PolylineVector& GetPolylines(double height) = 0;
    /// lib3MF's resource id of the mesh.
    virtual std::int32_t GetId() const = 0;
    /// "model", "support", "solidsupport" or "other".
    virtual TVX::UString GetType() const = 0;
    /// The leaf name of the object's CLI file or, after ExportStl, the name
    /// of the STL file written.
    virtual TVX::UString GetResourceFileName() const = 0;
    virtual TVX::UString GetUuid() const = 0;
    virtual TVX::UString GetName() const = 0;
    /// Three vertex indices per triangle; every placement of one mesh
    /// shares them (the same vector).
    virtual const TVX::vector<std::uint32_t>& GetTriangleIndices() const = 0;
    /// x, y, z per vertex, in the package's unit, not transformed; shared
    /// like the triangle indices.
    virtual const TVX::vector<double>& GetVertices() const = 0;
    /// Each vertex through the transform, divided by its w (kept at least
    /// 1e-19 away from zero).
    virtual TVX::vector<double> GetTransformedVertices() const = 0;
    /// Row-major; translation in elements 3, 7 and 11.
    virtual const TVX::Math::TransformMatrix& GetTransform() const = 0;
    /// Writes the transformed mesh in millimetres as the STL file
    /// "<UUID>.stl" in exportFolder and returns its full path; a mesh
    /// without a plain UUID gets a new one first. Raises 4300221 for a mesh
    /// without triangles, 4300207 "Failed to write 3MF file." for a folder
    /// that does not exist or cannot be written, and lib3MF's result with
    /// that message when the write fails.
    virtual TVX::UString ExportStl(const TVX::UString& exportFolder) = 0;
    /// lib3MF's unit code of the package the mesh was read from (see
    /// IModel::GetUnitCode); 1, millimetre, for a mesh no package filled.
    virtual std::uint32_t GetUnitCode() const = 0;
};

/// A new, empty mesh object with the identity transform, owned by the caller.
TESSSHARED_API std::unique_ptr<IMeshObject> CreateMeshObject(std::int32_t meshObjectId);

} // namespace TVX::Mfg::AM::Shared::_3MF

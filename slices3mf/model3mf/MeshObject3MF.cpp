// The mesh object: its fields, slice layers, polyline store and transformed
// vertices.
#include "slices3mf/model3mf/MeshObject3MF.h"
#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MeshObject3MF"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// Keeps w at least this far from zero.
constexpr double kMinimumW = 1e-19;

// Keeps the sign and counts zero as positive: 0 becomes 1e-19 and -1e-20 becomes -1e-19, so the
// division by w in GetTransformedVertices never divides by zero.
double AwayFromZero(double w)
{
    if (w >= 0.0 && w < kMinimumW) return kMinimumW;
    if (w < 0.0 && w > -kMinimumW) return -kMinimumW;
    return w;
}

} // namespace

MeshObject::MeshObject(std::int32_t meshObjectId) : m_id(meshObjectId)
{
    DBC_PRECONDITION(meshObjectId > 0);
}

bool MeshObject::HasLayers() const { return !m_layers.empty(); }

void MeshObject::ReadLayers(ISliceReader& reader)
{
    // Read first: when the reader raises, the former layers stay.
    LayerVector layers = reader.Read(CONTOUR_TYPE::POLYLINES);
    // The former layers end up in the local and go away on return. A reference obtained from
    // GetLayers names the member, so it shows the new layers from here on.
    m_layers.swap(layers);
}

const LayerVector& MeshObject::GetLayers() const { return m_layers; }

void MeshObject::SetPolylines(double height, const PolylineVector& polylines) { m_polylines[height] = polylines; }

// Asking for a height that has no entry adds an empty one, so this cannot be const. Changes made
// through the reference go straight into the store.
PolylineVector& MeshObject::GetPolylines(double height) { return m_polylines[height]; }

std::int32_t MeshObject::GetId() const { return m_id; }
TVX::UString MeshObject::GetType() const { return m_type; }
TVX::UString MeshObject::GetResourceFileName() const { return m_resourceFileName; }
TVX::UString MeshObject::GetUuid() const { return m_uuid; }
TVX::UString MeshObject::GetName() const { return m_name; }
const TVX::vector<std::uint32_t>& MeshObject::GetTriangleIndices() const { return m_triangleIndices; }
const TVX::vector<double>& MeshObject::GetVertices() const { return m_vertices; }
const TVX::Math::TransformMatrix& MeshObject::GetTransform() const { return m_transform; }

// Treats each vertex as a column (x, y, z, 1) and the matrix as four rows, with the translation in
// elements 3, 7 and 11 and the divisor w from the last row. With a plain shift by (10, 0, 0), w is
// 1 and (1, 2, 3) becomes (11, 2, 3). The unit code plays no part, so the results stay in the
// model's own unit.
TVX::vector<double> MeshObject::GetTransformedVertices() const
{
    const double* m = m_transform.m;
    const TVX::vector<double>& vertices = m_vertices;
    TVX::vector<double> vecTransformedVertices;
    vecTransformedVertices.reserve(vertices.size());
    // Written as i + 2 so that an empty array does not wrap around. An incomplete last triple is
    // left out: 7 values give 6, and the size check below then fails.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const double x = vertices[i];
        const double y = vertices[i + 1];
        const double z = vertices[i + 2];
        const double w = AwayFromZero(x * m[12] + y * m[13] + z * m[14] + m[15]);
        vecTransformedVertices.push_back((x * m[0] + y * m[1] + z * m[2] + m[3]) / w);
        vecTransformedVertices.push_back((x * m[4] + y * m[5] + z * m[6] + m[7]) / w);
        vecTransformedVertices.push_back((x * m[8] + y * m[9] + z * m[10] + m[11]) / w);
    }
    DBC_PRECONDITION(vecTransformedVertices.size() == vertices.size());
    return vecTransformedVertices;
}

void MeshObject::SetGeometry(const TVX::vector<std::uint32_t>& triangleIndices, const TVX::vector<double>& vecVertices)
{
    // The explicit temporaries make the copies and select the overload that takes both over;
    // passing the parameters on as they are would call this same function again.
    SetGeometry(TVX::vector<std::uint32_t>(triangleIndices), TVX::vector<double>(vecVertices));
}

void MeshObject::SetGeometry(TVX::vector<std::uint32_t>&& triangleIndices, TVX::vector<double>&& vecVertices)
{
    // A named rvalue reference is an lvalue, hence the moves. All overloads end in the shared one,
    // which holds the checks.
    SetGeometry(SharedArray<std::uint32_t>(std::move(triangleIndices)), SharedArray<double>(std::move(vecVertices)));
}

void MeshObject::SetGeometry(const SharedArray<std::uint32_t>& triangleIndices, const SharedArray<double>& vecVertices)
{
    DBC_PRECONDITION(!triangleIndices.empty());
    DBC_PRECONDITION(!vecVertices.empty());
    m_triangleIndices = triangleIndices;
    m_vertices = vecVertices;
}

void MeshObject::SetType(const TVX::UString& meshType)
{
    DBC_PRECONDITION(!meshType.empty());
    m_type = meshType;
}

void MeshObject::SetName(const TVX::UString& modelName)
{
    DBC_PRECONDITION(!modelName.empty());
    m_name = modelName;
}

void MeshObject::SetResourceFileName(const TVX::UString& resourceFileName)
{
    DBC_PRECONDITION(!resourceFileName.empty());
    m_resourceFileName = resourceFileName;
}

// The model sets this on the first placement of an object only, so GetUuid on the others still
// gives the initial value.
void MeshObject::SetUuid(const TVX::UString& Uuid)
{
    DBC_PRECONDITION(!Uuid.empty());
    m_uuid = Uuid;
}

void MeshObject::SetTransform(const TVX::Math::TransformMatrix& transform) { m_transform = transform; }
void MeshObject::SetUnits(std::int32_t unitCode) { m_unitCode = unitCode; }
std::uint32_t MeshObject::GetUnitCode() const { return static_cast<std::uint32_t>(m_unitCode); }

// The new mesh has its id and unit code 1, but no geometry yet.
std::unique_ptr<IMeshObject> CreateMeshObject(std::int32_t meshObjectId)
{
    return std::unique_ptr<IMeshObject>(new MeshObject(meshObjectId));
}

} // namespace TVX::Mfg::AM::Shared::_3MF

#pragma once
// The mesh object of the build model and the conversions of its STL export.
#include <cstdint>
#include <vector>

#include "Mfg_AM_Shared_MeshObject3MF.h"
#include "Model/Classes/NMR_ModelTypes.h"
#include "slices3mf/model3mf/SharedArray.h"

namespace TVX::Mfg::AM::Shared::_3MF {

class MeshObject : public IMeshObject {
public:
    TVX_PLATFORM_NEW_DELETE

    explicit MeshObject(std::int32_t meshObjectId);

    bool HasLayers() const override;
    void ReadLayers(ISliceReader& reader) override;
    const LayerVector& GetLayers() const override;
    void SetPolylines(double height, const PolylineVector& polylines) override;
    PolylineVector& GetPolylines(double height) override;
    std::int32_t GetId() const override;
    TVX::UString GetType() const override;
    TVX::UString GetResourceFileName() const override;
    TVX::UString GetUuid() const override;
    TVX::UString GetName() const override;
    const TVX::vector<std::uint32_t>& GetTriangleIndices() const override;
    const TVX::vector<double>& GetVertices() const override;
    TVX::vector<double> GetTransformedVertices() const override;
    const TVX::Math::TransformMatrix& GetTransform() const override;
    TVX::UString ExportStl(const TVX::UString& exportFolder) override;
    std::uint32_t GetUnitCode() const override;

    /// Copies both.
    void SetGeometry(const TVX::vector<std::uint32_t>& triangleIndices, const TVX::vector<double>& vecVertices);
    /// Takes both over.
    void SetGeometry(TVX::vector<std::uint32_t>&& triangleIndices, TVX::vector<double>&& vecVertices);
    /// Shares both with the other placements of the same mesh.
    void SetGeometry(const SharedArray<std::uint32_t>& triangleIndices, const SharedArray<double>& vecVertices);
    void SetType(const TVX::UString& meshType);
    void SetName(const TVX::UString& modelName);
    void SetResourceFileName(const TVX::UString& resourceFileName);
    void SetUuid(const TVX::UString& Uuid);
    void SetTransform(const TVX::Math::TransformMatrix& transform);
    void SetUnits(std::int32_t unitCode);
    /// Writes the mesh through lib3MF as an STL file at outputStl, in
    /// millimetres, with COM initialised for the call.
    void WriteStl(const TVX::UString& outputStl);

private:
    std::int32_t m_id;
    TVX::UString m_type;
    TVX::UString m_name;
    TVX::UString m_uuid;
    SharedArray<std::uint32_t> m_triangleIndices;
    SharedArray<double> m_vertices;
    TVX::UString m_resourceFileName;
    LayerVector m_layers;
    HeightPolylineMap m_polylines;
    TVX::Math::TransformMatrix m_transform;
    /// lib3MF's unit code; a mesh the model never filled is in millimetres.
    std::int32_t m_unitCode = 1;
};

/// A copy of matrix with its translation (elements 3, 7, 11) in millimetres.
TVX::Math::TransformMatrix ConvertTransformToMM(const TVX::Math::TransformMatrix& matrix, std::int32_t unitCode);
/// One record of three floats per vertex, each coordinate times scale.
std::vector<NMR::MODELMESHVERTEX> ConvertVerticesToFloat(const TVX::vector<double>& vertices, double scale);
/// One record of three indices per triangle.
std::vector<NMR::MODELMESHTRIANGLE> ConvertIndicesToTriangles(const TVX::vector<std::uint32_t>& triangleIndices);
/// 36 characters in the groups 8-4-4-4-12 of hex digits: safe as a file name.
bool IsPlainUuid(const TVX::UString& uuid);

} // namespace TVX::Mfg::AM::Shared::_3MF

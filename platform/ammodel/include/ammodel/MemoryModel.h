#pragma once
// A small in-memory build tray for programs without the host: trays, part
// groups, regions and supports filled with triangles, whose bodies record
// how they were faceted.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ammodel/Model.h"

namespace TVX::Mfg::AM::Model {

struct Triangle {
    TVX::Math::Point3 corners[3];
};
using Triangles = std::vector<Triangle>;

/// The twelve triangles of the axis-aligned box from low to high, wound
/// counter-clockwise seen from outside.
AMMODEL_API Triangles BoxTriangles(const TVX::Math::Point3& low, const TVX::Math::Point3& high);

class AMMODEL_API MemoryBody : public IMeshBody {
public:
    MemoryBody(Triangles triangles, bool bSupport);
    bool IsSupport() const override { return m_bSupport; }
    /// The triangles held, unless another count was announced.
    std::uint64_t GetTriangleCount() const override;
    /// Delivers every triangle held, each corner placed by the transform.
    void FacetTriangles(const Placement* pPlacement, int nFlags, const double* pTolerance,
                        const FacetCallback* pCallback) const override;

    /// Makes GetTriangleCount answer n whatever the body holds, so that it
    /// delivers fewer or more triangles than it announced.
    void AnnounceTriangles(std::uint64_t n) { m_announced = n; }
    int FacetCalls() const { return m_nFacetCalls; }
    /// What the last FacetTriangles received.
    double LastTolerance() const { return m_lastTolerance; }
    int LastFlags() const { return m_nLastFlags; }

private:
    Triangles m_triangles;
    bool m_bSupport;
    std::optional<std::uint64_t> m_announced;
    mutable int m_nFacetCalls = 0;
    mutable double m_lastTolerance = 0.0;
    mutable int m_nLastFlags = 0;
};

class AMMODEL_API MemoryMesh : public IMesh {
public:
    Placement GetPlacement() const override { return m_placement; }
    TVX::vector<IMeshBody*> GetBodies() const override;
    void SetPlacement(const Placement& placement) { m_placement = placement; }
    MemoryBody& AddBody(Triangles triangles, bool bSupport);

private:
    Placement m_placement;
    std::vector<std::unique_ptr<MemoryBody>> m_bodies;
};

/// A named object with a mesh: what regions and supports share.
class AMMODEL_API MemoryMeshedObject : public IMeshedObject, public IObject {
public:
    explicit MemoryMeshedObject(TVX::UString name) : m_name(std::move(name)) {}
    IMesh* GetMesh() const override { return m_mesh.get(); }
    TVX::UString GetName() const override { return m_name; }
    MemoryMesh& Mesh() { return *m_mesh; }

private:
    TVX::UString m_name;
    std::unique_ptr<MemoryMesh> m_mesh = std::make_unique<MemoryMesh>();
};

class AMMODEL_API MemorySupport : public ISupport, public MemoryMeshedObject {
public:
    explicit MemorySupport(TVX::UString name) : MemoryMeshedObject(std::move(name)) {}
};

class AMMODEL_API MemoryPartRegion : public IPartRegion, public MemoryMeshedObject {
public:
    explicit MemoryPartRegion(TVX::UString name) : MemoryMeshedObject(std::move(name)) {}
    TVX::vector<ISupport*> GetSupports() const override;
    MemorySupport& AddSupport(TVX::UString name);

private:
    std::vector<std::unique_ptr<MemorySupport>> m_supports;
};

class AMMODEL_API MemoryPartGroup : public IPartGroup {
public:
    TVX::vector<IPartGroup*> GetPartGroups() const override;
    TVX::vector<IPartRegion*> GetPartRegionsA() const override;
    TVX::vector<IPartRegion*> GetPartRegionsB() const override;
    MemoryPartGroup& AddPartGroup();
    MemoryPartRegion& AddRegionA(TVX::UString name);
    MemoryPartRegion& AddRegionB(TVX::UString name);

private:
    std::vector<std::unique_ptr<MemoryPartGroup>> m_groups;
    std::vector<std::unique_ptr<MemoryPartRegion>> m_regionsA;
    std::vector<std::unique_ptr<MemoryPartRegion>> m_regionsB;
};

/// A tray is the part group of its part groups.
class AMMODEL_API MemoryBuildTray : public IBuildTray, public MemoryPartGroup {
public:
    explicit MemoryBuildTray(TVX::UString outputDirectory) : m_outputDirectory(std::move(outputDirectory)) {}
    TVX::UString GetOutputDirectory() const override { return m_outputDirectory; }

private:
    TVX::UString m_outputDirectory;
};

} // namespace TVX::Mfg::AM::Model

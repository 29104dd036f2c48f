#pragma once
// One FillBuildProcessor call: walks the tray, facets every mesh body into
// a triangle soup and hands it to the build processor the call makes.
#include <cstdint>
#include <memory>

#include "ammodel/Model.h"
#include "tessmw/Kit.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

class BuildProcessorFiller {
public:
    BuildProcessorFiller(const Model::IBuildTray* pBuildTray, double tolerance);
    BuildProcessorFiller(const BuildProcessorFiller&) = delete;
    BuildProcessorFiller& operator=(const BuildProcessorFiller&) = delete;

    /// Makes the processor, adds every region of every part group (list A,
    /// then list B), saves and returns the bin file's path.
    TVX::UString Fill();

private:
    /// The region's own bodies, then its supports' bodies.
    void AddPartRegion(const Model::IPartRegion* pPartRegion);
    void AddSupport(const Model::ISupport* pSupport);
    /// Every body of the object's mesh, under the object's name.
    void AddMeshedObject(const Model::IMeshedObject* pMeshedObject);
    void AddMeshBody(const Model::IMeshBody* pMeshBody, const Model::Placement& placement);

    const Model::IBuildTray* m_pBuildTray;
    std::unique_ptr<MW::IBuildProcessor> m_pBuildProcessor;
    /// mm; passed by address to every FacetTriangles.
    double m_tolerance;
    /// The name of the object whose bodies are being added.
    TVX::UString m_name;
    /// The bin file, named in the errors.
    TVX::UString m_binFile;
};

} // namespace TVX::Mfg::AM::Shared

// A 3MF build package read into a model and used as a host does: every
// build item's options and mesh objects with their transformed vertices,
// and the first small mesh exported as STL. An input that starts with "PK"
// is taken as the package itself; any other is a 4-byte little-endian
// length L, L bytes of model XML and the build ticket, packed here with the
// package's fixed parts into a valid package. Platform errors are the
// model's documented refusals.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_BuildItem3MF.h"
#include "Mfg_AM_Shared_MeshObject3MF.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
    "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
    "relationships+xml\"/><Default Extension=\"model\" ContentType=\"application/vnd.ms-package."
    "3dmanufacturing-3dmodel+xml\"/></Types>";
const char* const kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships\"><Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" Type=\"http://schemas."
    "microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";

/// Triangles up to which a mesh is worth writing as STL on every run.
constexpr std::size_t kExportedTriangles = 4096;

std::string PackageOf(const Fuzz::Scratch& scratch, const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratch.File("build.3mf");
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') return scratch.Write("build.3mf", data, size);
    const auto [model, ticket] = Fuzz::SplitAtLength(data, size);
    Fuzz::Entries entries{{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRelationships},
                          {"3D/3dmodel.model", model}};
    if (!ticket.empty()) entries.emplace_back("Metadata/BuildTicket.mbt", ticket);
    Fuzz::WriteStoredZip(path, entries);
    return path;
}

void UseModel(_3MF::IModel& model, const std::string& exportFolder)
{
    model.GetBuildStrategyMap();
    model.GetUnits();
    bool exported = false;
    for (const auto& item : model.GetBuildItems()) {
        item->GetOptions();
        for (const auto& mesh : item->GetMeshObjects()) {
            mesh->GetTransformedVertices();
            const std::size_t triangles = mesh->GetTriangleIndices().size() / 3;
            if (exported || triangles == 0 || triangles > kExportedTriangles) continue;
            exported = true;
            std::filesystem::remove(mesh->ExportStl(exportFolder).str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::Scratch& scratch = Fuzz::ScratchOfProcess();
    static const std::string exportFolder = [&] {
        const std::string folder = scratch.File("stl");
        std::filesystem::create_directories(folder);
        return folder;
    }();
    const std::string path = PackageOf(scratch, data, size);
    try {
        std::unique_ptr<_3MF::IModel> model(_3MF::Read3MF(path));
        if (model) UseModel(*model, exportFolder);
    } catch (const TVX::Error::Exception&) {
    }
    return 0;
}

// A toolpath-extension package read with every layer's points, walked, and
// written again. An input that starts with "PK" is taken as the package
// itself; any other is a 4-byte little-endian length L, L bytes of model
// XML and the XML of the layer part that two layers name, packed here into a
// valid package so that checksums never stop the fuzzer. Inputs of odd size
// are read with modifiers ignored, those whose size is 2 or 3 modulo 4 with
// lasers ignored. Platform errors are the documented refusals.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "ToolpathWalk.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

constexpr const char* kRootRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\" Target=\"/3D/3dmodel.model\"/>"
    "</Relationships>";
constexpr const char* kModelRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"a\" "
    "Type=\"http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03/layer\" Target=\"/Toolpath/Layers/layer00001.xml\"/>"
    "<Relationship Id=\"b\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath\" "
    "Target=\"/Toolpath/Layers/layer00002.xml\"/></Relationships>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::Scratch& scratch = Fuzz::ScratchOfProcess();
    std::string path;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        path = scratch.Write("job.build.3mf", data, size);
    } else {
        const auto [model, layer] = Fuzz::SplitAtLength(data, size);
        path = scratch.File("job.build.3mf");
        Fuzz::WriteStoredZip(path, {{"_rels/.rels", kRootRelationships},
                                    {"3D/3dmodel.model", model},
                                    {"3D/_rels/3dmodel.model.rels", kModelRelationships},
                                    {"Toolpath/Layers/layer00001.xml", layer},
                                    {"Toolpath/Layers/layer00002.xml", layer}});
    }
    std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
    auto& options = dynamic_cast<IToolpathFile3MFX&>(*file);
    options.SetIgnoreModifiers(size % 2 == 1);
    options.SetIgnoreLasers(size % 4 >= 2);
    try {
        file->ReadFile(path, true);
        Fuzz::WalkToolpath(*file->GetPath());
        file->WriteFile(scratch.File("copy.build.3mf"));
    } catch (const TVX::Error::Exception&) {
    }
    return 0;
}

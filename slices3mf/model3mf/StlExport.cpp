// A mesh object written as an STL file through lib3MF. An STL file has no
// unit and is read as millimetres, so every 3MF unit is converted. Every
// failure of the export raises the path error, whatever lib3MF answered:
// lib3MF's result, or the file system's reason, is in the message.
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_Utils3MF.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/FileHandlerInternal.h"
#include "slices3mf/model3mf/ComScope.h"
#include "slices3mf/model3mf/Lib3MF.h"
#include "slices3mf/model3mf/MeshObject3MF.h"
#include "slices3mf/model3mf/StlOutputFile.h"

#include <cctype>
#include <cstring>

#include "quorv/Cfi.h"
#include "quorv/Uuid.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MeshObject3MF"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const char* const kWriteFailed = "Failed to write 3MF file.";

/// A lib3MF call of the export that must succeed for it to go on.
void Require(int result)
{
    if (result != kLib3MFOk) {
        MFG_RAISE(ErrorCode::PathNotFound3MF, "%s (lib3MF result 0x%08X)", kWriteFailed, static_cast<unsigned>(result));
    }
}

/// The STL file at path could not be made, written or put in place.
[[noreturn]] void RaiseFileFailure(const TVX::UString& path, int error)
{
    MFG_RAISE(ErrorCode::PathNotFound3MF, "%s (%s: %s)", kWriteFailed, path.utf8_str(), std::strerror(error));
}

/// The object a lib3MF call makes through its out-argument; the export
/// never goes on without it.
template <class T, class Call>
Lib3MFObject<T> Make(Call call)
{
    T* pObject = nullptr;
    const int result = call(&pObject);
    Lib3MFObject<T> object(pObject);
    Require(result);
    if (!object) MFG_RAISE(ErrorCode::PathNotFound3MF, "%s (lib3MF made no object)", kWriteFailed);
    return object;
}

std::unique_ptr<wchar_t[]> WideText(const TVX::UString& text)
{
    return std::unique_ptr<wchar_t[]>(ConvertStringtoLP(text.str()));
}

/// The platform's new UUID less its braces.
TVX::UString NewUuid()
{
    const std::string braced = UUID_create().str();
    return TVX::UString(braced.size() >= 2 ? braced.substr(1, braced.size() - 2) : braced);
}

} // namespace

double MillimetresPerUnit(std::uint32_t unitCode)
{
    switch (unitCode) {
    case NMR::MODELUNIT_MICROMETER: return 0.001;
    case NMR::MODELUNIT_CENTIMETER: return 10.0;
    case NMR::MODELUNIT_INCH: return 25.4;
    case NMR::MODELUNIT_FOOT: return 304.8;
    case NMR::MODELUNIT_METER: return 1000.0;
    default: return 1.0;
    }
}

TVX::Math::TransformMatrix ConvertTransformToMM(const TVX::Math::TransformMatrix& matrix, std::int32_t unitCode)
{
    const double scale = MillimetresPerUnit(static_cast<std::uint32_t>(unitCode));
    TVX::Math::TransformMatrix converted = matrix;
    converted.m[3] *= scale;
    converted.m[7] *= scale;
    converted.m[11] *= scale;
    return converted;
}

std::vector<NMR::MODELMESHVERTEX> ConvertVerticesToFloat(const TVX::vector<double>& vertices, double scale)
{
    DBC_PRECONDITION(!vertices.empty() && vertices.size() % 3 == 0);
    std::vector<NMR::MODELMESHVERTEX> records(vertices.size() / 3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            records[i].m_fPosition[c] = static_cast<float>(vertices[3 * i + c] * scale);
        }
    }
    return records;
}

std::vector<NMR::MODELMESHTRIANGLE> ConvertIndicesToTriangles(const TVX::vector<std::uint32_t>& triangleIndices)
{
    DBC_PRECONDITION(!triangleIndices.empty() && triangleIndices.size() % 3 == 0);
    std::vector<NMR::MODELMESHTRIANGLE> records(triangleIndices.size() / 3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) records[i].m_nIndices[c] = triangleIndices[3 * i + c];
    }
    return records;
}

bool IsPlainUuid(const TVX::UString& uuid)
{
    const std::string& text = uuid.str();
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool bDash = i == 8 || i == 13 || i == 18 || i == 23;
        if (bDash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

TVX::UString MeshObject::ExportStl(const TVX::UString& exportFolder)
{
    DBC_PRECONDITION(CFI_ask_directory_exist(exportFolder.utf8_str()) == CFI_SUCCESS);
    if (m_triangleIndices.empty()) {
        MFG_RAISE(ErrorCode::Structure3MF, "Mesh object %d has no triangles to write.", static_cast<int>(m_id));
    }
    // lib3MF answers a folder it cannot write to with its generic failure.
    if (!CFI_ask_directory_writeable(exportFolder.utf8_str())) MFG_RAISE(ErrorCode::PathNotFound3MF, kWriteFailed);
    PlatformText folder;
    if (CFI_append_delimiter(exportFolder.utf8_str(), folder.Out()) != CFI_SUCCESS) {
        MFG_RAISE(ErrorCode::PathNotFound3MF, kWriteFailed);
    }
    // Only a plain UUID names the file, so the path never leaves the folder.
    if (!IsPlainUuid(m_uuid)) SetUuid(NewUuid());
    const TVX::UString fileName = m_uuid + ".stl";
    // An STL already at the name stays whole until its replacement is.
    const TVX::UString outputStl = folder.str() + fileName;
    WriteStl(outputStl);
    SetResourceFileName(fileName);
    return outputStl;
}

void MeshObject::WriteStl(const TVX::UString& outputStl)
{
    DBC_PRECONDITION(!outputStl.empty());
    const ComScope com;
    // Declared in order of making, so released writer first, model last.
    const Lib3MFObject<NMR::ILib3MFModelFactory> factory(Get3MFModelFactory());
    if (!factory) MFG_RAISE(ErrorCode::LibraryLoad, "Lib3MF_KQAM made no model factory.");
    const auto model = Make<NMR::ILib3MFModel>([&](NMR::ILib3MFModel** pp) { return factory->CreateModel(pp); });
    Require(model->SetUnit(NMR::MODELUNIT_MILLIMETER));
    const auto mesh =
        Make<NMR::ILib3MFModelMeshObject>([&](NMR::ILib3MFModelMeshObject** pp) { return model->AddMeshObject(pp); });
    Require(mesh->SetName(WideText(m_name).get()));

    const double scale = MillimetresPerUnit(static_cast<std::uint32_t>(m_unitCode));
    std::vector<NMR::MODELMESHVERTEX> vertices = ConvertVerticesToFloat(m_vertices, scale);
    std::vector<NMR::MODELMESHTRIANGLE> triangles = ConvertIndicesToTriangles(m_triangleIndices);
    Require(mesh->SetGeometry(vertices.data(), static_cast<DWORD>(vertices.size()), triangles.data(),
                              static_cast<DWORD>(triangles.size())));
    // lib3MF holds its own copy now.
    std::vector<NMR::MODELMESHVERTEX>().swap(vertices);
    std::vector<NMR::MODELMESHTRIANGLE>().swap(triangles);

    NMR::MODELTRANSFORM transform = ConvertMTX4ToNMRMODELTRANSFORM(ConvertTransformToMM(m_transform, m_unitCode));
    const auto item = Make<NMR::ILib3MFModelBuildItem>(
        [&](NMR::ILib3MFModelBuildItem** pp) { return model->AddBuildItem(mesh.get(), &transform, pp); });
    const auto writer =
        Make<NMR::ILib3MFModelWriter>([&](NMR::ILib3MFModelWriter** pp) { return model->QueryWriter("stl", pp); });
    StlOutputFile file(outputStl);
    if (!file.IsOpen()) RaiseFileFailure(outputStl, file.Error());
    const int result = writer->WriteToCallback(reinterpret_cast<void*>(&StlOutputFile::Write),
                                               reinterpret_cast<void*>(&StlOutputFile::Seek), &file);
    // A failed write of the file is the reason lib3MF gives up.
    if (file.Error() != 0) RaiseFileFailure(outputStl, file.Error());
    Require(result);
    if (!file.Commit()) RaiseFileFailure(outputStl, file.Error());
}

} // namespace TVX::Mfg::AM::Shared::_3MF

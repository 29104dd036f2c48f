// The package reader's questions about single objects: ids, types, texts,
// geometry and transforms; and the extraction of one package part.
#include "slices3mf/model3mf/Model3MFReader.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/FileHandlerInternal.h"

#include <vector>

#include "quorv/Cfi.h"
#include "quorv/Text.h"
#include "quorv/ZipFile.h"

// Answers questions about a single lib3MF object that the caller passes in, asking lib3MF anew
// each time instead of caching. Texts go through ReadText, counts through TestedCount and UUIDs
// through ReadUuid, all of which raise through Test when lib3MF reports a failure. The ids read
// through UntestedId and the two transforms do not examine the result and start from zero values
// instead. ExtractFile stands apart: it uses no model, opens the package as a zip archive, writes
// one entry beside it and turns a failure into an empty path.
#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFReader"

namespace TVX::Mfg::AM::Shared {

namespace {

/// The 3 by 4 transform, row by row, each value widened exactly.
TVX::vector<double> TransformValues(const NMR::MODELTRANSFORM& transform)
{
    TVX::vector<double> values;
    values.reserve(12);
    for (const auto& row : transform.m_fFields) {
        for (float value : row) values.push_back(static_cast<double>(value));
    }
    return values;
}

// Gives the transform getters a defined start value. Their calls are not tested, so if lib3MF
// writes nothing the caller receives twelve zeros and not indeterminate floats.
NMR::MODELTRANSFORM ZeroTransform()
{
    NMR::MODELTRANSFORM transform;
    for (auto& row : transform.m_fFields) {
        for (float& value : row) value = 0.0f;
    }
    return transform;
}

/// suffix with "-n" before its extension: "3dmodel.model" -> "3dmodel-1.model".
TVX::UString NumberedName(const std::string& suffix, int n)
{
    const auto dot = suffix.find_last_of('.');
    const auto slash = suffix.find_last_of("/\\");
    // A dot counts as the start of an extension only inside the last path segment and not as its
    // first character. "Metadata/thumb.png" with 2 becomes "Metadata/thumb-2.png" (dot at 14,
    // slash at 8). In "a.b/file" the dot lies before the slash, and in "_rels/.rels" it directly
    // follows it, so both get the number at the very end.
    const bool bHasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = bHasExtension ? suffix.substr(0, dot) : suffix;
    const std::string extension = bHasExtension ? suffix.substr(dot) : std::string();
    return TVX::UString(stem + "-" + std::to_string(n) + extension);
}

/// Numbered names tried beside a taken one.
constexpr int kMaxNumberedNames = 1000;

} // namespace

template <class Getter>
TVX::UString Model3MFReader::ReadText(NMR::ILib3MFBase* pObject, Getter getter, bool bAlwaysAsk, const char* sizeCheck)
{
    ULONG needed = 0;
    // The first call passes no buffer and learns the length; the second one fetches the text.
    Test(getter(nullptr, 0, &needed), pObject);
    // sizeCheck is both the switch and the message of this check: null means that an empty text is
    // acceptable.
    if (sizeCheck != nullptr) DBC_ASSERT_AS(needed > 0, sizeCheck, "");
    if (needed == 0 && !bAlwaysAsk) return TVX::UString();
    // One extra place holds the terminator. For a length of 5 the buffer has 6 characters and
    // index 5 is set to zero again after the call, so the conversion stops inside the buffer
    // whatever was written. For length 0 a single zero remains, which reads as empty text.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(needed) + 1, L'\0');
    ULONG written = 0;
    Test(getter(buffer.data(), needed + 1, &written), pObject);
    buffer[needed] = L'\0';
    return ToMByte(buffer.data());
}

namespace {

/// An id whose getter's result is not examined: a failed one gives 0,
/// which names no object.
template <class Getter>
std::uint32_t UntestedId(Getter getter)
{
    // The getter's return value is dropped, so the start value 0 is what remains if nothing is
    // written. TestedCount below is the counterpart that raises.
    DWORD objectResourceId = 0;
    getter(&objectResourceId);
    DBC_POSTCONDITION(objectResourceId > 0);
    return objectResourceId;
}

} // namespace

template <class Getter>
std::uint32_t Model3MFReader::TestedCount(NMR::ILib3MFBase* pObject, Getter getter)
{
    DWORD count = 0;
    Test(getter(&count), pObject);
    return count;
}

template <class Object>
TVX::UString Model3MFReader::ReadUuid(Object* pObject)
{
    // lib3MF writes the UUID's 36 characters and a terminator.
    char buffer[64] = {};
    BOOL bHasUuid = 0;
    Test(pObject->GetUUIDUTF8(&bHasUuid, buffer), pObject);
    // Forces an end within the 64 bytes, because the text constructor reads up to a terminator.
    buffer[sizeof buffer - 1] = '\0';
    return bHasUuid ? TVX::UString(buffer) : TVX::UString();
}

TVX::UString Model3MFReader::GetComponentsObjectType(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    // The answer is fixed; lib3MF is not asked for the type of a components object.
    return "model";
}

TVX::UString Model3MFReader::GetObjectType(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    DWORD type = 0;
    Test(pMeshedObject->GetType(&type), pMeshedObject);
    // A value without a case of its own is reported as "other" and does not raise.
    switch (type) {
    case NMR::MODELOBJECTTYPE_MODEL: return "model";
    case NMR::MODELOBJECTTYPE_SUPPORT: return "support";
    case NMR::MODELOBJECTTYPE_SOLIDSUPPORT: return "solidsupport";
    default: return "other";
    }
}

std::uint32_t Model3MFReader::GetBuildItemObjectId(NMR::ILib3MFModelBuildItem* pBuildItem)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    NMR::ILib3MFModelObjectResource* pResource = nullptr;
    Test(pBuildItem->GetObjectResource(&pResource), pBuildItem);
    // GetObjectResource hands over a reference, which this wrapper releases on return. A null
    // resource leaves the id at 0.
    const _3MF::Lib3MFObject<NMR::ILib3MFModelObjectResource> resource(pResource);
    DWORD objectResourceId = 0;
    if (resource) Test(resource->GetResourceID(&objectResourceId), resource.get());
    DBC_POSTCONDITION(objectResourceId > 0);
    return objectResourceId;
}

std::uint32_t Model3MFReader::GetComponentObjectId(NMR::ILib3MFModelComponent* pComponent)
{
    DBC_PRECONDITION(pComponent != nullptr);
    return UntestedId([pComponent](DWORD* pId) { pComponent->GetObjectResourceID(pId); });
}

std::uint32_t Model3MFReader::GetComponentsObjectId(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return UntestedId([pComponentsObject](DWORD* pId) { pComponentsObject->GetResourceID(pId); });
}

std::uint32_t Model3MFReader::GetMeshObjectId(NMR::ILib3MFModelMeshObject* pMeshObject)
{
    DBC_PRECONDITION(pMeshObject != nullptr);
    return UntestedId([pMeshObject](DWORD* pId) { pMeshObject->GetResourceID(pId); });
}

std::uint32_t Model3MFReader::GetTriangleCount(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    return TestedCount(pMeshedObject, [pMeshedObject](DWORD* pCount) { return pMeshedObject->GetTriangleCount(pCount); });
}

std::uint32_t Model3MFReader::GetVertexCount(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    return TestedCount(pMeshedObject, [pMeshedObject](DWORD* pCount) { return pMeshedObject->GetVertexCount(pCount); });
}

std::uint32_t Model3MFReader::GetComponentCount(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return TestedCount(pComponentsObject,
                       [pComponentsObject](DWORD* pCount) { return pComponentsObject->GetComponentCount(pCount); });
}

TVX::UString Model3MFReader::GetMeshName(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    // Names ask for a length above zero and make the second call even for length 0. The part
    // numbers further down use the other setting: they are optional in 3MF, so an empty one is
    // returned after the first call without a check.
    const TVX::UString meshName = ReadText(
        pMeshedObject, [pMeshedObject](LPWSTR b, ULONG n, ULONG* c) { return pMeshedObject->GetName(b, n, c); }, true,
        "size > 0");
    DBC_POSTCONDITION(!meshName.empty());
    return meshName;
}

TVX::UString Model3MFReader::GetComponentsObjectName(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    const TVX::UString meshName = ReadText(
        pComponentsObject,
        [pComponentsObject](LPWSTR b, ULONG n, ULONG* c) { return pComponentsObject->GetName(b, n, c); }, true,
        "size != 0");
    DBC_POSTCONDITION(!meshName.empty());
    return meshName;
}

TVX::UString Model3MFReader::GetBuildItemPartNumber(NMR::ILib3MFModelBuildItem* pBuildItem)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    return ReadText(
        pBuildItem, [pBuildItem](LPWSTR b, ULONG n, ULONG* c) { return pBuildItem->GetPartNumber(b, n, c); }, false,
        nullptr);
}

TVX::UString Model3MFReader::GetComponentsObjectPartNumber(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return ReadText(
        pComponentsObject,
        [pComponentsObject](LPWSTR b, ULONG n, ULONG* c) { return pComponentsObject->GetPartNumber(b, n, c); }, false,
        nullptr);
}

TVX::UString Model3MFReader::GetMeshObjectPartNumber(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    return ReadText(
        pMeshedObject, [pMeshedObject](LPWSTR b, ULONG n, ULONG* c) { return pMeshedObject->GetPartNumber(b, n, c); },
        false, nullptr);
}

TVX::UString Model3MFReader::GetComponentsObjectString(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return ReadUuid(pComponentsObject);
}

TVX::UString Model3MFReader::GetComponentString(NMR::ILib3MFModelComponent* pComponent)
{
    DBC_PRECONDITION(pComponent != nullptr);
    return ReadUuid(pComponent);
}

TVX::vector<std::uint32_t> Model3MFReader::GetTriangleIndices(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    // The indices are written straight into the flat array below through a cast, which works only
    // if a record is exactly three 32-bit values without padding.
    static_assert(sizeof(NMR::MODELMESHTRIANGLE) == 3 * sizeof(std::uint32_t), "three packed indices");
    const std::uint32_t count = GetTriangleCount(pMeshedObject);
    // The product is formed in size_t, because it can exceed 32 bits: 3 times 1431655766 would
    // wrap to 2.
    TVX::vector<std::uint32_t> triangleIndices(3 * static_cast<std::size_t>(count));
    DWORD written = 0;
    // One call for the whole mesh: lib3MF fills the records in place.
    if (count > 0) {
        Test(pMeshedObject->GetTriangleIndices(reinterpret_cast<NMR::MODELMESHTRIANGLE*>(triangleIndices.data()),
                                               count, &written),
             pMeshedObject);
    }
    // Cuts off records that lib3MF did not fill. With a count of 4 and 3 written, 9 indices
    // remain; a larger written value is limited to the count.
    triangleIndices.resize(3 * static_cast<std::size_t>(written < count ? written : count));
    DBC_POSTCONDITION(!triangleIndices.empty());
    return triangleIndices;
}

TVX::vector<double> Model3MFReader::GetVertices(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    const std::uint32_t count = GetVertexCount(pMeshedObject);
    // Vertices need an intermediate buffer, unlike triangles, because lib3MF delivers floats and
    // the result holds doubles.
    std::vector<NMR::MODELMESHVERTEX> records(count);
    DWORD written = 0;
    if (count > 0) Test(pMeshedObject->GetVertices(records.data(), count, &written), pMeshedObject);
    // Drops the records beyond the number written, so zero-filled leftovers do not pass as points
    // at the origin.
    if (written < count) records.resize(written);
    TVX::vector<double> vertices;
    vertices.reserve(3 * records.size());
    for (const auto& record : records) {
        for (float coordinate : record.m_fPosition) vertices.push_back(static_cast<double>(coordinate));
    }
    DBC_POSTCONDITION(!vertices.empty());
    return vertices;
}

TVX::vector<double> Model3MFReader::GetComponentTransform(NMR::ILib3MFModelComponent* pComp)
{
    DBC_PRECONDITION(pComp != nullptr);
    // A null component gives an empty vector, which a caller can tell from a transform by its
    // length of 0 instead of 12.
    if (pComp == nullptr) return {};
    NMR::MODELTRANSFORM transform = ZeroTransform();
    pComp->GetTransform(&transform);
    return TransformValues(transform);
}

TVX::vector<double> Model3MFReader::GetBuildItemTransform(NMR::ILib3MFModelBuildItem* pBuildItem)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    if (pBuildItem == nullptr) return {};
    NMR::MODELTRANSFORM transform = ZeroTransform();
    pBuildItem->GetObjectTransform(&transform);
    return TransformValues(transform);
}

TVX::UString Model3MFReader::ExtractFile(const TVX::UString& file3mf, const TVX::UString& suffix)
{
    try {
        const TVX::System::CFI::ZipFile package(file3mf);
        TVX::UString entryName;
        // The first entry in the archive's order whose name ends with suffix is taken. This is a
        // comparison of characters, not of path segments, so "3dmodel.model" also matches
        // "3D/old3dmodel.model".
        for (const auto& entry : package.GetEntries()) {
            if (entry.name.ends_with(suffix)) {
                entryName = entry.name;
                break;
            }
        }
        if (entryName.empty()) return TVX::UString();
        TVX::UString parentDirectory;
        PlatformText directory;
        PlatformText delimited;
        if (CFI_ask_directory(file3mf.utf8_str(), -1, directory.Out()) == CFI_SUCCESS &&
            CFI_append_delimiter(directory.c_str(), delimited.Out()) == CFI_SUCCESS) {
            parentDirectory = delimited.str();
        }
        DBC_ASSERT_C(CFI_ask_directory_writeable(parentDirectory.utf8_str()),
                     "The parent directory of the 3mf file should be writeable");
        // A file of the user's already there is never replaced.
        TVX::UString target = parentDirectory + suffix;
        // Tries the plain name first, then "-1" up to "-1000". If that last one is taken too, n
        // reaches 1001 and the method gives up with an empty path.
        for (int n = 1; CFI_ask_file_exist(target.utf8_str()) == CFI_SUCCESS; ++n) {
            if (n > kMaxNumberedNames) return TVX::UString();
            target = parentDirectory + NumberedName(suffix.str(), n);
        }
        // The returned path is the one really written, which may carry a number; callers must use
        // it and not rebuild the name from suffix.
        return package.ExtractEntry(entryName, false, target) == 0 ? target : TVX::UString();
    } catch (const std::exception& caught) {
        // Every failure is an empty answer.
        MFG_CAPTURE(caught).Acknowledge();
        return TVX::UString();
    }
}

} // namespace TVX::Mfg::AM::Shared

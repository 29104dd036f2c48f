// The 3MF build model: the package reader's build items walked down to
// their mesh objects, then the package's own XML parts applied.
#include "slices3mf/model3mf/Model3MFData.h"
#include "Mfg_AM_Shared_Utils3MF.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/MeshObject3MF.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "quorv/Cfi.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// Why lib3MF gave no reader: its result and text, else the error's own.
std::string ReadFailureCause(const TVX::Error::Exception& error, const Lib3MFFailure& failure)
{
    // A result of 0 means lib3MF reported no code, so the exception's own message is all there is.
    // Otherwise a result of 5 gives "lib3MF 0x00000005", followed by the text if there is one.
    if (failure.result == 0) return error.GetMessage();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(failure.result));
    return "lib3MF " + std::string(code) + (failure.text.empty() ? "" : ": " + failure.text);
}

// A cube of 8 vertices and 12 triangles costs 1024 + 8 + 12 = 1044. The fixed part makes even tiny
// meshes use up the budget when they are placed very often.
std::uint64_t PlacementCost(IModel3MFReader& reader, NMR::ILib3MFModelMeshObject* pMesh)
{
    return kPlacementCost + reader.GetVertexCount(pMesh) + reader.GetTriangleCount(pMesh);
}

Placements BudgetFor(IModel3MFReader& reader)
{
    std::uint64_t packageGeometry = 0;
    // Counts each mesh of the package once, whether or not a build item places it. A lone cube
    // gives 256 * 1044 = 267,264, so the minimum of 268,435,456 applies; a mesh of 500,000
    // vertices and 1,000,000 triangles costs 1,501,024 and raises the budget to 384,262,144.
    for (auto* pMesh : reader.GetMeshObjects()) packageGeometry += PlacementCost(reader, pMesh);
    Placements placements;
    placements.budget = std::max(kMinimumPlacementBudget, kPlacementBudgetFactor * packageGeometry);
    placements.remaining = placements.budget;
    return placements;
}

/// The mesh's geometry, read from lib3MF on its first placement only.
const MeshGeometry& GeometryOf(IModel3MFReader* reader3MF, NMR::ILib3MFModelMeshObject* pMesh, Placements& placements)
{
    // The key is lib3MF's pointer, so placements share geometry only when the reader hands out the
    // same pointer for the mesh. The map therefore must not outlive the reader's objects.
    auto found = placements.geometry.find(pMesh);
    if (found == placements.geometry.end()) {
        // Both arrays are read before the entry is made, so a reader that raises leaves no
        // half-filled entry behind.
        MeshGeometry geometry{SharedArray<std::uint32_t>(reader3MF->GetTriangleIndices(pMesh)),
                              SharedArray<double>(reader3MF->GetVertices(pMesh))};
        found = placements.geometry.emplace(pMesh, std::move(geometry)).first;
    }
    // Later insertions do not move the elements of an unordered_map, so the reference stays valid
    // while the entry exists.
    return found->second;
}

/// The transform lib3MF holds for a build item or component, identity
/// included. Its has-transform flags are not asked: they answer false for
/// any transform within lib3MF's tolerance of the identity, which drops
/// placements of a fraction of a millimetre in a metre or foot package.
template <class Object>
TVX::Math::TransformMatrix TransformOf(Object* pObject, int (Object::*getter)(NMR::MODELTRANSFORM*))
{
    // The getter is a member pointer because build items and components name theirs differently. A
    // result other than kLib3MFOk raises here, so the zero matrix is never used as a placement.
    NMR::MODELTRANSFORM transform = ZeroTransform();
    if ((pObject->*getter)(&transform) != kLib3MFOk) {
        MFG_RAISE(ErrorCode::Structure3MF, "lib3MF gives no transform for a placement (%s)",
                  LastErrorText(pObject).c_str());
    }
    return ConvertNMRMODELTRANSFORMToMTX4_t(transform);
}

/// The product B·C1·...·Cn of the stack, outermost on the left.
TVX::Math::TransformMatrix CombinedTransform(TransformStack stack)
{
    // Has to start as the identity for the result to be the plain product. The stack is a copy, so
    // taking it apart leaves the caller's alone.
    TVX::Math::TransformMatrix transform;
    while (!stack.empty()) {
        // Works from the innermost transform outwards, multiplying on the left: for B, C1, C2 the
        // steps give C2, C1·C2 and B·C1·C2. If B shifts x by 10 and C1 doubles, x = 1 goes to 2
        // and then 12; the other order would give 22. The result is written over an input, which
        // MTX4_multiply has to allow.
        MTX4_multiply(stack.back().m, transform.m, transform.m);
        stack.pop_back();
    }
    return transform;
}

void AddMeshObject(IModel3MFReader* reader3MF, BuildItem* pBuildItem, NMR::ILib3MFModelMeshObject* pMesh,
                   const TransformStack& stack, Placements& placements)
{
    const std::uint64_t cost = PlacementCost(*reader3MF, pMesh);
    // Compared before subtracting, as the unsigned remainder would otherwise wrap to a huge value.
    // This also comes before the geometry is read, so a refused placement costs no copy. A cost
    // equal to the remainder still passes.
    if (cost > placements.remaining) {
        MFG_RAISE(ErrorCode::Structure3MF,
                  "Placements of mesh %u exceed the package's budget of %llu placed vertices and triangles",
                  reader3MF->GetMeshObjectId(pMesh), static_cast<unsigned long long>(placements.budget));
    }
    placements.remaining -= cost;
    std::unique_ptr<MeshObject> pMeshObject(new MeshObject(static_cast<std::int32_t>(reader3MF->GetMeshObjectId(pMesh))));
    DBC_ASSERT(pMeshObject != nullptr);
    pMeshObject->SetUnits(static_cast<std::int32_t>(reader3MF->GetUnit()));
    pMeshObject->SetType(reader3MF->GetObjectType(pMesh));
    // Provisional: ReadObjectCliReferences replaces the name if the object has a slice file
    // reference.
    pMeshObject->SetName(reader3MF->GetMeshName(pMesh));
    pMeshObject->SetTransform(CombinedTransform(stack));
    const MeshGeometry& geometry = GeometryOf(reader3MF, pMesh, placements);
    // Selects the overload for shared arrays, so that all placements of a mesh use one copy and
    // differ in their transform.
    pMeshObject->SetGeometry(geometry.triangleIndices, geometry.vertices);
    DBC_ASSERT(pBuildItem != nullptr);
    pBuildItem->AddMeshObject(std::move(pMeshObject));
}

} // namespace

// Walks down from one object until it meets meshes, adding one mesh object to the build item for
// each path that leads to a mesh. The stack is taken by value, so each level extends its own copy,
// and by the time a mesh is reached it holds the transforms of the whole path.
void AddMeshObjectsOfObject(IModel3MFReader* reader3MF, BuildItem* pIBuildItem, std::uint32_t objectId,
                            TransformStack stack, int depth, Placements& placements)
{
    DBC_PRECONDITION(reader3MF != nullptr);
    DBC_PRECONDITION(pIBuildItem != nullptr);
    // The build item's own object has depth 0, so 64 nested components pass and the next level
    // raises. This also ends the recursion if components refer back to one of their ancestors.
    if (depth > kMaxComponentDepth) {
        MFG_RAISE(ErrorCode::Structure3MF, "Components nested deeper than %d levels in object %u", kMaxComponentDepth,
                  objectId);
    }
    // A mesh ends its branch; only an object that is not a mesh is looked up as components.
    if (const auto mesh = reader3MF->FindMeshObject(objectId)) {
        AddMeshObject(reader3MF, pIBuildItem, *mesh, stack, placements);
        return;
    }
    const auto components = reader3MF->FindComponentsObject(objectId);
    if (!components) MFG_RAISE(ErrorCode::Structure3MF, "a build item can either have a mesh object or a components object.");
    for (NMR::ILib3MFModelComponent* pComponent : reader3MF->GetComponents(*components)) {
        stack.push_back(TransformOf(pComponent, &NMR::ILib3MFModelComponent::GetTransform));
        AddMeshObjectsOfObject(reader3MF, pIBuildItem, reader3MF->GetComponentObjectId(pComponent), stack, depth + 1,
                               placements);
        // Takes the component's transform off again, so that its next sibling does not inherit it.
        stack.pop_back();
    }
}

std::unique_ptr<IBuildItem> CreateBuildItemFromReader(IModel3MFReader* reader3MF, NMR::ILib3MFModelBuildItem* pBuildItem,
                                                      Placements& placements)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    // The item's transform goes in first and is thereby the outermost, applied after those of all
    // components.
    TransformStack stack{TransformOf(pBuildItem, &NMR::ILib3MFModelBuildItem::GetObjectTransform)};
    const std::uint32_t objectId = reader3MF->GetBuildItemObjectId(pBuildItem);
    // The item carries the id of its object, so two items that place the same object have the same
    // id.
    std::unique_ptr<BuildItem> pUniqueBuildItem(new BuildItem(static_cast<std::int32_t>(objectId)));
    DBC_ASSERT(pUniqueBuildItem != nullptr);
    pUniqueBuildItem->SetObjectName(reader3MF->GetObjectName(static_cast<std::int32_t>(objectId)));
    AddMeshObjectsOfObject(reader3MF, pUniqueBuildItem.get(), objectId, stack, 0, placements);
    // Happens when the object's components lead to no mesh at all, for example with an empty
    // component list.
    if (pUniqueBuildItem->GetMeshObjects().empty()) MFG_RAISE(ErrorCode::Structure3MF, "No mesh objects in the build item.");
    return pUniqueBuildItem;
}

// Builds the model in an order that later steps rely on: the build items come first, then the
// slice references that look up their meshes, then the item UUIDs, and last the build ticket,
// which finds its items by those UUIDs. Any failure leaves no model, as the constructor raises.
Model::Model(const TVX::UString& file3mf) : m_file3mf(file3mf)
{
    DBC_PRECONDITION(!file3mf.empty());
    if (!CFI_is_file(m_file3mf.utf8_str())) {
        MFG_RAISE(ErrorCode::Structure3MF, "3MF file %s does not exist", m_file3mf.utf8_str());
    }
    // Read first, so that components lib3MF would walk without end are
    // refused before it reads.
    const PackageScan scan = ScanPackage(m_file3mf);
    // Stands outside the try block because it words its own errors.
    OpenPackage();
    DBC_ASSERT(m_3MFReader != nullptr);
    try {
        // A failure noted by the scan waits until lib3MF has opened the package, so that an error
        // from OpenPackage is the one reported if both fail.
        if (scan.failure) std::rethrow_exception(scan.failure);
        Placements placements = BudgetFor(*m_3MFReader);
        for (NMR::ILib3MFModelBuildItem* pBuildItem : m_3MFReader->GetBuildItems()) {
            m_vecBuildItems.push_back(CreateBuildItemFromReader(m_3MFReader.get(), pBuildItem, placements));
        }
        DBC_ASSERT(!m_vecBuildItems.empty());
        ReadObjectCliReferences(scan.contents);
        ReadBuildItemUuids(scan.contents);
        ReadBuildTicket(TVX::System::CFI::ZipFile(m_file3mf));
    } catch (const std::exception& caught) {
        TVX::Error::Exception error = MFG_CAPTURE(caught);
        // Errors that already have this code keep their more exact message. Others are wrapped
        // with the file name, so that callers meet a single code for a package that cannot be
        // read.
        if (error.GetCode() == ErrorCode::Structure3MF) error.Rethrow();
        error.Acknowledge();
        MFG_RAISE(ErrorCode::Structure3MF, "Failed to read 3MF file %s (%s)", m_file3mf.utf8_str(),
                  error.GetMessage().c_str());
    }
}

Model::~Model() = default;

void Model::OpenPackage()
{
    // Filled during the call below, so that lib3MF's result code and text are still at hand once
    // the exception arrives here.
    Lib3MFFailure failure;
    try {
        m_3MFReader = ReadModel3MFPackage(m_file3mf, &failure);
    } catch (const std::exception& caught) {
        TVX::Error::Exception error = MFG_CAPTURE(caught);
        error.Acknowledge();
        if (error.GetCode() == ErrorCode::LibraryLoad) MFG_RAISE(ErrorCode::Structure3MF, "lib3MF_KQAM dll could not be loaded.");
        MFG_RAISE(ErrorCode::Structure3MF, "Failed to read 3MF file %s (%s)", m_file3mf.utf8_str(),
                  ReadFailureCause(error, failure).c_str());
    }
    // No reader and no exception is taken to mean that the file is missing.
    if (!m_3MFReader) MFG_RAISE(ErrorCode::Structure3MF, "3MF file %s does not exist", m_file3mf.utf8_str());
}

// Carries the UUIDs, names and slice file names found in the package's XML over to the mesh
// objects. The XML counts objects by position while the mesh objects know lib3MF's ids, so each
// position is first turned into an id and then into that object's placements.
void Model::ReadObjectCliReferences(const ModelPartContents& contents)
{
    DBC_PRECONDITION(!m_file3mf.empty());
    DBC_PRECONDITION(m_3MFReader != nullptr);
    // lib3MF numbers objects itself and lists those of other model parts
    // first: the k-th object of the part is the k-th of its last objects.
    const std::vector<std::uint32_t>& objectIds = m_3MFReader->GetObjectIds();
    // Keeps the subtraction below from wrapping.
    if (contents.objectCount > objectIds.size()) {
        MFG_RAISE(ErrorCode::Structure3MF, "%s has %u objects, the package %u", contents.partName.utf8_str(),
                  static_cast<unsigned>(contents.objectCount), static_cast<unsigned>(objectIds.size()));
    }
    // With 5 objects in the package and 3 in this part, the part begins at index 2, and its object
    // 0 has the id objectIds[2].
    const std::size_t firstObject = objectIds.size() - contents.objectCount;
    // Lists the placements of each id in build item order, so front() is the first one placed.
    std::unordered_map<std::int32_t, std::vector<MeshObject*>> placements;
    for (const auto& pBuildItem : m_vecBuildItems) {
        for (const auto& pMeshObject : pBuildItem->GetMeshObjects()) {
            // The cast holds because AddMeshObject puts nothing but MeshObject instances into the
            // items.
            placements[pMeshObject->GetId()].push_back(static_cast<MeshObject*>(pMeshObject.get()));
        }
    }
    auto placementsOf = [&](std::size_t objectIndex) {
        return placements.find(static_cast<std::int32_t>(objectIds[firstObject + objectIndex]));
    };
    // The UUID names the first placement only, so that no two exports
    // write the same file.
    for (const ObjectUuid& object : contents.objectUuids) {
        const auto found = placementsOf(object.objectIndex);
        if (found != placements.end()) found->second.front()->SetUuid(object.uuid);
    }
    for (const CliReference& reference : contents.cliReferences) {
        const auto found = placementsOf(reference.objectIndex);
        // An object that no build item places, or one made of components, has no entry.
        if (found == placements.end()) continue;
        const TVX::UString cliFileName = LeafName(reference.cliPath);
        DBC_ASSERT(!cliFileName.empty());
        // Every placement can be sliced.
        for (MeshObject* pMeshObject : found->second) {
            // If several references name the same object, the last one wins.
            pMeshObject->SetName(reference.name);
            pMeshObject->SetResourceFileName(cliFileName);
        }
    }
}

void Model::ReadBuildItemUuids(const ModelPartContents& contents)
{
    DBC_PRECONDITION(!m_file3mf.empty());
    DBC_PRECONDITION(m_3MFReader != nullptr);
    // UUIDs and items are paired by position alone, so a difference in number would give items the
    // wrong UUID or read past the end of the list.
    if (contents.itemUuids.size() != m_vecBuildItems.size()) {
        MFG_RAISE(ErrorCode::Structure3MF, "%s has %u build items, the package %u", contents.partName.utf8_str(),
                  static_cast<unsigned>(contents.itemUuids.size()), static_cast<unsigned>(m_vecBuildItems.size()));
    }
    for (std::size_t k = 0; k < m_vecBuildItems.size(); ++k) {
        static_cast<BuildItem*>(m_vecBuildItems[k].get())->SetUuid(contents.itemUuids[k]);
    }
}

void Model::ReadBuildTicket(const TVX::System::CFI::ZipFile& package)
{
    DBC_PRECONDITION(!m_file3mf.empty());
    DBC_PRECONDITION(m_3MFReader != nullptr);
    const auto steps = ReadBuildTicketSteps(package);
    // A package without a ticket is valid; the items then get no options here and the strategy map
    // stays empty.
    if (!steps) return;
    std::vector<TVX::UString> itemUuids;
    for (const auto& pBuildItem : m_vecBuildItems) itemUuids.push_back(pBuildItem->GetUuid());
    // Runs before any option is set, and needs the UUIDs that ReadBuildItemUuids has assigned.
    CheckOptionCopies(*steps, itemUuids);
    // In document order: a later step overwrites what an earlier one set.
    for (const BuildTicketStep& step : *steps) {
        if (step.bDefaults) {
            // Replaces the whole map, so GetBuildStrategyMap returns the options of the last
            // defaults step and not a merge. The items are updated option by option: after
            // defaults A=1 and an item step A=2 the item has 2, while in the reverse order it ends
            // with 1.
            m_buildStrategyMap = step.options;
            ApplyBuildStrategyMap(std::nullopt, m_buildStrategyMap);
        } else {
            ApplyBuildStrategyMap(step.uuid, step.options);
        }
    }
}

void Model::ApplyBuildStrategyMap(const std::optional<TVX::UString>& uuid, const BuildStrategyMap& SetBuildStrategyMap)
{
    DBC_PRECONDITION(!SetBuildStrategyMap.empty());
    for (const auto& pBuildItem : m_vecBuildItems) {
        // Without a UUID every item matches. A UUID that no item has changes nothing, and one
        // shared by several items reaches them all.
        if (uuid && pBuildItem->GetUuid() != *uuid) continue;
        auto* pItem = static_cast<BuildItem*>(pBuildItem.get());
        for (const auto& option : SetBuildStrategyMap) pItem->SetOption(option.first, option.second);
    }
}

const BuildItemVector& Model::GetBuildItems() const { return m_vecBuildItems; }

// Lists the meshes item by item, one entry per placement, so a mesh placed twice appears twice.
// The pointers belong to the build items and are valid only as long as this model.
std::vector<IMeshObject*> Model::GetMeshObjects() const
{
    DBC_PRECONDITION(!m_vecBuildItems.empty());
    std::vector<IMeshObject*> vecMeshObjects;
    for (const auto& pBuildItem : m_vecBuildItems) {
        for (const auto& pMeshObject : pBuildItem->GetMeshObjects()) vecMeshObjects.push_back(pMeshObject.get());
    }
    DBC_POSTCONDITION(!vecMeshObjects.empty());
    return vecMeshObjects;
}

BuildStrategyMap Model::GetBuildStrategyMap() const { return m_buildStrategyMap; }

UnitSystem Model::GetUnits() const
{
    UnitSystem units = UnitSystem::UNKNOWN;
    switch (GetUnitCode()) {
    case NMR::MODELUNIT_MILLIMETER: units = UnitSystem::MILLIMETER; break;
    case NMR::MODELUNIT_INCH: units = UnitSystem::INCH; break;
    // Units other than millimetre and inch stay UNKNOWN and fail the postcondition. GetUnitCode
    // gives lib3MF's code for any unit.
    default: break;
    }
    DBC_POSTCONDITION(units != _3MF::UnitSystem::UNKNOWN);
    return units;
}

// The reader is kept after construction for this; a constructed model always has one, as
// OpenPackage raises otherwise.
std::uint32_t Model::GetUnitCode() const { return m_3MFReader->GetUnit(); }

// The caller owns the returned model and has to delete it.
IModel* Read3MF(const TVX::UString& file3mf)
{
    DBC_PRECONDITION(!file3mf.empty());
    return new Model(file3mf);
}

} // namespace TVX::Mfg::AM::Shared::_3MF

/*
 * Keeps one build item in memory: a resource id fixed at construction, then a UUID, a name,
 * options and mesh objects filled in afterwards. The getters answer from whatever has been set so
 * far, so filling comes before reading. Mesh objects are handed over to the item for good and only
 * lent out again, by reference or raw pointer.
 */
#include "slices3mf/model3mf/BuildItem3MF.h"
#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_BuildItem3MF"

namespace TVX::Mfg::AM::Shared::_3MF {

BuildItem::BuildItem(std::int32_t resourceId) : m_resourceId(resourceId)
{
    DBC_PRECONDITION(resourceId > 0);
}

TVX::UString BuildItem::GetUuid() const { return m_uuid; }

std::int32_t BuildItem::GetResourceId() const
{
    DBC_PRECONDITION(m_resourceId > 0);
    return m_resourceId;
}

TVX::UString BuildItem::GetObjectName() const { return m_objectName; }

IMeshObject* BuildItem::GetMeshObject(std::int32_t objectId) const
{
    DBC_PRECONDITION(objectId > 0);
    // A linear search: with duplicate ids the mesh object added first wins. The item keeps
    // ownership, so the returned pointer must not be deleted or outlive it.
    for (const auto& meshObject : GetMeshObjects()) {
        if (meshObject->GetId() == objectId) return meshObject.get();
    }
    return nullptr;
}

const MeshObjectVector& BuildItem::GetMeshObjects() const { return m_meshObjects; }

TVX::UString BuildItem::GetOption(const TVX::UString& optionName) const
{
    DBC_PRECONDITION(!optionName.empty());
    const auto found = m_options.find(optionName);
    // An absent option and one stored with an empty value both give an empty string; GetOptions
    // tells them apart.
    return found == m_options.end() ? TVX::UString() : found->second;
}

BuildStrategyMap BuildItem::GetOptions() const { return m_options; }

void BuildItem::SetUuid(const TVX::UString& uuid) { m_uuid = uuid; }
void BuildItem::SetObjectName(const TVX::UString& objectName) { m_objectName = objectName; }

void BuildItem::SetOption(const TVX::UString& optionName, const TVX::UString& value)
{
    DBC_PRECONDITION(!optionName.empty());
    m_options[optionName] = value;
}

void BuildItem::AddMeshObject(std::unique_ptr<IMeshObject> meshObject)
{
    DBC_PRECONDITION(meshObject != nullptr);
    if (meshObject) m_meshObjects.push_back(std::move(meshObject));
}

std::unique_ptr<IBuildItem> CreateBuildItem(std::int32_t resourceId)
{
    return std::unique_ptr<IBuildItem>(new BuildItem(resourceId));
}

} // namespace TVX::Mfg::AM::Shared::_3MF

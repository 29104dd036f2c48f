#pragma once
// The build item of the build model.
#include <cstdint>

#include "Mfg_AM_Shared_BuildItem3MF.h"

namespace TVX::Mfg::AM::Shared::_3MF {

class BuildItem : public IBuildItem {
public:
    TVX_PLATFORM_NEW_DELETE

    explicit BuildItem(std::int32_t resourceId);

    TVX::UString GetUuid() const override;
    std::int32_t GetResourceId() const override;
    TVX::UString GetObjectName() const override;
    IMeshObject* GetMeshObject(std::int32_t objectId) const override;
    const MeshObjectVector& GetMeshObjects() const override;
    TVX::UString GetOption(const TVX::UString& optionName) const override;
    BuildStrategyMap GetOptions() const override;

    void SetUuid(const TVX::UString& uuid);
    void SetObjectName(const TVX::UString& objectName);
    /// Inserts the option or replaces its value.
    void SetOption(const TVX::UString& optionName, const TVX::UString& value);
    /// Appends the mesh object; a null one is not stored.
    void AddMeshObject(std::unique_ptr<IMeshObject> meshObject);

private:
    std::int32_t m_resourceId;
    TVX::UString m_uuid;
    TVX::UString m_objectName;
    BuildStrategyMap m_options;
    MeshObjectVector m_meshObjects;
};

} // namespace TVX::Mfg::AM::Shared::_3MF

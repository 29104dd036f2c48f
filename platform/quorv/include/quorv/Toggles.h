#pragma once
// Feature toggles and the manager they register with.
#include "quorv/UString.h"
#include <string>
#include <vector>

namespace TVX::Toggles {

class FeatureToggle {
public:
    FeatureToggle() = default;
    ~FeatureToggle();
    void SetName(const UString& name) { m_name = name; }
    void SetType(const UString& type) { m_type = type; }
    const UString& GetName() const { return m_name; }
    const UString& GetType() const { return m_type; }
    /// The state set through the manager for this name; empty when unset.
    UString GetState() const;

private:
    UString m_name;
    UString m_type;
};

class FeatureToggleManager {
public:
    static FeatureToggleManager& GetInstance();
    bool RegisterFeatureToggle(FeatureToggle* toggle);
    void UnRegisterFeatureToggle(FeatureToggle* toggle);

    void SetState(const UString& name, const UString& state);
    UString GetState(const UString& name) const;
    /// "register <name> <type>", "unregister <name>", "destroy <name>" lines.
    std::vector<std::string> GetLog() const;
    void ClearLog();
};

} // namespace TVX::Toggles

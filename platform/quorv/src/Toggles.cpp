#include "quorv/Toggles.h"

#include <map>
#include <mutex>
#include <set>

namespace TVX::Toggles {
namespace {

struct ManagerState {
    std::mutex mutex;
    std::map<std::string, std::string> states;
    std::set<FeatureToggle*> registered;
    std::vector<std::string> log;
};

ManagerState& State()
{
    // Never destroyed, so toggles that are destroyed while the process ends can still write to the
    // log.
    static ManagerState* state = new ManagerState();
    return *state;
}

} // namespace

FeatureToggle::~FeatureToggle()
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Only logs. Removing the pointer from the set is left to UnRegisterFeatureToggle, which reads
    // the toggle's name and so needs it alive.
    state.log.push_back("destroy " + m_name.str());
}

UString FeatureToggle::GetState() const
{
    return FeatureToggleManager::GetInstance().GetState(m_name);
}

FeatureToggleManager& FeatureToggleManager::GetInstance()
{
    static FeatureToggleManager manager;
    return manager;
}

bool FeatureToggleManager::RegisterFeatureToggle(FeatureToggle* toggle)
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The set ignores a pointer it already holds, so a repeated registration returns false, yet it
    // still adds a log line.
    const bool added = state.registered.insert(toggle).second;
    state.log.push_back("register " + toggle->GetName().str() + " " + toggle->GetType().str());
    return added;
}

void FeatureToggleManager::UnRegisterFeatureToggle(FeatureToggle* toggle)
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.registered.erase(toggle);
    state.log.push_back("unregister " + toggle->GetName().str());
}

void FeatureToggleManager::SetState(const UString& name, const UString& value)
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.states[name.str()] = value.str();
}

UString FeatureToggleManager::GetState(const UString& name) const
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.states.find(name.str());
    // A name without a state gives an empty string, the same result as a state set to empty.
    return it == state.states.end() ? UString() : UString(it->second);
}

std::vector<std::string> FeatureToggleManager::GetLog() const
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Copied while the lock is held, so the caller's list does not change with later events.
    return state.log;
}

void FeatureToggleManager::ClearLog()
{
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.log.clear();
}

} // namespace TVX::Toggles

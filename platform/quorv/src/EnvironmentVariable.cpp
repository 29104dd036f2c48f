/*
 * Reads the variable once, at construction, and keeps one set to empty distinct from one unset.
 */
#include "quorv/EnvironmentVariable.h"
#include <cstdlib>

namespace TVX::System {

EnvironmentVariable::EnvironmentVariable(const char* name)
{
    const char* value = name ? std::getenv(name) : nullptr;
    m_set = value != nullptr;
    if (value) m_value = UString(value);
}

} // namespace TVX::System

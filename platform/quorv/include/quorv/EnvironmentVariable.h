#pragma once
#include "quorv/UString.h"

namespace TVX::System {

/// A snapshot of one environment variable, taken on construction.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name);
    bool IsSet() const { return m_set; }
    const UString& GetValue() const { return m_value; }

private:
    bool m_set = false;
    UString m_value;
};

} // namespace TVX::System

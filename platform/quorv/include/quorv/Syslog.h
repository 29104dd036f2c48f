#pragma once
// The platform's log stream.
#include <ostream>
#include <string>

namespace TVX {
extern std::ostream& syslog;
} // namespace TVX


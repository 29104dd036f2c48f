#pragma once
// The platform's log stream.
#include <ostream>
#include <string>

namespace TVX {
extern std::ostream& syslog;

namespace Testing {
/// Everything written to syslog since the last clear.
std::string SyslogText();
void ClearSyslog();
} // namespace Testing
} // namespace TVX

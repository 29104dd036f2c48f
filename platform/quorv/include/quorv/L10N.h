#pragma once
#include <string>
#include <vector>

namespace TVX::System::L10N {

/// Registers a library's messages with the localisation service.
class LibraryRegistrant {
public:
    explicit LibraryRegistrant(const char* moduleName);
    /// Names registered so far, in order.
    static std::vector<std::string> RegisteredModules();
};

} // namespace TVX::System::L10N

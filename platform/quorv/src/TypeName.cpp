#include "quorv/TypeName.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace TVX::System {

UString TypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free. If it fails, the mangled
    // name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    const std::string name = status == 0 && demangled ? demangled.get() : type.name();
    return UString("class " + name);
}

} // namespace TVX::System

#pragma once
// Type names as the platform spells them in interface keys.
#include <typeinfo>

#include "quorv/UString.h"

namespace TVX::System {

/// The word "class", a blank and the fully qualified name of the type
/// ("class TVX::Mfg::AM::MW::ILibrary"), the same in every library and on
/// every compiler.
UString TypeName(const std::type_info& type);

} // namespace TVX::System

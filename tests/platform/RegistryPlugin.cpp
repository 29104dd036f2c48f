// A module for the registry tests: publishes one interface when loaded.
#include "quorv/Registry.h"

namespace {

int g_interface = 42;
const TVX::System::LibraryCallbackRegistrant g_registration("libregistryplugin", "answer", &g_interface);

} // namespace

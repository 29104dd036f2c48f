#include "quorv/Terminal.h"

#include <unistd.h>

namespace TVX::System {

bool IsStandardErrorTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace TVX::System

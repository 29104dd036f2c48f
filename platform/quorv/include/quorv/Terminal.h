#pragma once
// Whether a standard stream of the process is an interactive terminal, for
// output meant only for a person watching (progress bars).

namespace TVX::System {

/// True when the process's standard error stream is a terminal.
bool IsStandardErrorTerminal();

} // namespace TVX::System

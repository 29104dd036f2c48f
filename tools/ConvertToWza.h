#pragma once
// The roads to a WZA job: a WZA job rewritten, a foreign toolpath (3MF
// toolpath, kit file) written as a new job, and a 3MF build package taken
// through the toolpath kit first.
#include "ConvertOptions.h"
#include "InputKind.h"

namespace Convert {

/// Writes options.out as a WZA job from options.in, of a toolpath kind or a
/// build package. Raises the library's errors; OUT is then as it was.
void ConvertToWza(const Options& options, Inspect::InputKind kind);

} // namespace Convert

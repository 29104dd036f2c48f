#pragma once
// The road to a toolpath-extension package (".build.3mf"): any toolpath the
// tool reads, a 3MF build package through the toolpath kit first.
#include "ConvertOptions.h"
#include "InputKind.h"

namespace Convert {

/// Writes options.out as a toolpath-extension package from options.in, of a
/// toolpath kind or a build package, with options.unitFactor as its device
/// unit (the writer's default without it). Raises the library's errors; OUT
/// is then as it was.
void ConvertToToolpath3MFX(const Options& options, Inspect::InputKind kind);

} // namespace Convert

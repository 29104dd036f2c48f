#pragma once
// The converter's toolpath input: every layer loaded, under the progress bar
// on a terminal, or none for a writer that loads layer by layer; the kit's
// file of a build package kept on request.
#include "ConvertOptions.h"
#include "InputKind.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "ProgressBar.h"
#include "ToolpathInput.h"

namespace Convert {

/// Every layer's sequences and points, one layer at a time so that the bar
/// can follow.
void LoadLayers(TVX::Mfg::AM::Shared::IToolpathFile& file, ProgressBar& progress);

/// Reads options.in, of a toolpath kind or a build package, with every
/// layer loaded, and keeps the kit's file in options.keepKitDirectory when
/// one is named. Raises the library's errors.
Inspect::ToolpathInput ReadWholeToolpath(const Options& options, Inspect::InputKind kind);

/// Reads options.in as ReadWholeToolpath does, but without any layer's
/// points, for a writer that loads one layer at a time.
Inspect::ToolpathInput OpenToolpath(const Options& options, Inspect::InputKind kind);

} // namespace Convert

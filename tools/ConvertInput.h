#pragma once
// The converter's toolpath input: every layer loaded by the reader's
// whole-job load (the progress bar on a terminal follows the layers as they
// are checked loaded, and never changes how the job is read), or none for a
// writer that loads layer by layer; the kit's
// file of a build package kept on request.
#include <functional>

#include "ConvertOptions.h"
#include "InputKind.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "ProgressBar.h"
#include "ToolpathInput.h"

namespace Convert {

/// Every layer's sequences and points that the whole-job load left on disk,
/// one layer at a time, the bar following.
void LoadLayers(TVX::Mfg::AM::Shared::IToolpathFile& file, ProgressBar& progress);

/// Reads options.in, of a toolpath kind or a build package, with every
/// layer loaded, and keeps the kit's file in options.keepKitDirectory when
/// one is named. Raises the library's errors.
Inspect::ToolpathInput ReadWholeToolpath(const Options& options, Inspect::InputKind kind);

/// Reads options.in as ReadWholeToolpath does, but without any layer's
/// points, for a writer that loads one layer at a time.
Inspect::ToolpathInput OpenToolpath(const Options& options, Inspect::InputKind kind);

/// Runs write. The kit's file of a build package lies in a temporary folder
/// removed after the conversion: an error of write that names it is raised
/// again naming the toolpath the kit sliced from options.in, and the copy
/// kept with --keep-kit-file, in its place.
void WriteNamingThePackage(const Options& options, const Inspect::ToolpathInput& input,
                           const std::function<void()>& write);

} // namespace Convert

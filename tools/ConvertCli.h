#pragma once
// The road from a CLI slice file to a CLI slice file: another encoding,
// other units, or the repaired contours.
#include "ConvertOptions.h"

namespace Convert {

/// Writes options.out as a CLI file from the CLI file options.in: its
/// contours (or, with options.bRepair, each layer's usable contours after
/// the repair, nested and oriented) and its hatches, in the encoding and
/// units asked for or else IN's. Raises the library's errors; OUT is then
/// as it was.
void ConvertCli(const Options& options);

} // namespace Convert

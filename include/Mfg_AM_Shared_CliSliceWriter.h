#pragma once
// Writing slice layers as a CLI (Common Layer Interface) slice file, ASCII or
// binary, in the form the CLI reader reads back.
#include <string>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_Layer.h"

namespace TVX::Mfg::AM::Shared {

/// The geometry of a CLI file: text lines, or the long binary commands
/// (layer 127, polyline 130, hatches 132) with little-endian 32-bit reals.
enum class CliEncoding : int { Ascii = 0, Binary = 1 };

/// Where the lengths handed to WriteCliFile come from. Single: a binary CLI
/// file read by the CLI reader, each coordinate a 32-bit file value times the
/// units rounded to 32 bits and each height a 32-bit file value times the
/// units; the file then holds those 32-bit values again. Double: anything
/// else (an ASCII file, lengths of one's own).
enum class CliValuePrecision : int { Double = 0, Single = 1 };

/// Writes one CLI file at path: at each height of either map (ascending) one
/// layer with the contours of `contours` (each polyline: its id, direction and
/// points) and then the two-point segments of `hatches` as one hatches
/// command. Coordinates and heights are lengths (file values times units, as
/// the reader gives them); the file holds them divided by `units` (positive
/// and finite, else 4300113). A caller that writes what a CLI reader read
/// passes that reader's GetUnitOfCliFile() as units, so the file keeps the
/// source's numbers.
///
/// Every polyline and segment has id 1 (one part). A contour's direction is
/// 2 (open line) when it is not solid, else 0 when it is closed and runs
/// clockwise (Utils::IsCurveClockwise) and 1 otherwise; its points' z is not
/// written, the layer height stands for it. The header holds "$$UNITS",
/// "$$VERSION/200", "$$LAYERS" (the number of heights) and, when there are
/// layers, "$$DIMENSION" (see below). A layer without hatches has no hatches
/// command, and a file without layers ends its ASCII geometry without
/// "$$GEOMETRYEND" (which the reader would take for a layer at height 0).
///
/// Read back, the file gives the same heights, polylines and segments in the
/// same order. "$$DIMENSION" holds, in millimetres as the header keeps them
/// (not divided by the units), the smallest and largest x, y and height that
/// a reader computes from the file's numbers (value times units, in double
/// precision, and for binary coordinates also that rounded to 32 bits),
/// rounded outwards so that every point lies inside.
///
/// Lengths of precision Double: ASCII exactly, with the solid flags,
/// whenever a file value gives the length (always for lengths a reader made
/// with the same units, and for units that are powers of two); each number
/// is the shortest such value, so a file read and written again with its own
/// units keeps its numbers. A length that no file value gives comes back as
/// the closest one that does. Binary: each coordinate and height as the
/// 32-bit real nearest to the number an ASCII file holds for it, so that an
/// ASCII file written as binary keeps its numbers to 32 bits; every polyline
/// not solid (the reader does not read directions there).
///
/// Lengths of precision Single: each coordinate as the 32-bit file value whose
/// product with the units, rounded to 32 bits, is the length (the closest
/// where the units skip it; of two values that give one length, the one of
/// shorter text), each height as the 32-bit real nearest to height over
/// units; an ASCII file holds the shortest text of that 32-bit value. A
/// binary file written as binary, or as ASCII and that as binary, with the
/// same units is the same file again.
///
/// Raises 4300113, leaving any file at path as it was, for invalid units, a
/// null polyline, a length that is not finite or that the encoding cannot
/// hold, a hatch that is not two points, a count beyond a signed 32-bit
/// integer, two heights that the file would merge into one layer, and a file
/// that cannot be written.
///
/// The write is atomic and durable: the file is written under a name of its
/// own beside its target, flushed to disk and renamed over it, so path names
/// either the old file, whole, or the new one, and no temporary file is left
/// behind. An existing file keeps its mode; a symbolic link at path stays and
/// the file that it names is replaced. Nothing else of an existing file is
/// kept (owner and other links are those of the new file).
TESSSHARED_API void WriteCliFile(const std::string& path, const HeightPolylineMap& contours,
                                 const HeightPolylineMap& hatches, double units, CliEncoding encoding,
                                 CliValuePrecision precision = CliValuePrecision::Double);

} // namespace TVX::Mfg::AM::Shared

#pragma once
// The 32-bit file values of many points at once, in the vector lanes of
// the processor.
#include <cstddef>

#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// FileScale::BinaryValue of the x and y of each of n points, with the
/// same operations in the same order and so the same values, as 8 n bytes
/// of little-endian 32-bit reals at out. units and reciprocal: as the
/// FileScale holds them (units not 1). False, with out partly written, when
/// a point needs the search for a value further off, or its quotient is
/// beyond the 32-bit reals, or the processor has no vector lanes for it:
/// then the caller does the points one by one.
bool PutBinaryValuesInLanes(const TVX::Math::Point3* points, std::size_t n, double units, double reciprocal,
                            char* out);

/// FileScale::BinaryNumber of the x and y of each of n points, as 8 n bytes
/// of little-endian 32-bit reals at out, where each quotient by units and
/// its neighbours two steps away round to one 32-bit real. False, with out
/// partly written, when one does not, or the processor has no vector lanes
/// for it: then the caller does the points one by one.
bool PutBinaryNumbersInLanes(const TVX::Math::Point3* points, std::size_t n, double units, char* out);

} // namespace TVX::Mfg::AM::Shared::Cli

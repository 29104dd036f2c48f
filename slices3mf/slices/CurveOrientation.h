#pragma once
// The winding test of Utils::IsCurveClockwise, for callers that add up the
// orientation sum while they pass over the points for other reasons.

namespace TVX::Mfg::AM::Shared::Utils {

/// The orientation sum is twice the enclosed area.
inline constexpr double kClockwiseThreshold = 1e-05;

/// sum: (x(i+1) - x(i)) * (y(i) + y(i+1)) added edge by edge in point
/// order, the closing edge last, as IsCurveClockwise adds it.
inline bool IsClockwiseSum(double sum)
{
    return sum > kClockwiseThreshold;
}

} // namespace TVX::Mfg::AM::Shared::Utils

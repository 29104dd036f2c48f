#pragma once
// Rounding to the 32-bit reals of binary CLI files.

namespace TVX::Mfg::AM::Shared::Cli {

/// value rounded to single precision. GCC 12's loop vectoriser drops this
/// rounding when it pairs the x and y of a point (it computes both in
/// double and never narrows them), so where the compiler allows it the
/// rounded value is pinned in its register, which costs no instruction.
inline float RoundToSingle(double value)
{
    float rounded = static_cast<float>(value);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(rounded));
#elif defined(__GNUC__) && defined(__aarch64__)
    __asm__("" : "+w"(rounded));
#endif
    return rounded;
}

} // namespace TVX::Mfg::AM::Shared::Cli

#include "slices3mf/cli/CliBinaryLanes.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TVX::Mfg::AM::Shared::Cli {

#if defined(__SSE2__)

namespace {

/// The steps of FileScale::BinaryValue on the 32-bit side: from the quotient, the nearest real and the read-back of
/// the quotient, the neighbour of the quotient towards nearest.
inline __m128i NextBits(__m128i quotientBits, __m128 readBack, __m128 nearest)
{
    const __m128i up = _mm_xor_si128(_mm_castps_si128(_mm_cmplt_ps(readBack, nearest)),
                                     _mm_cmplt_epi32(quotientBits, _mm_setzero_si128()));
    return _mm_add_epi32(quotientBits, _mm_or_si128(_mm_and_si128(up, _mm_set1_epi32(1)),
                                                    _mm_andnot_si128(up, _mm_set1_epi32(-1))));
}

/// The neighbour where the quotient does not read back as nearest and the
/// neighbour's read-back misses length by no more (closer: all ones in a
/// lane where it does), else the quotient.
inline __m128i Choose(__m128i quotientBits, __m128i nextBits, __m128 readBack, __m128 nearest, __m128i closer)
{
    const __m128i take = _mm_and_si128(_mm_castps_si128(_mm_cmpneq_ps(readBack, nearest)), closer);
    return _mm_or_si128(_mm_andnot_si128(take, quotientBits), _mm_and_si128(take, nextBits));
}

/// All ones in a lane whose quotient is beyond the 32-bit reals.
inline __m128i Beyond(__m128 quotient)
{
    return _mm_castps_si128(_mm_cmpneq_ps(_mm_sub_ps(quotient, quotient), _mm_setzero_ps()));
}

/// Two coordinates, the x and y of one point, per step.
bool PutInTwoLanes(const TVX::Math::Point3* points, std::size_t n, double unitFactor, double reciprocalFactor,
                   char* out)
{
    const __m128d units = _mm_set1_pd(unitFactor);
    const __m128d reciprocal = _mm_set1_pd(reciprocalFactor);
    const __m128d magnitudeMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128i search = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; ++i) {
        const __m128d length = _mm_loadu_pd(&points[i].x);
        const __m128 quotient = _mm_cvtpd_ps(_mm_mul_pd(length, reciprocal));
        const __m128 nearest = _mm_cvtpd_ps(length);
        const __m128 readBack = _mm_cvtpd_ps(_mm_mul_pd(units, _mm_cvtps_pd(quotient)));
        const __m128i quotientBits = _mm_castps_si128(quotient);
        const __m128i nextBits = NextBits(quotientBits, readBack, nearest);
        const __m128 nextReadBack = _mm_cvtpd_ps(_mm_mul_pd(units, _mm_cvtps_pd(_mm_castsi128_ps(nextBits))));
        const __m128d nearestWide = _mm_cvtps_pd(nearest);
        const __m128d readBackWide = _mm_cvtps_pd(readBack);
        const __m128d nextReadBackWide = _mm_cvtps_pd(nextReadBack);
        // Both read-backs on one side of nearest: the search is needed.
        const __m128d offs = _mm_mul_pd(_mm_sub_pd(readBackWide, nearestWide), _mm_sub_pd(nextReadBackWide, nearestWide));
        search = _mm_or_si128(search, _mm_castpd_si128(_mm_cmpgt_pd(offs, _mm_setzero_pd())));
        search = _mm_or_si128(search, Beyond(quotient));
        const __m128d missQuotient = _mm_and_pd(_mm_sub_pd(readBackWide, length), magnitudeMask);
        const __m128d missNext = _mm_and_pd(_mm_sub_pd(nextReadBackWide, length), magnitudeMask);
        const __m128i closer = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(missNext, missQuotient)), 0x08);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * i),
                         Choose(quotientBits, nextBits, readBack, nearest, closer));
    }
    // The float lanes beyond x and y hold zeros, which never search.
    return _mm_movemask_epi8(search) == 0;
}

} // namespace

bool PutBinaryValuesInLanes(const TVX::Math::Point3* points, std::size_t n, double units, double reciprocal,
                            char* out)
{
    return PutInTwoLanes(points, n, units, reciprocal, out);
}

bool PutBinaryNumbersInLanes(const TVX::Math::Point3* points, std::size_t n, double unitFactor, char* out)
{
    const __m128d units = _mm_set1_pd(unitFactor);
    const __m128i twoSteps = _mm_set1_epi64x(2);
    __m128i apart = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; ++i) {
        const __m128d quotient = _mm_div_pd(_mm_loadu_pd(&points[i].x), units);
        const __m128 nearest = _mm_cvtpd_ps(quotient);
        // Two steps either way on the magnitude; a step past zero or an
        // infinity gives a value that rounds apart, for the caller.
        const __m128i bits = _mm_castpd_si128(quotient);
        const __m128 up = _mm_cvtpd_ps(_mm_castsi128_pd(_mm_add_epi64(bits, twoSteps)));
        const __m128 down = _mm_cvtpd_ps(_mm_castsi128_pd(_mm_sub_epi64(bits, twoSteps)));
        apart = _mm_or_si128(apart, _mm_castps_si128(_mm_or_ps(_mm_cmpneq_ps(up, nearest), _mm_cmpneq_ps(down, nearest))));
        apart = _mm_or_si128(apart, Beyond(nearest));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * i), _mm_castps_si128(nearest));
    }
    // Only the two lower float lanes hold values.
    return (_mm_movemask_ps(_mm_castsi128_ps(apart)) & 0x3) == 0;
}

#else

bool PutBinaryValuesInLanes(const TVX::Math::Point3*, std::size_t, double, double, char*)
{
    return false;
}

bool PutBinaryNumbersInLanes(const TVX::Math::Point3*, std::size_t, double, char*)
{
    return false;
}

#endif

} // namespace TVX::Mfg::AM::Shared::Cli

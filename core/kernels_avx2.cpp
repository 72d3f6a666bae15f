// The AVX2 + FMA kernel set: the same two tile kernels as the AVX-512 set, on
// vectors of 4 doubles and with compare-and-blend instead of mask registers.
#include "core/block_sizes_avx2.h"
#include "core/elimination_kernels.h"
#include "core/quotient_range.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,fma")

#include "core/row_kernels.h"

namespace tarvex {
namespace {

using avx2::kTileColumns;
using avx2::kTileRows;

constexpr int kVectors = kTileColumns / 4;
static_assert(kTileColumns % 4 == 0);

inline __m256d Magnitude(__m256d v) { return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF))); }

inline __m256d RowMask(std::uint8_t kind)
{
    return _mm256_castsi256_pd(_mm256_set1_epi64x(kind == kStepSkip ? 0 : -1));
}

template <bool kSkips>
bool FastTile(const TileSteps& t)
{
    __m256d acc[kTileRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm256_loadu_pd(t.a + m * t.lda + 4 * v);

    // minpd and maxpd may drop a NaN met earlier; a NaN stays in its element
    // to the end of the tile and is caught there.
    __m256d lo = _mm256_set1_pd(INFINITY);
    __m256d hi = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);

    for (int s = 0; s < t.steps; ++s) {
        __m256d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm256_loadu_pd(t.p + s * t.ldp + 4 * v);
#pragma GCC unroll 16
        for (int m = 0; m < kTileRows; ++m) {
            const int i = s * kTileRows + m;
            const __m256d y = _mm256_broadcast_sd(t.y + i);
            const __m256d e = _mm256_broadcast_sd(t.e + i);
            const __m256d active = kSkips ? RowMask(t.kind[i]) : __m256d{};
#pragma GCC unroll 16
            for (int v = 0; v < kVectors; ++v) {
                const __m256d q = _mm256_mul_pd(acc[m][v], y);
                const __m256d r = _mm256_fnmadd_pd(q, e, acc[m][v]);
                const __m256d updated = _mm256_sub_pd(_mm256_fmadd_pd(r, y, q), p[v]);
                __m256d magnitude = Magnitude(q);
                if constexpr (kSkips) {
                    acc[m][v] = _mm256_blendv_pd(acc[m][v], updated, active);
                    magnitude = _mm256_blendv_pd(one, magnitude, active);
                } else {
                    acc[m][v] = updated;
                }
                lo = _mm256_min_pd(lo, magnitude);
                hi = _mm256_max_pd(hi, magnitude);
            }
        }
    }

    __m256d nan = _mm256_setzero_pd();
#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            nan = _mm256_or_pd(nan, _mm256_cmp_pd(acc[m][v], acc[m][v], _CMP_UNORD_Q));
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(lo, _mm256_set1_pd(kFastProductMin), _CMP_GE_OQ),
                                          _mm256_cmp_pd(hi, _mm256_set1_pd(kFastProductLimit), _CMP_LT_OQ));
    if (_mm256_movemask_pd(nan) != 0 || _mm256_movemask_pd(inRange) != 0xF)
        return false;

#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm256_storeu_pd(t.a + m * t.lda + 4 * v, acc[m][v]);
    return true;
}

bool Fast(const TileSteps& t, bool withSkips) { return withSkips ? FastTile<true>(t) : FastTile<false>(t); }

// a / e exact in every element: see the AVX-512 set.
inline __m256d Quotient(__m256d a, __m256d e, __m256d y)
{
    const __m256d q = _mm256_mul_pd(a, y);
    const __m256d r = _mm256_fnmadd_pd(q, e, a);
    __m256d quotient = _mm256_fmadd_pd(r, y, q);
    const __m256d magnitude = Magnitude(q);
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(kFastProductMin), _CMP_GE_OQ),
                                          _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFastProductLimit), _CMP_LT_OQ));
    const __m256d zero = _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ);
    quotient = _mm256_blendv_pd(quotient, q, zero);
    const __m256d done = _mm256_or_pd(inRange, zero);
    if (_mm256_movemask_pd(done) != 0xF)
        quotient = _mm256_blendv_pd(_mm256_div_pd(a, e), quotient, done);
    return quotient;
}

void ExactTile(const TileSteps& t)
{
    __m256d acc[kTileRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm256_loadu_pd(t.a + m * t.lda + 4 * v);

    for (int s = 0; s < t.steps; ++s) {
        __m256d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm256_loadu_pd(t.p + s * t.ldp + 4 * v);
#pragma GCC unroll 16
        for (int m = 0; m < kTileRows; ++m) {
            const int i = s * kTileRows + m;
            const std::uint8_t kind = t.kind[i];
            if (kind == kStepSkip)
                continue;
            const __m256d e = _mm256_broadcast_sd(t.e + i);
            if (kind == kStepDivide) {
#pragma GCC unroll 16
                for (int v = 0; v < kVectors; ++v)
                    acc[m][v] = _mm256_sub_pd(_mm256_div_pd(acc[m][v], e), p[v]);
                continue;
            }
            const __m256d y = _mm256_broadcast_sd(t.y + i);
#pragma GCC unroll 16
            for (int v = 0; v < kVectors; ++v)
                acc[m][v] = _mm256_sub_pd(Quotient(acc[m][v], e, y), p[v]);
        }
    }

#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm256_storeu_pd(t.a + m * t.lda + 4 * v, acc[m][v]);
}

const EliminationKernels kAvx2{
    "avx2", kTileRows, kTileColumns, avx2::kBlocking, Fast, ExactTile, RowStep, RowQuotients,
};

} // namespace
} // namespace tarvex

#pragma GCC pop_options

namespace tarvex {

const EliminationKernels* Avx2Kernels()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &kAvx2;
    return nullptr;
}

} // namespace tarvex

#else

namespace tarvex {
const EliminationKernels* Avx2Kernels() { return nullptr; }
} // namespace tarvex

#endif

// The AVX-512 kernel set. The tile of kTileRows x kTileColumns elements stays
// in registers through all steps of a panel. The fast kernel takes every
// quotient from the row's reciprocal with one correction and keeps the
// smallest and largest |q| it met; the exact kernel decides per element and
// divides only where the reciprocal cannot be used.
#include "core/block_sizes_avx512.h"
#include "core/elimination_kernels.h"
#include "core/quotient_range.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")

#include "core/row_kernels.h"

namespace tarvex {
namespace {

using avx512::kTileColumns;
using avx512::kTileRows;

constexpr int kVectors = kTileColumns / 8;
static_assert(kTileColumns % 8 == 0);

// vrangepd selectors: the smaller / larger magnitude, sign cleared.
constexpr int kAbsMin = 0x0A;
constexpr int kAbsMax = 0x0B;

template <bool kSkips>
bool FastTile(const TileSteps& t)
{
    __m512d acc[kTileRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm512_loadu_pd(t.a + m * t.lda + 8 * v);

    // Two accumulators each so that no chain of dependent range operations
    // limits the rate. vrangepd passes over a quiet NaN; a NaN stays in its
    // element to the end of the tile and is caught there.
    __m512d lo[2] = {_mm512_set1_pd(INFINITY), _mm512_set1_pd(INFINITY)};
    __m512d hi[2] = {_mm512_setzero_pd(), _mm512_setzero_pd()};

    for (int s = 0; s < t.steps; ++s) {
        __m512d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm512_loadu_pd(t.p + s * t.ldp + 8 * v);
#pragma GCC unroll 16
        for (int m = 0; m < kTileRows; ++m) {
            const int i = s * kTileRows + m;
            const __m512d y = _mm512_set1_pd(t.y[i]);
            const __m512d e = _mm512_set1_pd(t.e[i]);
            const __mmask8 k = kSkips ? static_cast<__mmask8>(t.kind[i]) : 0xFF;
#pragma GCC unroll 16
            for (int v = 0; v < kVectors; ++v) {
                const int j = (m * kVectors + v) & 1;
                const __m512d q = _mm512_mul_pd(acc[m][v], y);
                const __m512d r = _mm512_fnmadd_pd(q, e, acc[m][v]);
                const __m512d quotient = _mm512_fmadd_pd(r, y, q);
                if constexpr (kSkips) {
                    acc[m][v] = _mm512_mask_sub_pd(acc[m][v], k, quotient, p[v]);
                    lo[j] = _mm512_mask_range_pd(lo[j], k, lo[j], q, kAbsMin);
                    hi[j] = _mm512_mask_range_pd(hi[j], k, hi[j], q, kAbsMax);
                } else {
                    acc[m][v] = _mm512_sub_pd(quotient, p[v]);
                    lo[j] = _mm512_range_pd(lo[j], q, kAbsMin);
                    hi[j] = _mm512_range_pd(hi[j], q, kAbsMax);
                }
            }
        }
    }

    __mmask8 nan = 0;
#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            nan |= _mm512_cmp_pd_mask(acc[m][v], acc[m][v], _CMP_UNORD_Q);
    const __mmask8 inRange =
        _mm512_cmp_pd_mask(_mm512_range_pd(lo[0], lo[1], kAbsMin), _mm512_set1_pd(kFastProductMin), _CMP_GE_OQ) &
        _mm512_cmp_pd_mask(_mm512_range_pd(hi[0], hi[1], kAbsMax), _mm512_set1_pd(kFastProductLimit), _CMP_LT_OQ);
    if (nan != 0 || inRange != 0xFF)
        return false;

#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm512_storeu_pd(t.a + m * t.lda + 8 * v, acc[m][v]);
    return true;
}

bool Fast(const TileSteps& t, bool withSkips) { return withSkips ? FastTile<true>(t) : FastTile<false>(t); }

// One quotient vector a / e, exact in every element: from the reciprocal
// where the product lies in the fast range, from the product itself where a
// is zero (q = RN(a * y) is then the signed zero a / e), and by true
// division elsewhere.
inline __m512d Quotient(__m512d a, __m512d e, __m512d y)
{
    const __m512d q = _mm512_mul_pd(a, y);
    const __m512d r = _mm512_fnmadd_pd(q, e, a);
    __m512d quotient = _mm512_fmadd_pd(r, y, q);
    const __m512d magnitude = _mm512_abs_pd(q);
    const __mmask8 inRange =
        _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kFastProductMin), _CMP_GE_OQ),
                                magnitude, _mm512_set1_pd(kFastProductLimit), _CMP_LT_OQ);
    const __mmask8 zero = _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_EQ_OQ);
    quotient = _mm512_mask_mov_pd(quotient, zero, q);
    const __mmask8 done = inRange | zero;
    if (done != 0xFF)
        quotient = _mm512_mask_div_pd(quotient, static_cast<__mmask8>(~done), a, e);
    return quotient;
}

void ExactTile(const TileSteps& t)
{
    __m512d acc[kTileRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm512_loadu_pd(t.a + m * t.lda + 8 * v);

    for (int s = 0; s < t.steps; ++s) {
        __m512d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm512_loadu_pd(t.p + s * t.ldp + 8 * v);
#pragma GCC unroll 16
        for (int m = 0; m < kTileRows; ++m) {
            const int i = s * kTileRows + m;
            const std::uint8_t kind = t.kind[i];
            if (kind == kStepSkip)
                continue;
            const __m512d e = _mm512_set1_pd(t.e[i]);
            if (kind == kStepDivide) {
#pragma GCC unroll 16
                for (int v = 0; v < kVectors; ++v)
                    acc[m][v] = _mm512_sub_pd(_mm512_div_pd(acc[m][v], e), p[v]);
                continue;
            }
            const __m512d y = _mm512_set1_pd(t.y[i]);
#pragma GCC unroll 16
            for (int v = 0; v < kVectors; ++v)
                acc[m][v] = _mm512_sub_pd(Quotient(acc[m][v], e, y), p[v]);
        }
    }

#pragma GCC unroll 16
    for (int m = 0; m < kTileRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm512_storeu_pd(t.a + m * t.lda + 8 * v, acc[m][v]);
}

const EliminationKernels kAvx512{
    "avx512", kTileRows, kTileColumns, avx512::kBlocking, Fast, ExactTile, RowStep, RowQuotients,
};

} // namespace
} // namespace tarvex

#pragma GCC pop_options

namespace tarvex {

const EliminationKernels* Avx512Kernels()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
        return &kAvx512;
    return nullptr;
}

} // namespace tarvex

#else

namespace tarvex {
const EliminationKernels* Avx512Kernels() { return nullptr; }
} // namespace tarvex

#endif

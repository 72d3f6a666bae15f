// The AVX-512 kernel sets. A tile of rows x columns elements stays in
// registers through all steps of a panel. The fast kernel takes every
// quotient from the row's reciprocal with one correction and keeps the
// smallest and largest |q| it met; the exact kernel decides per element and
// divides only where the reciprocal cannot be used. With 32 vector
// registers every shape here keeps y, e and the trackers in registers; the
// processor decides which shape and divided-row count is fastest
// (core/kernel_selection.h).
#include "core/kernel_tables.h"
#include "core/quotient_range.h"

#ifdef TARVEX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <cmath>

namespace tarvex {
namespace {

// vrangepd selectors: the smaller / larger magnitude, sign cleared.
constexpr int kAbsMin = 0x0A;
constexpr int kAbsMax = 0x0B;

// The last kDivided rows of the tile take true division: the divider works
// beside the multiply-add units, and its rows need no range check.
template <int kRows, int kColumns, int kDivided, bool kSkips>
TARVEX_TARGET_AVX512 bool FastTile(const TileSteps& t)
{
    constexpr int kVectors = kColumns / 8;
    static_assert(kColumns % 8 == 0 && kDivided >= 0 && kDivided < kRows);
    __m512d acc[kRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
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
        for (int m = 0; m < kRows; ++m) {
            const long i = s * t.ldk + m;
            const __m512d e = _mm512_set1_pd(t.e[i]);
            const __mmask8 k = kSkips ? static_cast<__mmask8>(t.kind[i]) : 0xFF;
            if (m >= kRows - kDivided) {
#pragma GCC unroll 16
                for (int v = 0; v < kVectors; ++v) {
                    const __m512d quotient = _mm512_div_pd(acc[m][v], e);
                    acc[m][v] = kSkips ? _mm512_mask_sub_pd(acc[m][v], k, quotient, p[v])
                                       : _mm512_sub_pd(quotient, p[v]);
                }
                continue;
            }
            const __m512d y = _mm512_set1_pd(t.y[i]);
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
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            nan |= _mm512_cmp_pd_mask(acc[m][v], acc[m][v], _CMP_UNORD_Q);
    const __mmask8 inRange =
        _mm512_cmp_pd_mask(_mm512_range_pd(lo[0], lo[1], kAbsMin), _mm512_set1_pd(kFastProductMin), _CMP_GE_OQ) &
        _mm512_cmp_pd_mask(_mm512_range_pd(hi[0], hi[1], kAbsMax), _mm512_set1_pd(kFastProductLimit), _CMP_LT_OQ);
    if (nan != 0 || inRange != 0xFF)
        return false;

#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm512_storeu_pd(t.a + m * t.lda + 8 * v, acc[m][v]);
    return true;
}

template <int kRows, int kColumns, int kDivided>
TARVEX_TARGET_AVX512 bool Fast(const TileSteps& t, bool withSkips)
{
    return withSkips ? FastTile<kRows, kColumns, kDivided, true>(t) : FastTile<kRows, kColumns, kDivided, false>(t);
}

// One quotient vector a / e, exact in every element: from the reciprocal
// where the product lies in the fast range, from the product itself where a
// is zero (q = RN(a * y) is then the signed zero a / e), and by true
// division elsewhere.
TARVEX_TARGET_AVX512 inline __m512d Quotient(__m512d a, __m512d e, __m512d y)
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

template <int kRows, int kColumns>
TARVEX_TARGET_AVX512 void ExactTile(const TileSteps& t)
{
    constexpr int kVectors = kColumns / 8;
    __m512d acc[kRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm512_loadu_pd(t.a + m * t.lda + 8 * v);

    for (int s = 0; s < t.steps; ++s) {
        __m512d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm512_loadu_pd(t.p + s * t.ldp + 8 * v);
#pragma GCC unroll 16
        for (int m = 0; m < kRows; ++m) {
            const long i = s * t.ldk + m;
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
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm512_storeu_pd(t.a + m * t.lda + 8 * v, acc[m][v]);
}

// Row operations by true division; correctly rounded in every lane, so the
// same bits as the plain loops.
TARVEX_TARGET_AVX512 void RowStep(double* a, const double* p, double e, int count)
{
    const __m512d ev = _mm512_set1_pd(e);
    int k = 0;
    for (; k + 8 <= count; k += 8)
        _mm512_storeu_pd(a + k, _mm512_sub_pd(_mm512_div_pd(_mm512_loadu_pd(a + k), ev), _mm512_loadu_pd(p + k)));
    for (; k < count; ++k)
        a[k] = a[k] / e - p[k];
}

TARVEX_TARGET_AVX512 void RowQuotients(double* q, const double* a, double d, int count)
{
    const __m512d dv = _mm512_set1_pd(d);
    int k = 0;
    for (; k + 8 <= count; k += 8)
        _mm512_storeu_pd(q + k, _mm512_div_pd(_mm512_loadu_pd(a + k), dv));
    for (; k < count; ++k)
        q[k] = a[k] / d;
}

template <int kRows, int kColumns, int kDivided>
constexpr EliminationKernels Set(const char* name)
{
    return {name, InstructionSet::Avx512, kRows, kColumns, kDivided,
            Fast<kRows, kColumns, kDivided>, ExactTile<kRows, kColumns>, RowStep, RowQuotients};
}

// The first is the default where no measurement is made: one divided row
// of six helps where the divider is fast (Zen 5) and costs little where an
// 8-wide division takes 16 cycles (Sapphire Rapids), where two rows halve
// the rate.
const EliminationKernels kAvx512Sets[] = {
    Set<6, 24, 1>("avx512-6x24-d1"), Set<6, 24, 0>("avx512-6x24-d0"), Set<6, 24, 2>("avx512-6x24-d2"),
    Set<8, 16, 0>("avx512-8x16-d0"), Set<8, 16, 1>("avx512-8x16-d1"), Set<8, 16, 2>("avx512-8x16-d2"),
    Set<4, 24, 0>("avx512-4x24-d0"), Set<4, 24, 1>("avx512-4x24-d1"),
    Set<4, 32, 0>("avx512-4x32-d0"), Set<4, 32, 1>("avx512-4x32-d1"),
};

} // namespace

std::span<const EliminationKernels> Avx512KernelSets() { return kAvx512Sets; }

} // namespace tarvex

#else

namespace tarvex {
std::span<const EliminationKernels> Avx512KernelSets() { return {}; }
} // namespace tarvex

#endif

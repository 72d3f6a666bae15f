// The AVX2 + FMA kernel sets: the tile kernels of the AVX-512 sets on
// vectors of 4 doubles, with compare-and-blend instead of mask registers.
// With 16 vector registers the shape decides whether y, e, the quotients of
// a step and the range trackers stay in registers beside the accumulators
// (4 x 8, 6 x 4, 8 x 4) or spill (6 x 8, 4 x 12); which is faster, and how
// many rows the divider should take, depends on the processor, so all are
// offered and measured (core/kernel_selection.h).
#include "core/kernel_tables.h"
#include "core/quotient_range.h"

#ifdef TARVEX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <cmath>

namespace tarvex {
namespace {

TARVEX_TARGET_AVX2 inline __m256d Magnitude(__m256d v)
{
    return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
}

TARVEX_TARGET_AVX2 inline __m256d RowMask(std::uint8_t kind)
{
    return _mm256_castsi256_pd(_mm256_set1_epi64x(kind == kStepSkip ? 0 : -1));
}

// The last kDivided rows of the tile take true division (see the AVX-512
// sets).
template <int kRows, int kColumns, int kDivided, bool kSkips>
TARVEX_TARGET_AVX2 bool FastTile(const TileSteps& t)
{
    constexpr int kVectors = kColumns / 4;
    static_assert(kColumns % 4 == 0 && kDivided >= 0 && kDivided < kRows);
    __m256d acc[kRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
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
        for (int m = 0; m < kRows; ++m) {
            const long i = s * t.ldk + m;
            const __m256d e = _mm256_broadcast_sd(t.e + i);
            const __m256d active = kSkips ? RowMask(t.kind[i]) : __m256d{};
            if (m >= kRows - kDivided) {
#pragma GCC unroll 16
                for (int v = 0; v < kVectors; ++v) {
                    const __m256d updated = _mm256_sub_pd(_mm256_div_pd(acc[m][v], e), p[v]);
                    acc[m][v] = kSkips ? _mm256_blendv_pd(acc[m][v], updated, active) : updated;
                }
                continue;
            }
            const __m256d y = _mm256_broadcast_sd(t.y + i);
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
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            nan = _mm256_or_pd(nan, _mm256_cmp_pd(acc[m][v], acc[m][v], _CMP_UNORD_Q));
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(lo, _mm256_set1_pd(kFastProductMin), _CMP_GE_OQ),
                                          _mm256_cmp_pd(hi, _mm256_set1_pd(kFastProductLimit), _CMP_LT_OQ));
    if (_mm256_movemask_pd(nan) != 0 || _mm256_movemask_pd(inRange) != 0xF)
        return false;

#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm256_storeu_pd(t.a + m * t.lda + 4 * v, acc[m][v]);
    return true;
}

template <int kRows, int kColumns, int kDivided>
TARVEX_TARGET_AVX2 bool Fast(const TileSteps& t, bool withSkips)
{
    return withSkips ? FastTile<kRows, kColumns, kDivided, true>(t) : FastTile<kRows, kColumns, kDivided, false>(t);
}

// a / e exact in every element: see the AVX-512 sets.
TARVEX_TARGET_AVX2 inline __m256d Quotient(__m256d a, __m256d e, __m256d y)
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

template <int kRows, int kColumns>
TARVEX_TARGET_AVX2 void ExactTile(const TileSteps& t)
{
    constexpr int kVectors = kColumns / 4;
    __m256d acc[kRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm256_loadu_pd(t.a + m * t.lda + 4 * v);

    for (int s = 0; s < t.steps; ++s) {
        __m256d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm256_loadu_pd(t.p + s * t.ldp + 4 * v);
#pragma GCC unroll 16
        for (int m = 0; m < kRows; ++m) {
            const long i = s * t.ldk + m;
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
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            _mm256_storeu_pd(t.a + m * t.lda + 4 * v, acc[m][v]);
}

// Row operations by true division; correctly rounded in every lane, so the
// same bits as the plain loops.
TARVEX_TARGET_AVX2 void RowStep(double* a, const double* p, double e, int count)
{
    const __m256d ev = _mm256_set1_pd(e);
    int k = 0;
    for (; k + 4 <= count; k += 4)
        _mm256_storeu_pd(a + k, _mm256_sub_pd(_mm256_div_pd(_mm256_loadu_pd(a + k), ev), _mm256_loadu_pd(p + k)));
    for (; k < count; ++k)
        a[k] = a[k] / e - p[k];
}

TARVEX_TARGET_AVX2 void RowQuotients(double* q, const double* a, double d, int count)
{
    const __m256d dv = _mm256_set1_pd(d);
    int k = 0;
    for (; k + 4 <= count; k += 4)
        _mm256_storeu_pd(q + k, _mm256_div_pd(_mm256_loadu_pd(a + k), dv));
    for (; k < count; ++k)
        q[k] = a[k] / d;
}

template <int kRows, int kColumns, int kDivided>
constexpr EliminationKernels Set(const char* name)
{
    return {name, InstructionSet::Avx2, kRows, kColumns, kDivided,
            Fast<kRows, kColumns, kDivided>, ExactTile<kRows, kColumns>, RowStep, RowQuotients};
}

// The first is the default where no measurement is made: the fastest on
// the Intel and AMD cores with fast dividers (Sapphire Rapids, Zen 5), where
// 6 x 8 with two divided rows spills little. Cores with a slow 4-wide
// divider (Zen 3) measure the register-light shapes and fewer divided rows
// faster; orders large enough find that by measuring.
const EliminationKernels kAvx2Sets[] = {
    Set<6, 8, 2>("avx2-6x8-d2"), Set<6, 8, 0>("avx2-6x8-d0"), Set<6, 8, 1>("avx2-6x8-d1"),
    Set<4, 8, 0>("avx2-4x8-d0"), Set<4, 8, 1>("avx2-4x8-d1"), Set<4, 8, 2>("avx2-4x8-d2"),
    Set<6, 4, 0>("avx2-6x4-d0"), Set<6, 4, 1>("avx2-6x4-d1"), Set<6, 4, 2>("avx2-6x4-d2"),
    Set<8, 4, 0>("avx2-8x4-d0"), Set<8, 4, 1>("avx2-8x4-d1"), Set<8, 4, 2>("avx2-8x4-d2"),
    Set<4, 12, 0>("avx2-4x12-d0"), Set<4, 12, 1>("avx2-4x12-d1"), Set<4, 12, 2>("avx2-4x12-d2"),
};

} // namespace

std::span<const EliminationKernels> Avx2KernelSets() { return kAvx2Sets; }

} // namespace tarvex

#else

namespace tarvex {
std::span<const EliminationKernels> Avx2KernelSets() { return {}; }
} // namespace tarvex

#endif

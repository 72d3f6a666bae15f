// The AVX-512 kernel sets. A tile of rows x columns elements stays in
// registers through all steps of a panel. The fast kernel takes every
// quotient from the row's reciprocal with one correction and checks, on the
// bit patterns of the products, that every one lies where that is exact;
// the exact kernel decides per element and divides only where the
// reciprocal cannot be used. With 32 vector registers every shape here keeps
// y, e and the trackers in registers; the processor decides which shape and
// divided-row count is fastest (core/kernel_selection.h).
#include "core/kernel_shape.h"
#include "core/kernel_tables.h"
#include "core/pivoting.h"
#include "core/packed_divisors.h"
#include "core/quotient_range.h"

#ifdef TARVEX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace tarvex {
namespace {

// The range of the products, on one bit of each one's high half less
// kWindowLow (core/quotient_range.h): two product vectors share a shuffle,
// a subtraction and an OR, where vrangepd would take two operations each.
//
// The high halves of two product vectors in one: the odd 32-bit lanes of a
// (lanes 4 i and 4 i + 1 of the result) and of b (4 i + 2, 4 i + 3).
TARVEX_TARGET_AVX512 inline __m512i HighHalves(__m512d a, __m512d b)
{
    return _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castpd_ps(a), _mm512_castpd_ps(b), 0xDD));
}

// The 32-bit lanes of HighHalves(a, b) that rows with step masks ka and kb
// (0x00 or 0xFF: skipped or not) keep.
inline __mmask16 PairMask(std::uint8_t ka, std::uint8_t kb)
{
    return static_cast<__mmask16>(((ka * 0x0101u) & 0x3333u) | ((kb * 0x0101u) & 0xCCCCu));
}

TARVEX_TARGET_AVX512 inline __m512i Track(__m512i outside, __m512i high, __mmask16 keep)
{
    const __m512i x = _mm512_sub_epi32(high, _mm512_set1_epi32(static_cast<int>(kWindowLow)));
    return _mm512_mask_or_epi32(outside, keep, outside, x);
}

// The last kDivided rows of the tile take true division: the divider works
// beside the multiply-add units, and its rows need no range check.
template <int kRows, int kColumns, int kDivided, bool kSkips>
TARVEX_TARGET_AVX512 bool FastTile(const TileSteps& t)
{
    constexpr int kVectors = kColumns / 8;
    constexpr int kFastRows = kRows - kDivided;
    static_assert(kColumns % 8 == 0 && kDivided >= 0 && kDivided < kRows);
    __m512d acc[kRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm512_loadu_pd(t.a + m * t.lda + 8 * v);

    // Two trackers, so that no chain of ORs limits the rate.
    __m512i outside[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
    long strip[kVectors]; // where each vector's quotients start (in one strip each)
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v)
        strip[v] = QuotientOffset(t.lds, t.phase, 8 * v);
    // Each vector's quotients asked for kQuotientsAhead steps early, as an
    // address: past the last steps it may lie beyond the array.
    constexpr std::uintptr_t kDouble = sizeof(double);
    std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(t.p) + kQuotientsAhead * static_cast<std::uintptr_t>(t.ldp) * kDouble;
    const std::uintptr_t stepBytes = static_cast<std::uintptr_t>(t.ldp) * kDouble;

    for (int s = 0; s < t.steps; ++s) {
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + static_cast<std::uintptr_t>(strip[v]) * kDouble), 0, 3);
        ahead += stepBytes;
        __m512d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm512_loadu_pd(t.p + s * t.ldp + strip[v]);
        // The product waiting for a partner, and its row's step mask.
        __m512d waiting = _mm512_setzero_pd();
        std::uint8_t waitingKind = 0xFF;
#pragma GCC unroll 16
        for (int m = 0; m < kRows; ++m) {
            const long i = s * t.ldk + m;
            const __m512d e = _mm512_set1_pd(t.e[i]);
            const std::uint8_t kind = kSkips ? t.kind[i] : std::uint8_t{0xFF};
            const __mmask8 k = kind;
            if (m >= kFastRows) {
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
                const __m512d q = _mm512_mul_pd(acc[m][v], y);
                const __m512d r = _mm512_fnmadd_pd(q, e, acc[m][v]);
                const __m512d quotient = _mm512_fmadd_pd(r, y, q);
                acc[m][v] = kSkips ? _mm512_mask_sub_pd(acc[m][v], k, quotient, p[v]) : _mm512_sub_pd(quotient, p[v]);
                const int j = m * kVectors + v; // this product's place among the step's fast ones
                if (j % 2 == 0) {
                    waiting = q;
                    waitingKind = kind;
                    continue;
                }
                outside[j / 2 % 2] = Track(outside[j / 2 % 2], HighHalves(waiting, q), PairMask(waitingKind, kind));
            }
        }
        if constexpr (kFastRows * kVectors % 2 == 1)
            outside[0] = Track(outside[0], HighHalves(waiting, waiting), PairMask(waitingKind, waitingKind));
    }
    if (_mm512_test_epi32_mask(_mm512_or_si512(outside[0], outside[1]),
                               _mm512_set1_epi32(static_cast<int>(kOutsideWindow))) != 0)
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
// where the product lies in the window (bit 30 of its high half less
// kWindowLow), from the product itself where a is zero (q = RN(a * y) is
// then the signed zero a / e), and by true division elsewhere.
TARVEX_TARGET_AVX512 inline __m512d Quotient(__m512d a, __m512d e, __m512d y)
{
    const __m512d q = _mm512_mul_pd(a, y);
    const __m512d r = _mm512_fnmadd_pd(q, e, a);
    __m512d quotient = _mm512_fmadd_pd(r, y, q);
    const __m512i x = _mm512_sub_epi32(_mm512_castpd_si512(q), _mm512_set1_epi32(static_cast<int>(kWindowLow)));
    const __mmask8 outside = _mm512_test_epi64_mask(x, _mm512_set1_epi64(std::int64_t{kOutsideWindow} << 32));
    if (outside != 0) {
        const __mmask8 zero = _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_EQ_OQ);
        quotient = _mm512_mask_div_pd(quotient, static_cast<__mmask8>(outside & ~zero), a, e);
        quotient = _mm512_mask_mov_pd(quotient, zero, q);
    }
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
    long strip[kVectors];
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v)
        strip[v] = QuotientOffset(t.lds, t.phase, 8 * v);

    for (int s = 0; s < t.steps; ++s) {
        __m512d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm512_loadu_pd(t.p + s * t.ldp + strip[v]);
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

// Row operations, correctly rounded in every lane, so the same bits as the
// plain loops: by the reciprocal where the divisor allows it (three
// operations of the multiply-add pipes against one of a divider that takes
// an 8-wide division every 16 cycles or so), else by true division: the
// loops of core/row_loops.h on vectors of 8 doubles.
struct Avx512Vectors {
    using Vector = __m512d;
    static constexpr int kWidth = 8;
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static __m512d Set(double v) { return _mm512_set1_pd(v); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static __m512d Load(const double* p) { return _mm512_loadu_pd(p); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static void Store(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static __m512d Sub(__m512d a, __m512d b) { return _mm512_sub_pd(a, b); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static __m512d Div(__m512d a, __m512d b) { return _mm512_div_pd(a, b); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static __m512d Quotient(__m512d a, __m512d e, __m512d y)
    {
        return tarvex::Quotient(a, e, y);
    }

    using Mask = __mmask8;
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static Mask FastLanes(__m512d e)
    {
        const __m512d magnitude = _mm512_abs_pd(e);
        return _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kFastDivisorMin), _CMP_GE_OQ) &
               _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kFastDivisorMax), _CMP_LE_OQ);
    }
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static bool FastOrZero(__m512d e, Mask fast)
    {
        return static_cast<__mmask8>(fast | _mm512_cmp_pd_mask(e, _mm512_setzero_pd(), _CMP_EQ_OQ)) == 0xFF;
    }
    // 1 / e in the fast lanes (only they divide), else 1.
    [[gnu::always_inline]] TARVEX_TARGET_AVX512 static __m512d ReciprocalOrOne(__m512d e, Mask fast)
    {
        const __m512d one = _mm512_set1_pd(1.0);
        return _mm512_mask_div_pd(one, fast, one, e);
    }
};

} // namespace
} // namespace tarvex

TARVEX_TARGET_REGION_AVX512_BEGIN
#include "core/row_loops.h"
#include "core/candidate_loops.h"
TARVEX_TARGET_REGION_END

namespace tarvex {
namespace {

TARVEX_TARGET_AVX512 void RowStep(double* a, const double* p, double e, int count)
{
    RowStepOf<Avx512Vectors>(a, p, e, count);
}

TARVEX_TARGET_AVX512 void RowQuotients(double* q, const double* a, double d, int count)
{
    RowQuotientsOf<Avx512Vectors>(q, a, d, count);
}

template <bool kWhole>
TARVEX_TARGET_AVX512 inline __m512d LoadRows(const double* p, __mmask8 lanes)
{
    return kWhole ? _mm512_loadu_pd(p) : _mm512_maskz_loadu_pd(lanes, p);
}

// The column of a block's rows through steps, kVectors vectors of rows side
// by side (their chains are independent, so that the multiply-adds of one
// wait less for the last's), the last kept to the lanes of `last` unless
// kWhole. A lane whose divisor is zero is left as it is; in a step by
// reciprocals it takes a divisor of one meanwhile (its reciprocal is one),
// in a dividing step it is not divided at all, so that a skipped step raises
// no floating-point exception.
template <int kVectors, bool kWhole>
TARVEX_TARGET_AVX512 void ColumnStepsOf(double* a, const double* e, const double* y, long ld, const double* q, long ldq,
                                        int steps, std::uint32_t exactSteps, __mmask8 last)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    __mmask8 lanes[kVectors];
    __m512d acc[kVectors];
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) {
        lanes[v] = kWhole || v + 1 < kVectors ? static_cast<__mmask8>(0xFF) : last;
        acc[v] = LoadRows<kWhole>(a + 8 * v, lanes[v]);
    }
    for (int s = 0; s < steps; ++s) {
        const __m512d qv = _mm512_set1_pd(q[s * ldq]);
        const double* es = e + s * ld;
        const double* ys = y + s * ld;
        const bool divide = (exactSteps >> s & 1u) != 0;
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            const __m512d ev = LoadRows<kWhole>(es + 8 * v, lanes[v]);
            const __mmask8 go = _mm512_mask_cmp_pd_mask(lanes[v], ev, zero, _CMP_NEQ_UQ); // e != 0, a NaN too
            const __m512d quotient =
                divide ? _mm512_maskz_div_pd(go, acc[v], ev)
                       : Quotient(acc[v], _mm512_mask_blend_pd(go, one, ev),
                                  _mm512_mask_blend_pd(go, one, LoadRows<kWhole>(ys + 8 * v, lanes[v])));
            acc[v] = _mm512_mask_sub_pd(acc[v], go, quotient, qv);
        }
    }
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) {
        if (kWhole)
            _mm512_storeu_pd(a + 8 * v, acc[v]);
        else
            _mm512_mask_storeu_pd(a + 8 * v, lanes[v], acc[v]);
    }
}

// A full block is whole vectors: whole loads and stores, as the sweep
// reads each column just after it was stored (a masked store's data does not
// pass on to a load at once).
TARVEX_TARGET_AVX512 void ColumnSteps(double* a, const double* e, const double* y, long ld, const double* q, long ldq,
                                      int steps, std::uint32_t exactSteps, int count)
{
    if (count == kBlockRows) {
        ColumnStepsOf<kBlockRows / 8, true>(a, e, y, ld, q, ldq, steps, exactSteps, 0xFF);
        return;
    }
    for (int m = 0; m < count; m += 8) {
        const __mmask8 lanes = count - m >= 8 ? 0xFF : static_cast<__mmask8>((1u << (count - m)) - 1);
        ColumnStepsOf<1, false>(a + m, e + m, y + m, ld, q, ldq, steps, exactSteps, lanes);
    }
}

TARVEX_TARGET_AVX512 bool Reciprocals(double* y, const double* e, int count)
{
    return ReciprocalsOf<Avx512Vectors>(y, e, count);
}

// The set of a tile shape, its limits checked and its name made from it
// (core/kernel_shape.h).
template <int kRows, int kColumns, int kDivided>
constexpr EliminationKernels Set()
{
    using Shape = TileShape<InstructionSet::Avx512, kRows, kColumns, kDivided>;
    return {Shape::Name(),
            InstructionSet::Avx512,
            kRows,
            kColumns,
            kDivided,
            Fast<kRows, kColumns, kDivided>,
            ExactTile<kRows, kColumns>,
            RowStep,
            RowQuotients,
            ColumnSteps,
            Reciprocals,
            LargestCandidateOf};
}

// The first is the default where no measurement is made: one divided row
// of six helps where the divider is fast (Zen 5) and costs little where an
// 8-wide division takes 16 cycles (Sapphire Rapids), where two rows halve
// the rate.
const EliminationKernels kAvx512Sets[] = {
    Set<6, 24, 1>(), Set<6, 24, 0>(), Set<6, 24, 2>(), Set<8, 16, 0>(), Set<8, 16, 1>(),
    Set<8, 16, 2>(), Set<4, 24, 0>(), Set<4, 24, 1>(), Set<4, 32, 0>(), Set<4, 32, 1>(),
};

} // namespace

std::span<const EliminationKernels> Avx512KernelSets() { return kAvx512Sets; }

} // namespace tarvex

#else

namespace tarvex {
std::span<const EliminationKernels> Avx512KernelSets() { return {}; }
} // namespace tarvex

#endif

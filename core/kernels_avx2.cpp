// The AVX2 + FMA kernel sets: the tile kernels of the AVX-512 sets on
// vectors of 4 doubles, with blends instead of mask registers and the range
// of the products kept by integer operations. With 16 vector registers the
// shape decides what else stays beside the accumulators: tiles of 8 or fewer
// vectors keep the pivot row's quotients in registers; tiles of 12 read them
// from memory. Both share one range tracking between two products. Which
// shape is faster, and how many rows the divider should take, depends on the
// processor, so all are offered and measured (core/kernel_selection.h);
// bench/model_kernels shows what a processor model makes of each.
#include "core/kernel_shape.h"
#include "core/kernel_tables.h"
#include "core/pivoting.h"
#include "core/packed_divisors.h"
#include "core/quotient_range.h"

#ifdef TARVEX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvex {
namespace {

// The range of the products, kept on their bit patterns with integer
// operations: they need no multiply-add pipe and take one cycle each, so no
// chain of them limits the rate (vminpd and vmaxpd take four on some cores
// and share the multiply-add pipes on others).
//
// The test is for the window [kFastWindowMin, kFastWindowLimit) of the fast
// range, on one bit of each product's high half less kWindowLow
// (core/quotient_range.h).

// kWindowLow in every lane, where an instruction can read it.
alignas(32) constexpr std::uint32_t kWindowLows[8] = {kWindowLow, kWindowLow, kWindowLow, kWindowLow,
                                                      kWindowLow, kWindowLow, kWindowLow, kWindowLow};

// In tiles of 12 accumulators, a - b with b read from memory by the
// instruction itself: the compiler would keep a loop-invariant operand in a
// register and spill an accumulator for it.
TARVEX_TARGET_AVX2 inline __m256d SubtractInMemory(__m256d a, const double* b)
{
    __m256d difference;
    asm("vsubpd %2, %1, %0" : "=x"(difference) : "x"(a), "m"(*reinterpret_cast<const double(*)[4]>(b)));
    return difference;
}

TARVEX_TARGET_AVX2 inline __m256i SubtractWindowLowInMemory(__m256i a)
{
    __m256i difference;
    asm("vpsubd %2, %1, %0" : "=x"(difference) : "x"(a), "m"(kWindowLows));
    return difference;
}

// Takes in a vector whose 32-bit lanes (all, or the odd ones where
// InWindow is told so) are the high halves of products; where kMasked, only
// the lanes that the mask keeps (a skipped row's lanes count as 0, inside).
template <bool kMasked, bool kInMemory>
TARVEX_TARGET_AVX2 inline __m256i Track(__m256i outside, __m256i high, __m256d mask)
{
    __m256i x = kInMemory ? SubtractWindowLowInMemory(high)
                          : _mm256_sub_epi32(high, _mm256_load_si256(reinterpret_cast<const __m256i*>(kWindowLows)));
    if constexpr (kMasked)
        x = _mm256_and_si256(x, _mm256_castpd_si256(mask));
    outside = _mm256_or_si256(outside, x);
    // One OR after another: the compiler would otherwise make a tree of
    // them, which holds more values at once and spills accumulators.
    asm("" : "+x"(outside));
    return outside;
}

// quotient - p, p read at p.
template <bool kInMemory>
TARVEX_TARGET_AVX2 inline __m256d MinusPivotRow(__m256d quotient, const double* p)
{
    return kInMemory ? SubtractInMemory(quotient, p) : _mm256_sub_pd(quotient, _mm256_loadu_pd(p));
}

// The high halves of two product vectors in one: the odd 32-bit lanes of a
// and b.
TARVEX_TARGET_AVX2 inline __m256i HighHalves(__m256d a, __m256d b)
{
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(b), 0xDD));
}

TARVEX_TARGET_AVX2 inline bool InWindow(__m256i outside, bool oddLanesOnly)
{
    const __m256i bit = oddLanesOnly ? _mm256_set1_epi64x(std::int64_t{kOutsideWindow} << 32) : _mm256_set1_epi32(kOutsideWindow);
    return _mm256_testz_si256(outside, bit);
}

// Rows that a step skips: the kind, 0x00 or 0xFF in a fast tile, in every
// byte.
TARVEX_TARGET_AVX2 inline __m256d RowMask(const std::uint8_t* kind)
{
    return _mm256_castsi256_pd(_mm256_set1_epi8(static_cast<char>(*kind)));
}

// The last kDivided rows of the tile take true division (see the AVX-512
// sets). Per step, each fast vector costs a multiplication, two multiply-
// adds, a subtraction and its share of the range tracking: two vectors share
// one tracking (a shuffle, a subtraction and an OR). Tiles of 8 or fewer
// vectors pair the products q, holding the first of a pair in a register of
// its own. Tiles of 12 vectors have only one register to spare, so they pair
// the corrected quotients q' instead, which wait in their accumulators
// before the pivot row is subtracted (the window on q' is as sound as the one
// on q: core/quotient_range.h). Each product is tracked alone on its odd
// lanes (a subtraction and an OR) where skipped rows are passed over by a
// branch, so that the partner is not known, and where the fast products of a
// step are odd in number: the one left over would take a tracking of its own
// and a pair across rows, which the Zen 3 model (bench/model_kernels) finds
// slower than tracking all alone, and Sapphire Rapids no faster.
// Each kernel starts on a cache line, so that where its step loop falls
// does not change with the code around it.
template <int kRows, int kColumns, int kDivided, bool kSkips>
[[gnu::noinline, gnu::aligned(64)]] TARVEX_TARGET_AVX2 bool FastTile(const TileSteps& t)
{
    constexpr int kVectors = kColumns / 4;
    constexpr int kFastRows = kRows - kDivided;
    constexpr bool kPaired = kRows * kVectors <= 8;
    constexpr bool kBranchOnSkips = kSkips && (!kPaired || kVectors % 2 == 0);
    constexpr bool kBlendSkips = kSkips && !kBranchOnSkips;
    constexpr bool kPairQuotients = !kPaired && !kSkips && kFastRows * kVectors % 2 == 0;
    static_assert(kColumns % 4 == 0 && kDivided >= 0 && kDivided < kRows);
    __m256d acc[kRows][kVectors];
#pragma GCC unroll 16
    for (int m = 0; m < kRows; ++m)
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            acc[m][v] = _mm256_loadu_pd(t.a + m * t.lda + 4 * v);

    __m256i outside = _mm256_setzero_si256();
    long strip[kVectors]; // where each vector's quotients start (in one strip each)
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v)
        strip[v] = QuotientOffset(t.lds, t.phase, 4 * v);
    const double* pStep = t.p;
    const double* eStep = t.e;
    const double* yStep = t.y;
    const std::uint8_t* kindStep = t.kind;
    // The strips this tile reads (a 12-wide tile at phase 4 starts in the
    // middle of its first), each asked for kQuotientsAhead steps before it
    // is read.
    constexpr int kStrips = kColumns % kStripColumns == 0 ? kColumns / kStripColumns : (kColumns + 4) / kStripColumns;
    // As an address, not a pointer: past the last steps it may lie beyond
    // the array, where asking costs nothing and no pointer may point.
    constexpr std::uintptr_t kDouble = sizeof(double);
    std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(t.p) +
                           (kQuotientsAhead * static_cast<std::uintptr_t>(t.ldp) - static_cast<std::uintptr_t>(t.phase)) * kDouble;
    const std::uintptr_t stripBytes = static_cast<std::uintptr_t>(t.lds) * kDouble;
    const std::uintptr_t stepBytes = static_cast<std::uintptr_t>(t.ldp) * kDouble;
    for (int s = 0; s < t.steps; ++s) {
#pragma GCC unroll 4
        for (int i = 0; i < kStrips; ++i)
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + i * stripBytes), 0, 3);
        ahead += stepBytes;
        __m256d mask[kRows] = {};
        // The product waiting for a partner, and its row's mask.
        __m256d waiting = _mm256_setzero_pd();
        __m256d waitingMask = _mm256_setzero_pd();
#pragma GCC unroll 16
        for (int m = 0; m < kRows; ++m) {
            // A skipped row is passed over by a branch where no product
            // pairs with another row's (skips are mostly rare, the branch
            // well predicted, and tiles of 12 vectors have no register left
            // for a mask); tiles of one vector a row blend instead.
            if constexpr (kBranchOnSkips)
                if (kindStep[m] == kStepSkip)
                    continue;
            const __m256d e = _mm256_broadcast_sd(eStep + m);
            if constexpr (kBlendSkips)
                mask[m] = RowMask(kindStep + m);
            if (m >= kFastRows) {
#pragma GCC unroll 16
                for (int v = 0; v < kVectors; ++v) {
                    const __m256d updated = MinusPivotRow<!kPaired>(_mm256_div_pd(acc[m][v], e), pStep + strip[v]);
                    acc[m][v] = kBlendSkips ? _mm256_blendv_pd(acc[m][v], updated, mask[m]) : updated;
                }
                continue;
            }
            const __m256d y = _mm256_broadcast_sd(yStep + m);
#pragma GCC unroll 16
            for (int v = 0; v < kVectors; ++v) {
                const __m256d q = _mm256_mul_pd(acc[m][v], y);
                const __m256d r = _mm256_fnmadd_pd(q, e, acc[m][v]);
                if constexpr (kPairQuotients) {
                    acc[m][v] = _mm256_fmadd_pd(r, y, q);
                    if ((m * kVectors + v) % 2 == 0)
                        continue;
                    // The partner is this row's previous vector or the
                    // previous row's last one.
                    const int firstRow = v > 0 ? m : m - 1;
                    const int firstVector = v > 0 ? v - 1 : kVectors - 1;
                    outside = Track<false, true>(outside, HighHalves(acc[firstRow][firstVector], acc[m][v]), mask[m]);
                    acc[firstRow][firstVector] = MinusPivotRow<true>(acc[firstRow][firstVector], pStep + strip[firstVector]);
                    acc[m][v] = MinusPivotRow<true>(acc[m][v], pStep + strip[v]);
                    continue;
                }
                const __m256d updated = MinusPivotRow<!kPaired>(_mm256_fmadd_pd(r, y, q), pStep + strip[v]);
                acc[m][v] = kBlendSkips ? _mm256_blendv_pd(acc[m][v], updated, mask[m]) : updated;
                const int j = m * kVectors + v; // this product's place among the step's fast ones
                if constexpr (kPaired) {
                    if (j % 2 == 0) {
                        waiting = q;
                        waitingMask = mask[m];
                        continue;
                    }
                    // The partner is this row's previous vector or the
                    // previous row's last one.
                    const __m256d pairMask = v > 0 ? mask[m] : _mm256_unpacklo_pd(waitingMask, mask[m]);
                    outside = Track<kBlendSkips, false>(outside, HighHalves(waiting, q), pairMask);
                } else {
                    outside = Track<false, true>(outside, _mm256_castpd_si256(q), mask[m]);
                }
            }
        }
        if constexpr (kPaired && kFastRows * kVectors % 2 == 1)
            outside = Track<kBlendSkips, false>(outside, HighHalves(waiting, waiting), waitingMask);
        pStep += t.ldp;
        eStep += t.ldk;
        yStep += t.ldk;
        kindStep += t.ldk;
    }
    if (!InWindow(outside, !kPaired && !kPairQuotients))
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

// a / e exact in every element: from the reciprocal where the product lies
// in the window (bit 30 of its high half less kWindowLow, shifted into the
// sign bit of its lane, where movemask and blendv read it), from the product
// itself where a is zero (q = RN(a * y) is then the signed zero a / e), and
// by true division elsewhere.
TARVEX_TARGET_AVX2 inline __m256d Quotient(__m256d a, __m256d e, __m256d y)
{
    const __m256d q = _mm256_mul_pd(a, y);
    const __m256d r = _mm256_fnmadd_pd(q, e, a);
    __m256d quotient = _mm256_fmadd_pd(r, y, q);
    const __m256i x = _mm256_sub_epi32(_mm256_castpd_si256(q), _mm256_load_si256(reinterpret_cast<const __m256i*>(kWindowLows)));
    const __m256d outside = _mm256_castsi256_pd(_mm256_slli_epi64(x, 1));
    if (_mm256_movemask_pd(outside) != 0) {
        const __m256d zero = _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ);
        quotient = _mm256_blendv_pd(quotient, _mm256_blendv_pd(_mm256_div_pd(a, e), q, zero), outside);
    }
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
    long strip[kVectors];
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v)
        strip[v] = QuotientOffset(t.lds, t.phase, 4 * v);

    for (int s = 0; s < t.steps; ++s) {
        __m256d p[kVectors];
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v)
            p[v] = _mm256_loadu_pd(t.p + s * t.ldp + strip[v]);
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

// Row operations, correctly rounded in every lane, so the same bits as the
// plain loops: by the reciprocal where the divisor allows it (three
// operations of the multiply-add pipes against one of a divider that takes
// a 4-wide division every 4 to 8 cycles), else by true division: the
// loops of core/row_loops.h on vectors of 4 doubles.
struct Avx2Vectors {
    using Vector = __m256d;
    static constexpr int kWidth = 4;
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static __m256d Set(double v) { return _mm256_set1_pd(v); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static __m256d Load(const double* p) { return _mm256_loadu_pd(p); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static void Store(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static __m256d Sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static __m256d Div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static __m256d Quotient(__m256d a, __m256d e, __m256d y)
    {
        return tarvex::Quotient(a, e, y);
    }

    // Lanes as all-ones or all-zeros, as the comparisons give them.
    using Mask = __m256d;
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static Mask FastLanes(__m256d e)
    {
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), e);
        return _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(kFastDivisorMin), _CMP_GE_OQ),
                             _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFastDivisorMax), _CMP_LE_OQ));
    }
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static bool FastOrZero(__m256d e, Mask fast)
    {
        return _mm256_movemask_pd(_mm256_or_pd(fast, _mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_EQ_OQ))) == 0xF;
    }
    // 1 / e in the fast lanes (the others divide one by one), else 1.
    [[gnu::always_inline]] TARVEX_TARGET_AVX2 static __m256d ReciprocalOrOne(__m256d e, Mask fast)
    {
        const __m256d one = _mm256_set1_pd(1.0);
        return _mm256_blendv_pd(one, _mm256_div_pd(one, _mm256_blendv_pd(one, e, fast)), fast);
    }
};

} // namespace
} // namespace tarvex

TARVEX_TARGET_REGION_AVX2_BEGIN
#include "core/row_loops.h"
#include "core/candidate_loops.h"
TARVEX_TARGET_REGION_END

namespace tarvex {
namespace {

TARVEX_TARGET_AVX2 void RowStep(double* a, const double* p, double e, int count)
{
    RowStepOf<Avx2Vectors>(a, p, e, count);
}

TARVEX_TARGET_AVX2 void RowQuotients(double* q, const double* a, double d, int count)
{
    RowQuotientsOf<Avx2Vectors>(q, a, d, count);
}

// The column of a block's rows through steps, kVectors whole vectors of rows
// side by side (their chains are independent, so that the multiply-adds of
// one wait less for the last's). A lane whose divisor is zero keeps its
// element, and is divided by one meanwhile (its reciprocal one), so that a
// skipped step raises no floating-point exception.
template <int kVectors>
TARVEX_TARGET_AVX2 void ColumnStepsOf(double* a, const double* e, const double* y, long ld, const double* q, long ldq,
                                      int steps, std::uint32_t exactSteps)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d acc[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v)
        acc[v] = _mm256_loadu_pd(a + 4 * v);
    for (int s = 0; s < steps; ++s) {
        const __m256d qv = _mm256_set1_pd(q[s * ldq]);
        const double* es = e + s * ld;
        const double* ys = y + s * ld;
        const bool divide = (exactSteps >> s & 1u) != 0;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            const __m256d ev = _mm256_loadu_pd(es + 4 * v);
            const __m256d skip = _mm256_cmp_pd(ev, zero, _CMP_EQ_OQ); // not for a NaN, which e != 0 lets through
            const __m256d divisor = _mm256_blendv_pd(ev, one, skip);
            const __m256d quotient =
                divide ? _mm256_div_pd(acc[v], divisor)
                       : Quotient(acc[v], divisor, _mm256_blendv_pd(_mm256_loadu_pd(ys + 4 * v), one, skip));
            acc[v] = _mm256_blendv_pd(_mm256_sub_pd(quotient, qv), acc[v], skip);
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v)
        _mm256_storeu_pd(a + 4 * v, acc[v]);
}

TARVEX_TARGET_AVX2 void ColumnSteps(double* a, const double* e, const double* y, long ld, const double* q, long ldq,
                                    int steps, std::uint32_t exactSteps, int count)
{
    int m = 0;
    if (count == kBlockRows) { // a full block
        ColumnStepsOf<kBlockRows / 4>(a, e, y, ld, q, ldq, steps, exactSteps);
        m = count;
    }
    for (; m + 4 <= count; m += 4)
        ColumnStepsOf<1>(a + m, e + m, y + m, ld, q, ldq, steps, exactSteps);
    for (; m < count; ++m) // true division, which gives the same bits
        for (int s = 0; s < steps; ++s) {
            const double d = e[s * ld + m];
            if (d != 0.0)
                a[m] = a[m] / d - q[s * ldq];
        }
}

TARVEX_TARGET_AVX2 bool Reciprocals(double* y, const double* e, int count)
{
    return ReciprocalsOf<Avx2Vectors>(y, e, count);
}

// The set of a tile shape, its limits checked and its name made from it
// (core/kernel_shape.h).
template <int kRows, int kColumns, int kDivided>
constexpr EliminationKernels Set()
{
    using Shape = TileShape<InstructionSet::Avx2, kRows, kColumns, kDivided>;
    return {Shape::Name(),
            InstructionSet::Avx2,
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

// The first is the default where no measurement is made (orders too small
// for a trial). Per step it divides 3 of its 12 vectors: a 4-wide division
// issues once every 4-5 cycles on Zen 3, so the divider there takes about as
// long as the multiply-add pipes take for the other 9 (27 operations on two
// pipes); on Sapphire Rapids (once every 8 cycles) the divider is the longer
// path, but shorter than with the 4 divided vectors of 6 x 8 with two
// divided rows. Orders large enough find the fastest set by measuring.
// Tiles of 3 x 16 and 2 x 24 broadcast fewer divisors and reciprocals per
// update than 4 x 12 (6 and 4 a step against 8), which matters where a
// broadcast takes a vector pipe, as on Zen 3; one divided row would give the
// divider a third or half of their vectors, so they divide none.
const EliminationKernels kAvx2Sets[] = {
    Set<4, 12, 1>(), Set<6, 8, 2>(),  Set<6, 8, 0>(),  Set<6, 8, 1>(),  Set<4, 8, 0>(),  Set<4, 8, 1>(),
    Set<4, 8, 2>(),  Set<6, 4, 0>(),  Set<6, 4, 1>(),  Set<6, 4, 2>(),  Set<8, 4, 0>(),  Set<8, 4, 1>(),
    Set<8, 4, 2>(),  Set<4, 12, 0>(), Set<4, 12, 2>(), Set<3, 16, 0>(), Set<2, 24, 0>(),
};

} // namespace

std::span<const EliminationKernels> Avx2KernelSets() { return kAvx2Sets; }

} // namespace tarvex

#else

namespace tarvex {
std::span<const EliminationKernels> Avx2KernelSets() { return {}; }
} // namespace tarvex

#endif

// The AVX-512 set of the rough solves' loops: the group's eight rows in the
// eight lanes of a vector. Eight steps of the eight rows are loaded row by
// row (each row's divisors lie side by side) and turned into one vector per
// step by a transposition in registers; the steps that do not fill eight
// are taken one lane at a time, as the plain set takes them.
#include "core/factor_solve_kernels.h"
#include "core/instruction_sets.h"

#ifdef TARVEX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <cstdint>

// GCC 12 takes the undefined pass-through operand inside its own shuffle
// intrinsics for an uninitialised variable of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tarvex {
namespace {

// c[j] lane i = r[i] lane j.
TARVEX_TARGET_AVX512 inline void Transpose(const __m512d* r, __m512d* c)
{
    const __m512d t0 = _mm512_unpacklo_pd(r[0], r[1]), t1 = _mm512_unpackhi_pd(r[0], r[1]);
    const __m512d t2 = _mm512_unpacklo_pd(r[2], r[3]), t3 = _mm512_unpackhi_pd(r[2], r[3]);
    const __m512d t4 = _mm512_unpacklo_pd(r[4], r[5]), t5 = _mm512_unpackhi_pd(r[4], r[5]);
    const __m512d t6 = _mm512_unpacklo_pd(r[6], r[7]), t7 = _mm512_unpackhi_pd(r[6], r[7]);
    const __m512i low = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i high = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    const __m512d u0 = _mm512_permutex2var_pd(t0, low, t2), u1 = _mm512_permutex2var_pd(t0, high, t2);
    const __m512d u2 = _mm512_permutex2var_pd(t1, low, t3), u3 = _mm512_permutex2var_pd(t1, high, t3);
    const __m512d u4 = _mm512_permutex2var_pd(t4, low, t6), u5 = _mm512_permutex2var_pd(t4, high, t6);
    const __m512d u6 = _mm512_permutex2var_pd(t5, low, t7), u7 = _mm512_permutex2var_pd(t5, high, t7);
    c[0] = _mm512_shuffle_f64x2(u0, u4, 0x44);
    c[4] = _mm512_shuffle_f64x2(u0, u4, 0xEE);
    c[2] = _mm512_shuffle_f64x2(u1, u5, 0x44);
    c[6] = _mm512_shuffle_f64x2(u1, u5, 0xEE);
    c[1] = _mm512_shuffle_f64x2(u2, u6, 0x44);
    c[5] = _mm512_shuffle_f64x2(u2, u6, 0xEE);
    c[3] = _mm512_shuffle_f64x2(u3, u7, 0x44);
    c[7] = _mm512_shuffle_f64x2(u3, u7, 0xEE);
}

// How far ahead of the steps being loaded the rows are asked for: a call
// reads up to 32 rows side by side, more streams than the processor's own
// prefetchers follow.
constexpr int kAhead = 64;

// The eight rows' divisors of steps [s, s + 8), one vector per step, and
// those `ahead` steps further on asked for.
TARVEX_TARGET_AVX512 inline void LoadSteps(const double* const* rows, int s, __m512d* e, int ahead = 0)
{
    __m512d r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] = _mm512_loadu_pd(rows[i] + s);
        if (ahead != 0)
            _mm_prefetch(reinterpret_cast<const char*>(rows[i] + s + ahead), _MM_HINT_T0);
    }
    Transpose(r, e);
}

// Where e is not zero (or is a NaN).
TARVEX_TARGET_AVX512 inline __mmask8 Taken(__m512d e)
{
    return _mm512_cmp_pd_mask(e, _mm512_setzero_pd(), _CMP_NEQ_UQ);
}

// The eight rows' divisors of step s, one lane each.
TARVEX_TARGET_AVX512 inline __m512d StepColumn(const double* const* rows, int s)
{
    return _mm512_setr_pd(rows[0][s], rows[1][s], rows[2][s], rows[3][s], rows[4][s], rows[5][s], rows[6][s],
                          rows[7][s]);
}

// G groups side by side: each step's divisions of all groups are
// independent, so they overlap.
template <int V, int G>
TARVEX_TARGET_AVX512 void Forward(const double* const* rows, double* v, const double* const* q, int t0, int t1)
{
    __m512d x[G][V];
    for (int g = 0; g < G; ++g)
        for (int k = 0; k < V; ++k)
            x[g][k] = _mm512_loadu_pd(v + (g * V + k) * 8);
    int s = t0;
    for (; s + 8 <= t1; s += 8) {
        __m512d e[G][8];
        for (int g = 0; g < G; ++g)
            LoadSteps(rows + 8 * g, s, e[g], kAhead);
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < V; ++k) {
                const __m512d qs = _mm512_set1_pd(q[k][s + j]);
                for (int g = 0; g < G; ++g)
                    x[g][k] = _mm512_mask_sub_pd(x[g][k], Taken(e[g][j]), _mm512_div_pd(x[g][k], e[g][j]), qs);
            }
    }
    for (; s < t1; ++s)
        for (int g = 0; g < G; ++g) {
            const __m512d e = StepColumn(rows + 8 * g, s);
            for (int k = 0; k < V; ++k)
                x[g][k] = _mm512_mask_sub_pd(x[g][k], Taken(e), _mm512_div_pd(x[g][k], e), _mm512_set1_pd(q[k][s]));
        }
    for (int g = 0; g < G; ++g)
        for (int k = 0; k < V; ++k)
            _mm512_storeu_pd(v + (g * V + k) * 8, x[g][k]);
}

template <int V>
TARVEX_TARGET_AVX512 void ForwardGroups(const double* const* rows, int groups, double* v, const double* const* q,
                                        int t0, int t1)
{
    for (; groups >= 4; groups -= 4, rows += 32, v += 32 * V)
        Forward<V, 4>(rows, v, q, t0, t1);
    if (groups == 3)
        Forward<V, 3>(rows, v, q, t0, t1);
    else if (groups == 2)
        Forward<V, 2>(rows, v, q, t0, t1);
    else if (groups == 1)
        Forward<V, 1>(rows, v, q, t0, t1);
}

TARVEX_TARGET_AVX512 void ForwardSteps(const double* const* rows, int groups, double* v, const double* const* q,
                                       int vectors, int t0, int t1)
{
    if (vectors == 2)
        ForwardGroups<2>(rows, groups, v, q, t0, t1);
    else
        ForwardGroups<1>(rows, groups, v, q, t0, t1);
}

template <int G>
TARVEX_TARGET_AVX512 void Transposed(const double* const* rows, double* v, double* share, long shareStride, int s0,
                                     int s1)
{
    __m512d x[G];
    for (int g = 0; g < G; ++g)
        x[g] = _mm512_loadu_pd(v + 8 * g);
    int s = s1;
    for (; s - 8 >= s0; s -= 8) {
        __m512d e[G][8];
        for (int g = 0; g < G; ++g)
            LoadSteps(rows + 8 * g, s - 8, e[g]);
        __m512d taken[G][8];
        for (int j = 7; j >= 0; --j)
            for (int g = 0; g < G; ++g) {
                const __mmask8 m = Taken(e[g][j]);
                taken[g][j] = _mm512_maskz_mov_pd(m, x[g]);
                x[g] = _mm512_mask_div_pd(x[g], m, x[g], e[g][j]);
            }
        // The rows' values per step, summed over the rows in order.
        for (int g = 0; g < G; ++g) {
            __m512d byRow[8];
            Transpose(taken[g], byRow);
            __m512d sh = _mm512_setzero_pd();
            for (int i = 0; i < 8; ++i)
                sh = _mm512_add_pd(sh, byRow[i]);
            _mm512_storeu_pd(share + g * shareStride + (s - 8 - s0), sh);
        }
    }
    for (--s; s >= s0; --s)
        for (int g = 0; g < G; ++g) {
            const __m512d e = StepColumn(rows + 8 * g, s);
            const __mmask8 m = Taken(e);
            // The lanes summed in order, as the plain set adds them.
            alignas(64) double lanes[8];
            _mm512_store_pd(lanes, _mm512_maskz_mov_pd(m, x[g]));
            double sh = 0.0;
            for (int i = 0; i < 8; ++i)
                sh += lanes[i];
            share[g * shareStride + (s - s0)] = sh;
            x[g] = _mm512_mask_div_pd(x[g], m, x[g], e);
        }
    for (int g = 0; g < G; ++g)
        _mm512_storeu_pd(v + 8 * g, x[g]);
}

TARVEX_TARGET_AVX512 void TransposedSteps(const double* const* rows, int groups, double* v, double* share,
                                          long shareStride, int s0, int s1)
{
    for (; groups >= 4; groups -= 4, rows += 32, v += 32, share += 4 * shareStride)
        Transposed<4>(rows, v, share, shareStride, s0, s1);
    if (groups == 3)
        Transposed<3>(rows, v, share, shareStride, s0, s1);
    else if (groups == 2)
        Transposed<2>(rows, v, share, shareStride, s0, s1);
    else if (groups == 1)
        Transposed<1>(rows, v, share, shareStride, s0, s1);
}

TARVEX_TARGET_AVX512 void SubtractRows(const double* const* rows, const double* v, int count, double* w, int r0, int r1)
{
    int r = r0;
    for (; r + 8 <= r1; r += 8) {
        __m512d t = _mm512_loadu_pd(w + r);
        for (int j = 0; j < count; ++j) {
            t = _mm512_sub_pd(t, _mm512_mul_pd(_mm512_loadu_pd(rows[j] + r), _mm512_set1_pd(v[j])));
            _mm_prefetch(reinterpret_cast<const char*>(rows[j] + r + kAhead), _MM_HINT_T0);
        }
        _mm512_storeu_pd(w + r, t);
    }
    if (r < r1) {
        const __mmask8 m = static_cast<__mmask8>((1u << (r1 - r)) - 1);
        __m512d t = _mm512_maskz_loadu_pd(m, w + r);
        for (int j = 0; j < count; ++j)
            t = _mm512_sub_pd(t, _mm512_mul_pd(_mm512_maskz_loadu_pd(m, rows[j] + r), _mm512_set1_pd(v[j])));
        _mm512_mask_storeu_pd(w + r, m, t);
    }
}

// Eight steps at a time by the transposition; the rest one step at a time.
TARVEX_TARGET_AVX512 unsigned DivisorProducts(const double* const* rows, int s0, int s1, double* p, long long* exponent)
{
    const __m512i magnitudeBits = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF);
    const __m512i fractionBits = _mm512_set1_epi64(0x000FFFFFFFFFFFFF);
    const __m512i half = _mm512_set1_epi64(std::int64_t{1022} << 52);
    const __m512i bias = _mm512_set1_epi64(1022);
    const __m512i top = _mm512_set1_epi64(0x7FF);
    const __m512i zero = _mm512_setzero_si512();
    const __m512d one = _mm512_set1_pd(1.0);
    __m512d product = _mm512_loadu_pd(p);
    __m512i sum = _mm512_loadu_si512(exponent);
    __mmask8 serial = 0;
    const auto take = [&](__m512d e) TARVEX_TARGET_AVX512 {
        const __m512i magnitude = _mm512_and_si512(_mm512_castpd_si512(e), magnitudeBits);
        const __m512i field = _mm512_srli_epi64(magnitude, 52);
        const __mmask8 isZero = _mm512_cmpeq_epi64_mask(magnitude, zero);
        serial |= (_mm512_cmpeq_epi64_mask(field, zero) & static_cast<__mmask8>(~isZero)) |
                  _mm512_cmpeq_epi64_mask(field, top);
        const __m512d f =
            _mm512_mask_mov_pd(_mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(magnitude, fractionBits), half)),
                               isZero, one);
        sum = _mm512_mask_add_epi64(sum, static_cast<__mmask8>(~isZero), sum, _mm512_sub_epi64(field, bias));
        product = _mm512_mul_pd(product, f);
    };
    int s = s0;
    for (; s + 8 <= s1; s += 8) {
        __m512d e[8];
        LoadSteps(rows, s, e);
        for (int j = 0; j < 8; ++j)
            take(e[j]);
    }
    for (; s < s1; ++s)
        take(StepColumn(rows, s));
    _mm512_storeu_pd(p, product);
    _mm512_storeu_si512(exponent, sum);
    return serial;
}

TARVEX_TARGET_AVX512 void AddScaledMagnitudes(double* sums, const double* row, double y, long count)
{
    const __m512d scale = _mm512_set1_pd(y);
    long j = 0;
    for (; j + 8 <= count; j += 8)
        _mm512_storeu_pd(sums + j, _mm512_add_pd(_mm512_loadu_pd(sums + j),
                                                 _mm512_mul_pd(_mm512_abs_pd(_mm512_loadu_pd(row + j)), scale)));
    if (j < count) {
        const __mmask8 m = static_cast<__mmask8>((1u << (count - j)) - 1);
        const __m512d sum = _mm512_maskz_loadu_pd(m, sums + j);
        _mm512_mask_storeu_pd(
            sums + j, m, _mm512_add_pd(sum, _mm512_mul_pd(_mm512_abs_pd(_mm512_maskz_loadu_pd(m, row + j)), scale)));
    }
}

} // namespace

// The parts of the back substitution's sums and the measures of a row have
// four lanes: the AVX2 set's loops are this set's too.
const FactorSolveKernels* Avx512FactorSolveKernels()
{
    static const FactorSolveKernels kAvx512 = {"avx512",
                                               InstructionSet::Avx512,
                                               ForwardSteps,
                                               TransposedSteps,
                                               Avx2FactorSolveKernels()->blockParts,
                                               SubtractRows,
                                               DivisorProducts,
                                               Avx2FactorSolveKernels()->rowMeasures,
                                               AddScaledMagnitudes};
    return &kAvx512;
}

} // namespace tarvex

#else

namespace tarvex {
const FactorSolveKernels* Avx512FactorSolveKernels() { return nullptr; }
} // namespace tarvex

#endif

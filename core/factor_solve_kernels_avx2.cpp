// The AVX2 set of the rough solves' loops: the group's eight rows in two
// vectors of four lanes. Four steps of four rows are loaded row by row and
// turned into one vector per step by a transposition in registers; the
// steps that do not fill four are taken one lane at a time, as the plain set
// takes them.
#include "core/factor_solve_kernels.h"
#include "core/instruction_sets.h"

#ifdef TARVEX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace tarvex {
namespace {

// c[j] lane i = r[i] lane j.
TARVEX_TARGET_AVX2 inline void Transpose(const __m256d* r, __m256d* c)
{
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
    c[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    c[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    c[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    c[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// How far ahead of the elements being loaded the rows are asked for: a
// call reads up to 32 rows side by side, more streams than the processor's
// own prefetchers follow.
constexpr int kAhead = 64;

// Four rows' divisors of steps [s, s + 4), one vector per step, and those
// `ahead` steps further on asked for.
TARVEX_TARGET_AVX2 inline void LoadSteps(const double* const* rows, int s, __m256d* e, int ahead = 0)
{
    __m256d r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_loadu_pd(rows[i] + s);
        if (ahead != 0)
            _mm_prefetch(reinterpret_cast<const char*>(rows[i] + s + ahead), _MM_HINT_T0);
    }
    Transpose(r, e);
}

// Where e is not zero (or is a NaN), all bits set.
TARVEX_TARGET_AVX2 inline __m256d Taken(__m256d e) { return _mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_NEQ_UQ); }

// Four rows' divisors of step s, one lane each.
TARVEX_TARGET_AVX2 inline __m256d StepColumn(const double* const* rows, int s)
{
    return _mm256_setr_pd(rows[0][s], rows[1][s], rows[2][s], rows[3][s]);
}

// G groups side by side, each as two halves of four rows: each step's
// divisions of all of them are independent, so they overlap.
template <int V, int G>
TARVEX_TARGET_AVX2 void Forward(const double* const* rows, double* v, const double* const* q, int t0, int t1)
{
    constexpr int H = 2 * G;
    __m256d x[H][V];
    for (int h = 0; h < H; ++h)
        for (int k = 0; k < V; ++k)
            x[h][k] = _mm256_loadu_pd(v + ((h / 2) * V + k) * 8 + 4 * (h % 2));
    int s = t0;
    for (; s + 4 <= t1; s += 4) {
        __m256d e[H][4];
        for (int h = 0; h < H; ++h)
            LoadSteps(rows + 4 * h, s, e[h], s % 8 == 0 ? kAhead : 0);
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < V; ++k) {
                const __m256d qs = _mm256_set1_pd(q[k][s + j]);
                for (int h = 0; h < H; ++h) {
                    const __m256d stepped = _mm256_sub_pd(_mm256_div_pd(x[h][k], e[h][j]), qs);
                    x[h][k] = _mm256_blendv_pd(x[h][k], stepped, Taken(e[h][j]));
                }
            }
    }
    for (; s < t1; ++s)
        for (int h = 0; h < H; ++h) {
            const __m256d e = StepColumn(rows + 4 * h, s);
            for (int k = 0; k < V; ++k) {
                const __m256d stepped = _mm256_sub_pd(_mm256_div_pd(x[h][k], e), _mm256_set1_pd(q[k][s]));
                x[h][k] = _mm256_blendv_pd(x[h][k], stepped, Taken(e));
            }
        }
    for (int h = 0; h < H; ++h)
        for (int k = 0; k < V; ++k)
            _mm256_storeu_pd(v + ((h / 2) * V + k) * 8 + 4 * (h % 2), x[h][k]);
}

template <int V>
TARVEX_TARGET_AVX2 void ForwardGroups(const double* const* rows, int groups, double* v, const double* const* q, int t0,
                                      int t1)
{
    for (; groups >= 2; groups -= 2, rows += 16, v += 16 * V)
        Forward<V, 2>(rows, v, q, t0, t1);
    if (groups == 1)
        Forward<V, 1>(rows, v, q, t0, t1);
}

TARVEX_TARGET_AVX2 void ForwardSteps(const double* const* rows, int groups, double* v, const double* const* q,
                                     int vectors, int t0, int t1)
{
    if (vectors == 2)
        ForwardGroups<2>(rows, groups, v, q, t0, t1);
    else
        ForwardGroups<1>(rows, groups, v, q, t0, t1);
}

template <int G>
TARVEX_TARGET_AVX2 void Transposed(const double* const* rows, double* v, double* share, long shareStride, int s0,
                                   int s1)
{
    constexpr int H = 2 * G;
    __m256d x[H];
    for (int h = 0; h < H; ++h)
        x[h] = _mm256_loadu_pd(v + 4 * h);
    int s = s1;
    for (; s - 4 >= s0; s -= 4) {
        __m256d e[H][4];
        for (int h = 0; h < H; ++h)
            LoadSteps(rows + 4 * h, s - 4, e[h]);
        __m256d taken[H][4];
        for (int j = 3; j >= 0; --j)
            for (int h = 0; h < H; ++h) {
                const __m256d m = Taken(e[h][j]);
                taken[h][j] = _mm256_and_pd(m, x[h]);
                x[h] = _mm256_blendv_pd(x[h], _mm256_div_pd(x[h], e[h][j]), m);
            }
        // The rows' values per step, summed over the group's rows in order.
        for (int g = 0; g < G; ++g) {
            __m256d byRow[2][4];
            Transpose(taken[2 * g], byRow[0]);
            Transpose(taken[2 * g + 1], byRow[1]);
            __m256d sh = _mm256_setzero_pd();
            for (int h = 0; h < 2; ++h)
                for (int i = 0; i < 4; ++i)
                    sh = _mm256_add_pd(sh, byRow[h][i]);
            _mm256_storeu_pd(share + g * shareStride + (s - 4 - s0), sh);
        }
    }
    for (--s; s >= s0; --s)
        for (int g = 0; g < G; ++g) {
            // The lanes summed in order, as the plain set adds them.
            alignas(32) double lanes[8];
            for (int h = 0; h < 2; ++h) {
                const __m256d e = StepColumn(rows + 8 * g + 4 * h, s);
                const __m256d m = Taken(e);
                _mm256_store_pd(lanes + 4 * h, _mm256_and_pd(m, x[2 * g + h]));
                x[2 * g + h] = _mm256_blendv_pd(x[2 * g + h], _mm256_div_pd(x[2 * g + h], e), m);
            }
            double sh = 0.0;
            for (int i = 0; i < 8; ++i)
                sh += lanes[i];
            share[g * shareStride + (s - s0)] = sh;
        }
    for (int h = 0; h < H; ++h)
        _mm256_storeu_pd(v + 4 * h, x[h]);
}

TARVEX_TARGET_AVX2 void TransposedSteps(const double* const* rows, int groups, double* v, double* share,
                                        long shareStride, int s0, int s1)
{
    for (; groups >= 2; groups -= 2, rows += 16, v += 16, share += 2 * shareStride)
        Transposed<2>(rows, v, share, shareStride, s0, s1);
    if (groups == 1)
        Transposed<1>(rows, v, share, shareStride, s0, s1);
}

// (l0 + l1) + (l2 + l3) of the lanes.
TARVEX_TARGET_AVX2 inline double PairedSum(__m256d a)
{
    const __m128d pairs = _mm_hadd_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

// R rows' parts of one block for one vector, side by side.
template <int R>
TARVEX_TARGET_AVX2 inline void RowsBlockPart(const double* const* rows, const double* x, double* sums, int c)
{
    __m256d acc[R];
    for (int i = 0; i < R; ++i)
        acc[i] = _mm256_setzero_pd();
    for (int j = c - kSumBlock; j < c; j += 4) {
        const __m256d xj = _mm256_loadu_pd(x + j);
        for (int i = 0; i < R; ++i) {
            acc[i] = _mm256_add_pd(acc[i], _mm256_mul_pd(_mm256_loadu_pd(rows[i] + j), xj));
            // The block before, which comes next.
            if ((j - c) % 8 == 0)
                _mm_prefetch(reinterpret_cast<const char*>(rows[i] + j - kSumBlock), _MM_HINT_T0);
        }
    }
    for (int i = 0; i < R; ++i)
        sums[i] += PairedSum(acc[i]);
}

TARVEX_TARGET_AVX2 void BlockParts(const double* const* rows, int count, const double* const* x, int vectors,
                                   double* sums, int c0, int c1)
{
    for (int c = c1; c > c0; c -= kSumBlock)
        for (int k = 0; k < vectors; ++k) {
            int i = 0;
            for (; i + 4 <= count; i += 4)
                RowsBlockPart<4>(rows + i, x[k], sums + k * count + i, c);
            for (; i < count; ++i)
                RowsBlockPart<1>(rows + i, x[k], sums + k * count + i, c);
        }
}

TARVEX_TARGET_AVX2 void SubtractRows(const double* const* rows, const double* v, int count, double* w, int r0, int r1)
{
    int r = r0;
    for (; r + 4 <= r1; r += 4) {
        __m256d t = _mm256_loadu_pd(w + r);
        for (int j = 0; j < count; ++j) {
            t = _mm256_sub_pd(t, _mm256_mul_pd(_mm256_loadu_pd(rows[j] + r), _mm256_set1_pd(v[j])));
            if ((r - r0) % 8 == 0)
                _mm_prefetch(reinterpret_cast<const char*>(rows[j] + r + kAhead), _MM_HINT_T0);
        }
        _mm256_storeu_pd(w + r, t);
    }
    for (; r < r1; ++r) {
        double t = w[r];
        for (int j = 0; j < count; ++j)
            t = t - rows[j][r] * v[j];
        w[r] = t;
    }
}

// Four steps of each half at a time by the transposition; the rest one step
// at a time.
TARVEX_TARGET_AVX2 unsigned DivisorProducts(const double* const* rows, int s0, int s1, double* p, long long* exponent)
{
    const __m256i magnitudeBits = _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF);
    const __m256i fractionBits = _mm256_set1_epi64x(0x000FFFFFFFFFFFFF);
    const __m256i half = _mm256_set1_epi64x(std::int64_t{1022} << 52);
    const __m256i bias = _mm256_set1_epi64x(1022);
    const __m256i top = _mm256_set1_epi64x(0x7FF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256d one = _mm256_set1_pd(1.0);
    unsigned serial = 0;
    for (int h = 0; h < 2; ++h) {
        const double* const* half4 = rows + 4 * h;
        __m256d product = _mm256_loadu_pd(p + 4 * h);
        __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(exponent + 4 * h));
        __m256i odd = zero; // lanes with a divisor the product cannot take
        const auto take = [&](__m256d e) TARVEX_TARGET_AVX2 {
            const __m256i magnitude = _mm256_and_si256(_mm256_castpd_si256(e), magnitudeBits);
            const __m256i field = _mm256_srli_epi64(magnitude, 52);
            const __m256i isZero = _mm256_cmpeq_epi64(magnitude, zero);
            odd = _mm256_or_si256(odd, _mm256_or_si256(_mm256_andnot_si256(isZero, _mm256_cmpeq_epi64(field, zero)),
                                                       _mm256_cmpeq_epi64(field, top)));
            const __m256d f =
                _mm256_blendv_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(magnitude, fractionBits), half)),
                                 one, _mm256_castsi256_pd(isZero));
            sum = _mm256_add_epi64(sum, _mm256_andnot_si256(isZero, _mm256_sub_epi64(field, bias)));
            product = _mm256_mul_pd(product, f);
        };
        int s = s0;
        for (; s + 4 <= s1; s += 4) {
            __m256d e[4];
            LoadSteps(half4, s, e);
            for (int j = 0; j < 4; ++j)
                take(e[j]);
        }
        for (; s < s1; ++s)
            take(StepColumn(half4, s));
        _mm256_storeu_pd(p + 4 * h, product);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(exponent + 4 * h), sum);
        serial |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(odd))) << (4 * h);
    }
    return serial;
}

TARVEX_TARGET_AVX2 long RowMeasures(const double* row, long count, double* lanes)
{
    const __m256d magnitudeBits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m256d l = _mm256_setzero_pd(), q = _mm256_setzero_pd();
    __m256i nans = _mm256_setzero_si256();
    for (long i = 0; i < count; i += 4) {
        const __m256d v = _mm256_loadu_pd(row + i);
        const __m256d m = _mm256_and_pd(v, magnitudeBits);
        l = _mm256_blendv_pd(l, m, _mm256_cmp_pd(m, l, _CMP_GT_OQ));
        // A NaN's lanes are all ones, -1: subtracting counts it.
        nans = _mm256_sub_epi64(nans, _mm256_castpd_si256(_mm256_cmp_pd(m, m, _CMP_UNORD_Q)));
        q = _mm256_add_pd(q, _mm256_mul_pd(v, v));
    }
    _mm256_storeu_pd(lanes, l);
    _mm256_storeu_pd(lanes + 4, q);
    alignas(32) long long counts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), nans);
    return static_cast<long>(counts[0] + counts[1] + counts[2] + counts[3]);
}

TARVEX_TARGET_AVX2 void AddScaledMagnitudes(double* sums, const double* row, double y, long count)
{
    const __m256d magnitudeBits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256d scale = _mm256_set1_pd(y);
    long j = 0;
    for (; j + 4 <= count; j += 4)
        _mm256_storeu_pd(sums + j,
                         _mm256_add_pd(_mm256_loadu_pd(sums + j),
                                       _mm256_mul_pd(_mm256_and_pd(_mm256_loadu_pd(row + j), magnitudeBits), scale)));
    for (; j < count; ++j)
        sums[j] += std::fabs(row[j]) * y;
}

const FactorSolveKernels kAvx2 = {"avx2",       InstructionSet::Avx2, ForwardSteps, TransposedSteps,    BlockParts,
                                  SubtractRows, DivisorProducts,      RowMeasures,  AddScaledMagnitudes};

} // namespace

const FactorSolveKernels* Avx2FactorSolveKernels() { return &kAvx2; }

} // namespace tarvex

#else

namespace tarvex {
const FactorSolveKernels* Avx2FactorSolveKernels() { return nullptr; }
} // namespace tarvex

#endif

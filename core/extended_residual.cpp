#include "core/extended_residual.h"

#include "core/instruction_sets.h"
#include "core/thread_pool.h"

#include <cmath>

namespace tarvex {

namespace {

// Rows whose sums run side by side: each row's sum is one chain of
// dependent additions, so a row alone waits on every addition's latency.
constexpr int kRowsAtOnce = 4;

// a + b = s + e exactly, s the rounded sum (two-sum).
[[gnu::always_inline]] inline void TwoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

// The sums of `rows` rows, each strictly in column order: hi + lo with
// hi - p = t + e exactly (two-sum) and row[c] x[c] = p + pe exactly (fma).
// With a tail (tailed), x is x + tail, the tail far below x: the residual
// left is then itself far below the products, and lo's own rounding
// would be most of it. So lo is carried as lo + lo2 (each addition to lo a
// two-sum), and the tail's products are exact too. Every row sees the same
// operations in the same order however many go side by side.
template <int rows, bool tailed>
[[gnu::always_inline]] inline void RowResiduals(const double* const* row, const double* x, const double* tail,
                                                const double* b, double* r, int n)
{
    double hi[rows];
    double lo[rows];
    double lo2[rows];
    for (int i = 0; i < rows; ++i) {
        hi[i] = b[i];
        lo[i] = 0.0;
        lo2[i] = 0.0;
    }
    for (int c = 0; c < n; ++c) {
        const double xc = x[c];
        for (int i = 0; i < rows; ++i) {
            const double a = row[i][c];
            const double p = a * xc;
            const double pe = std::fma(a, xc, -p);
            double t = 0.0, e = 0.0;
            TwoSum(hi[i], -p, t, e);
            hi[i] = t;
            if constexpr (tailed) {
                const double q = a * tail[c];
                const double qe = std::fma(a, tail[c], -q);
                double s = 0.0, f1 = 0.0, f2 = 0.0, f3 = 0.0;
                TwoSum(lo[i], e, s, f1);
                TwoSum(s, -pe, lo[i], f2);
                TwoSum(lo[i], -q, s, f3);
                lo[i] = s;
                lo2[i] = lo2[i] + (((f1 + f2) + f3) - qe);
            } else {
                lo[i] = lo[i] + (e - pe);
            }
        }
    }
    for (int i = 0; i < rows; ++i) {
        if (!std::isfinite(hi[i]) || !std::isfinite(lo[i])) {
            r[i] = hi[i];
        } else if constexpr (tailed) {
            double s = 0.0, g = 0.0;
            TwoSum(hi[i], lo[i], s, g);
            r[i] = s + (g + lo2[i]);
        } else {
            r[i] = hi[i] + lo[i];
        }
    }
}

using GroupResiduals = void (*)(const double* const* row, const double* x, const double* tail, const double* b,
                                double* r, int n);

template <bool tailed>
void PlainResiduals(const double* const* row, const double* x, const double* tail, const double* b, double* r, int n)
{
    RowResiduals<kRowsAtOnce, tailed>(row, x, tail, b, r, n);
}

#if defined(TARVEX_HAVE_X86_KERNELS)
// The same with the processor's fused multiply-add in place of the
// library's fma call: the same exact products, so the same bits.
template <bool tailed>
TARVEX_TARGET_AVX2 void FmaResiduals(const double* const* row, const double* x, const double* tail, const double* b,
                                     double* r, int n)
{
    RowResiduals<kRowsAtOnce, tailed>(row, x, tail, b, r, n);
}
#endif

template <bool tailed>
GroupResiduals ChosenResiduals()
{
#if defined(TARVEX_HAVE_X86_KERNELS)
    if (InstructionSetRuns(InstructionSet::Avx2))
        return FmaResiduals<tailed>;
#endif
    return PlainResiduals<tailed>;
}

template <bool tailed>
Vector Residuals(const Matrix& a, const Vector& x, const double* tail, const Vector& b)
{
    const int n = a.m_rows;
    Vector r(n);
    const long groups = (n + kRowsAtOnce - 1) / kRowsAtOnce;
    const bool parallel = static_cast<long>(n) * n >= (1L << 16);
    static const GroupResiduals groupResiduals = ChosenResiduals<tailed>();
    ParallelFor(groups, parallel ? MaxThreads() : 1, 4, [&](long g) {
        const int r0 = static_cast<int>(g) * kRowsAtOnce;
        const double* rows[kRowsAtOnce];
        if (r0 + kRowsAtOnce <= n) {
            for (int i = 0; i < kRowsAtOnce; ++i)
                rows[i] = a.Row(r0 + i);
            groupResiduals(rows, x.m_data, tail, b.m_data + r0, r.m_data + r0, a.m_columns);
        } else {
            for (int i = r0; i < n; ++i) {
                rows[0] = a.Row(i);
                RowResiduals<1, tailed>(rows, x.m_data, tail, b.m_data + i, r.m_data + i, a.m_columns);
            }
        }
    });
    return r;
}

} // namespace

Vector ExtendedResidual(const Matrix& a, const Vector& x, const Vector& b)
{
    return Residuals<false>(a, x, nullptr, b);
}

Vector ExtendedResidual(const Matrix& a, const Vector& x, const Vector* tail, const Vector& b)
{
    if (tail == nullptr)
        return Residuals<false>(a, x, nullptr, b);
    return Residuals<true>(a, x, tail->m_data, b);
}

} // namespace tarvex

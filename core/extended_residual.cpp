#include "core/extended_residual.h"

#include "core/instruction_sets.h"
#include "core/thread_pool.h"

#include <cmath>

namespace tarvex {

namespace {

// Rows whose sums run side by side: each row's sum is one chain of
// dependent additions, so a row alone waits on every addition's latency.
constexpr int kRowsAtOnce = 4;

// The sums of `rows` rows, each strictly in column order: hi + lo with
// hi - p = t + e exactly (two-sum) and row[c] x[c] = p + pe exactly (fma).
// Every row sees the same operations in the same order however many go
// side by side.
template <int rows>
[[gnu::always_inline]] inline void RowResiduals(const double* const* row, const double* x, const double* b, double* r,
                                                int n)
{
    double hi[rows];
    double lo[rows];
    for (int i = 0; i < rows; ++i) {
        hi[i] = b[i];
        lo[i] = 0.0;
    }
    for (int c = 0; c < n; ++c) {
        const double xc = x[c];
        for (int i = 0; i < rows; ++i) {
            const double a = row[i][c];
            const double p = a * xc;
            const double pe = std::fma(a, xc, -p);
            const double t = hi[i] - p;
            const double z = t - hi[i];
            const double e = (hi[i] - (t - z)) - (p + z);
            hi[i] = t;
            lo[i] = lo[i] + (e - pe);
        }
    }
    for (int i = 0; i < rows; ++i)
        r[i] = std::isfinite(hi[i]) && std::isfinite(lo[i]) ? hi[i] + lo[i] : hi[i];
}

using GroupResiduals = void (*)(const double* const* row, const double* x, const double* b, double* r, int n);

void PlainResiduals(const double* const* row, const double* x, const double* b, double* r, int n)
{
    RowResiduals<kRowsAtOnce>(row, x, b, r, n);
}

#if defined(TARVEX_HAVE_X86_KERNELS)
// The same with the processor's fused multiply-add in place of the
// library's fma call: the same exact products, so the same bits.
TARVEX_TARGET_AVX2 void FmaResiduals(const double* const* row, const double* x, const double* b, double* r, int n)
{
    RowResiduals<kRowsAtOnce>(row, x, b, r, n);
}
#endif

GroupResiduals ChosenResiduals()
{
#if defined(TARVEX_HAVE_X86_KERNELS)
    if (InstructionSetRuns(InstructionSet::Avx2))
        return FmaResiduals;
#endif
    return PlainResiduals;
}

} // namespace

Vector ExtendedResidual(const Matrix& a, const Vector& x, const Vector& b)
{
    const int n = a.m_rows;
    Vector r(n);
    const long groups = (n + kRowsAtOnce - 1) / kRowsAtOnce;
    const bool parallel = static_cast<long>(n) * n >= (1L << 16);
    static const GroupResiduals groupResiduals = ChosenResiduals();
    ParallelFor(groups, parallel ? MaxThreads() : 1, 4, [&](long g) {
        const int r0 = static_cast<int>(g) * kRowsAtOnce;
        const double* rows[kRowsAtOnce];
        if (r0 + kRowsAtOnce <= n) {
            for (int i = 0; i < kRowsAtOnce; ++i)
                rows[i] = a.Row(r0 + i);
            groupResiduals(rows, x.m_data, b.m_data + r0, r.m_data + r0, a.m_columns);
        } else {
            for (int i = r0; i < n; ++i) {
                rows[0] = a.Row(i);
                RowResiduals<1>(rows, x.m_data, b.m_data + i, r.m_data + i, a.m_columns);
            }
        }
    });
    return r;
}

} // namespace tarvex

#include "core/factor_solve_kernels.h"

#include "core/instruction_sets.h"
#include "core/kernel_selection.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvex {

namespace {

void ForwardSteps(const double* const* rows, int groups, double* v, const double* const* q, int vectors, int t0, int t1)
{
    for (int g = 0; g < groups; ++g)
        for (int s = t0; s < t1; ++s)
            for (int k = 0; k < vectors; ++k) {
                const double qs = q[k][s];
                double* vk = v + (g * vectors + k) * kSolveRows;
                for (int i = 0; i < kSolveRows; ++i) {
                    const double e = rows[g * kSolveRows + i][s];
                    const double stepped = vk[i] / e - qs;
                    vk[i] = e != 0.0 ? stepped : vk[i];
                }
            }
}

void TransposedSteps(const double* const* rows, int groups, double* v, double* share, long shareStride, int s0, int s1)
{
    for (int g = 0; g < groups; ++g)
        for (int s = s1 - 1; s >= s0; --s) {
            double sh = 0.0;
            for (int i = 0; i < kSolveRows; ++i) {
                const double e = rows[g * kSolveRows + i][s];
                double& vi = v[g * kSolveRows + i];
                sh += e != 0.0 ? vi : 0.0;
                const double divided = vi / e;
                vi = e != 0.0 ? divided : vi;
            }
            share[g * shareStride + (s - s0)] = sh;
        }
}

void BlockParts(const double* const* rows, int count, const double* const* x, int vectors, double* sums, int c0, int c1)
{
    for (int c = c1; c > c0; c -= kSumBlock)
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < vectors; ++k) {
                const double* row = rows[i];
                const double* xk = x[k];
                double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
                for (int j = c - kSumBlock; j < c; j += 4) {
                    s0 += row[j] * xk[j];
                    s1 += row[j + 1] * xk[j + 1];
                    s2 += row[j + 2] * xk[j + 2];
                    s3 += row[j + 3] * xk[j + 3];
                }
                sums[k * count + i] += (s0 + s1) + (s2 + s3);
            }
}

void SubtractRows(const double* const* rows, const double* v, int count, double* w, int r0, int r1)
{
    for (int r = r0; r < r1; ++r) {
        double t = w[r];
        for (int j = 0; j < count; ++j)
            t = t - rows[j][r] * v[j];
        w[r] = t;
    }
}

unsigned DivisorProducts(const double* const* rows, int s0, int s1, double* p, long long* exponent)
{
    unsigned serial = 0;
    for (int s = s0; s < s1; ++s)
        for (int i = 0; i < kSolveRows; ++i) {
            const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(rows[i][s]) & ~(std::uint64_t{1} << 63);
            const int field = static_cast<int>(magnitude >> 52);
            const bool zero = magnitude == 0;
            if ((field == 0 && !zero) || field == 0x7FF)
                serial |= 1u << i;
            const double f =
                zero
                    ? 1.0
                    : std::bit_cast<double>((magnitude & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1022} << 52));
            exponent[i] += zero ? 0 : field - 1022;
            p[i] = p[i] * f;
        }
    return serial;
}

long RowMeasures(const double* row, long count, double* lanes)
{
    double l[4] = {0.0, 0.0, 0.0, 0.0};
    double q[4] = {0.0, 0.0, 0.0, 0.0};
    long nans = 0;
    for (long i = 0; i < count; i += 4)
        for (int k = 0; k < 4; ++k) {
            const double v = row[i + k];
            const double m = std::fabs(v);
            l[k] = m > l[k] ? m : l[k];
            nans += m != m;
            q[k] = q[k] + v * v;
        }
    for (int k = 0; k < 4; ++k) {
        lanes[k] = l[k];
        lanes[4 + k] = q[k];
    }
    return nans;
}

void AddScaledMagnitudes(double* sums, const double* row, double y, long count)
{
    for (long j = 0; j < count; ++j)
        sums[j] += std::fabs(row[j]) * y;
}

const FactorSolveKernels kPlain = {"plain",      InstructionSet::Plain, ForwardSteps, TransposedSteps,    BlockParts,
                                   SubtractRows, DivisorProducts,       RowMeasures,  AddScaledMagnitudes};

} // namespace

const FactorSolveKernels& PlainFactorSolveKernels() { return kPlain; }

std::vector<const FactorSolveKernels*> RunnableFactorSolveKernels()
{
    std::vector<const FactorSolveKernels*> sets{&kPlain};
    for (const FactorSolveKernels* k : {Avx2FactorSolveKernels(), Avx512FactorSolveKernels()})
        if (k != nullptr && InstructionSetRuns(k->isa))
            sets.push_back(k);
    return sets;
}

const FactorSolveKernels& ProcessFactorSolveKernels()
{
    const InstructionSet isa = KernelChoice::ForProcess().Current().isa;
    const FactorSolveKernels* chosen = &kPlain;
    for (const FactorSolveKernels* k : RunnableFactorSolveKernels())
        if (k->isa == isa)
            chosen = k;
    return *chosen;
}

} // namespace tarvex

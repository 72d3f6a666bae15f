// The inner loops of the rough solves with the kept factors
// (core/factorisation.h), where the estimate's time goes: a group of
// kSolveRows rows side by side through a run of the method's steps, as a
// solve with A and as one with A's transpose take them. Each set gives
// exactly the plain set's bits: every lane does the same operations in the
// same order, only several at once. The set is chosen at run time by the
// instruction set of the elimination's kernels, so TARVEX_KERNELS narrows
// it too.
#pragma once

#include "core/elimination_kernels.h"

#include <vector>

namespace tarvex {

// Rows a group holds side by side.
inline constexpr int kSolveRows = 8;
// Groups of kSolveRows rows one call takes at most.
inline constexpr int kMostGroups = 4;

struct FactorSolveKernels {
    const char* name;
    InstructionSet isa;
    // Each group takes its steps alone; a call takes up to kMostGroups
    // groups side by side (rows[8 g + i] is row i of group g), so that one
    // group's divisions need not wait for another's.
    //
    // For each step s in [t0, t1) and each of the `vectors` (1 or 2)
    // vectors k: v[k][i] <- v[k][i] / e - q[k][s] with e = rows[i][s], the
    // row's divisor of that step, skipped where e is zero; group g's v[k]
    // is at v + (g * vectors + k) * kSolveRows.
    void (*forwardSteps)(const double* const* rows, int groups, double* v, const double* const* q, int vectors, int t0,
                         int t1);
    // For each step s from s1 - 1 down to s0: share[s - s0] is the sum of
    // v[i] over the rows i whose divisor e = rows[i][s] is not zero (from
    // 0.0, adding a zero for the others, in row order), and then v[i] <-
    // v[i] / e for those rows; group g's v is at v + g * kSolveRows, its
    // share at share + g * shareStride.
    void (*transposedSteps)(const double* const* rows, int groups, double* v, double* share, long shareStride, int s0,
                            int s1);
    // For each of the `count` rows i and each of the `vectors` vectors x[k],
    // for the blocks of kSumBlock columns [c - kSumBlock, c) from c = c1
    // down to c0 + kSumBlock: sums[k * count + i] += the block's part of
    // rows[i] . x[k], in four interleaved sums (column c - kSumBlock + 4 m
    // + l into sum l, m in order) added as (s0 + s1) + (s2 + s3).
    void (*blockParts)(const double* const* rows, int count, const double* const* x, int vectors, double* sums, int c0,
                       int c1);
    // For each element r in [r0, r1): w[r] <- w[r] - rows[j][r] * v[j] for
    // j = 0 .. count - 1 in order (count at most kSolveRows).
    void (*subtractRows)(const double* const* rows, const double* v, int count, double* w, int r0, int r1);
    // The elimination summary's product of each row's divisors
    // (core/elimination_summary.h), kSolveRows rows side by side: for each
    // step s in [s0, s1) and row i, with e = rows[i][s]: where e is zero,
    // nothing; else exponent[i] += its binary exponent (frexp's) and p[i]
    // <- p[i] * (|e| with that exponent taken out, in [0.5, 1)). Bit i of
    // the result is set where a divisor of row i is subnormal, infinite or
    // a NaN (p[i] and exponent[i] are then of no use).
    unsigned (*divisorProducts)(const double* const* rows, int s0, int s1, double* p, long long* exponent);
    // The estimate's measures of a row of A (core/condition_estimate.h), as
    // MeasureRow (core/norms.h) takes them: for i < count, a multiple of 4,
    // lanes[k] = the largest |row[i]| (NaNs passed over, from 0) and
    // lanes[4 + k] = the sum of row[i]^2 (from 0, in order) over the i with
    // i % 4 = k. Returns the number of NaNs.
    long (*rowMeasures)(const double* row, long count, double* lanes);
    // sums[j] += |row[j]| * y for j < count.
    void (*addScaledMagnitudes)(double* sums, const double* row, double y, long count);
};

// The columns of one part of a row's sum in the back substitution.
inline constexpr int kSumBlock = 64;

const FactorSolveKernels& PlainFactorSolveKernels();
const FactorSolveKernels* Avx2FactorSolveKernels();   // null where the build has no x86 kernels
const FactorSolveKernels* Avx512FactorSolveKernels(); // likewise

// Every set this processor runs, plain first.
std::vector<const FactorSolveKernels*> RunnableFactorSolveKernels();

// The set of the instruction set the elimination's kernels use
// (KernelChoice::ForProcess()).
const FactorSolveKernels& ProcessFactorSolveKernels();

} // namespace tarvex

// How far the condition estimate, the error bound and the refinement can be
// trusted, on classic systems whose exact solutions and condition numbers
// were worked out in rational arithmetic (fixtures/make_accuracy_systems.py):
// Hilbert, Vandermonde, Kahan, orthogonal, Wilkinson's growth matrix, a tiny
// leading pivot in a well-conditioned matrix, matrices of chosen condition
// from orthogonal factors, rows 1e20 apart, and exactly singular ones.
#include "core/condition_estimate.h"
#include "core/elimination.h"
#include "core/extended_residual.h"
#include "core/factorisation.h"
#include "core/norms.h"
#include "core/refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

using tarvex::Factorisation;
using tarvex::Matrix;
using tarvex::Pivoting;
using tarvex::Vector;

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();
const double kEpsilon = std::numeric_limits<double>::epsilon();

struct System {
    const char* name;
    int n;
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> x; // exact, rounded; empty where singular
    double condition;      // exact 1-norm condition of the row-scaled matrix
};

const System kSystems[] = {
#include "tests/core/fixtures/accuracy_systems.inc"
};

Matrix MatrixOf(const System& s) { return Matrix(s.n, s.n, s.a.data()); }

Vector VectorOf(const std::vector<double>& v)
{
    Vector r(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        r.m_data[i] = v[i];
    return r;
}

// ||x - exact||_1 / ||exact||_1.
double RelativeError(const Vector& x, const std::vector<double>& exact)
{
    double difference = 0.0, size = 0.0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        difference += std::fabs(x.m_data[i] - exact[i]);
        size += std::fabs(exact[i]);
    }
    return std::isnan(difference) ? kInfinity : difference / size;
}

struct Outcome {
    tarvex::ConditionEstimate estimate;
    double bound;
    double error;
    bool warns;    // the bound above 1e-6: x may be wrong from the 6th digit
    bool singular; // the reciprocal condition below the machine epsilon
};

Outcome Solve(const System& s, Pivoting pivoting)
{
    const Matrix a = MatrixOf(s);
    const Vector b = VectorOf(s.b);
    const Factorisation f(a, pivoting);
    const Vector x = f.Solve(b);
    const std::vector<double> rows = tarvex::RowLargest(a);
    Outcome o;
    o.estimate = tarvex::EstimateCondition(a, rows, f);
    o.bound = tarvex::ForwardErrorBound(o.estimate, rows, tarvex::ExtendedResidual(a, x, b), x);
    o.error = s.x.empty() ? kInfinity : RelativeError(x, s.x);
    o.warns = !(o.bound <= 1e-6);
    o.singular = o.estimate.rcond < kEpsilon;
    return o;
}

const char* NameOf(Pivoting p) { return p == Pivoting::kPartial ? "partial" : "method"; }

} // namespace

// The table the numbers below come from, printed with the test's output.
TEST(Accuracy, TableOfSystems)
{
    std::printf("%-16s %-8s %10s %10s %10s %10s %6s\n", "system", "pivoting", "condition", "estimate", "error", "bound",
                "warns");
    for (const System& s : kSystems)
        for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
            const Outcome o = Solve(s, p);
            std::printf("%-16s %-8s %10.2e %10.2e %10.2e %10.2e %6s\n", s.name, NameOf(p), s.condition,
                        o.estimate.condition, o.error, o.bound,
                        o.singular ? "sing"
                        : o.warns  ? "yes"
                                   : "no");
        }
}

// Higham's estimate against the exact condition: a lower bound, within a
// factor of 3, wherever the factors give one and the condition is below
// 1 / epsilon.
TEST(Accuracy, EstimateWithinAFactorOfThreeOfTheExactCondition)
{
    for (const System& s : kSystems)
        for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
            SCOPED_TRACE(std::string(s.name) + ", " + NameOf(p));
            const Outcome o = Solve(s, p);
            if (o.estimate.breakdown || !(s.condition < 1 / kEpsilon))
                continue;
            // Above the exact one only by the factors' rounding.
            EXPECT_LE(o.estimate.condition, s.condition * (1 + 1e-2));
            EXPECT_GE(o.estimate.condition, s.condition / 3);
        }
}

// The same from the classic factors of the scaled rows, the estimate for a
// matrix whose own factors broke down: those never do, and where the
// method's overflow (a pivot of 1e-310 relative to its row) they still tell
// a matrix of condition 4.
TEST(Accuracy, ClassicFactorsOfTheScaledRowsEstimateTheSameCondition)
{
    for (const System& s : kSystems) {
        if (!(s.condition < 1 / kEpsilon))
            continue;
        SCOPED_TRACE(s.name);
        const Matrix a = MatrixOf(s);
        const tarvex::ConditionEstimate c = tarvex::EstimateConditionOfScaledRows(a, tarvex::RowLargest(a));
        EXPECT_FALSE(c.breakdown);
        EXPECT_LE(c.condition, s.condition * (1 + 1e-2));
        EXPECT_GE(c.condition, s.condition / 3);
    }
    const double elements[] = {1e-10, 1e300, 1, 1};
    const Matrix a(2, 2, elements);
    const std::vector<double> rows = tarvex::RowLargest(a);
    EXPECT_TRUE(tarvex::EstimateCondition(a, rows, Factorisation(a, Pivoting::kPartial)).breakdown);
    const tarvex::ConditionEstimate c = tarvex::EstimateConditionOfScaledRows(a, rows);
    EXPECT_FALSE(c.breakdown);
    // D A = (1e-310 1; 1 1): its 1-norm is 2, that of its inverse 2.
    EXPECT_EQ(c.condition, 4.0);
    const double singular[] = {1, 2, 2, 4};
    const Matrix b(2, 2, singular);
    EXPECT_EQ(tarvex::EstimateConditionOfScaledRows(b, tarvex::RowLargest(b)).rcond, 0.0);
}

// The condition of the row-scaled matrix does not change when a row is
// multiplied by a power of two, however small the row comes out: a row
// whose largest element is subnormal (1 / largest overflows) is scaled as
// exactly as any other. Each row of the table is scaled into the subnormal
// range by 2^exponent, exactly (its elements have few bits), and measured
// against the matrix as it was.
TEST(Accuracy, ARowWithASubnormalLargestElementKeepsTheCondition)
{
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
        int row;
        int exponent;
    };
    const Case cases[] = {
        {"second row just below the reciprocal's range", 2, {2, 1, 1, 1}, 1, -1026},
        {"second row deep in the subnormals", 2, {2, 1, 1, 1}, 1, -1060},
        {"first row of a 3 x 3", 3, {4, 1, 2, 1, 3, 1, 2, 1, 4}, 0, -1040},
        {"every row", 3, {4, 1, 2, 1, 3, 1, 2, 1, 4}, -1, -1050},
        {"row of one element and zeros", 3, {1, 0, 0, 1, 2, 0, 1, 1, 2}, 0, -1070},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Matrix a(k.n, k.n, k.a.data());
        Matrix scaled(a);
        for (int i = 0; i < k.n; ++i)
            for (int j = 0; j < k.n; ++j)
                if (k.row < 0 || i == k.row)
                    scaled.SetAt(i, j, std::ldexp(a.GetAt(i, j), k.exponent));
        const std::vector<double> rows = tarvex::RowLargest(a);
        const std::vector<double> scaledRows = tarvex::RowLargest(scaled);
        EXPECT_EQ(tarvex::ScaledOneNorm(scaled, scaledRows), tarvex::ScaledOneNorm(a, rows));
        EXPECT_EQ(tarvex::MeasureForEstimate(scaled).scaledNorm, tarvex::ScaledOneNorm(a, rows));
        const tarvex::ConditionEstimate c = tarvex::EstimateConditionOfScaledRows(a, rows);
        const tarvex::ConditionEstimate s = tarvex::EstimateConditionOfScaledRows(scaled, scaledRows);
        EXPECT_TRUE(std::isfinite(c.condition));
        EXPECT_EQ(s.condition, c.condition);
        EXPECT_EQ(s.rcond, c.rcond);
    }
    // x = (1, 1) of A = (2 1e-310; 1e-310 1e-310) is exact, and D A = (1
    // 5e-311; 1 1) has condition 4: no cause to call it singular.
    const double elements[] = {2, 1e-310, 1e-310, 1e-310};
    const Matrix a(2, 2, elements);
    const std::vector<double> rows = tarvex::RowLargest(a);
    EXPECT_EQ(tarvex::ScaledOneNorm(a, rows), 2.0);
    EXPECT_EQ(tarvex::MeasureForEstimate(a).scaledNorm, 2.0);
    EXPECT_EQ(tarvex::EstimateConditionOfScaledRows(a, rows).condition, 4.0);
}

// Which systems warn, which are singular to working precision, and that the
// bound is never below the true error.
TEST(Accuracy, WarningsAndBounds)
{
    struct Expected {
        const char* name;
        const char* method; // "no", "warns", "singular" (or broken down)
        const char* partial;
    };
    const Expected expected[] = {
        {"hilbert 6", "no", "no"},
        {"hilbert 10", "warns", "warns"},
        {"hilbert 13", "singular", "singular"},
        {"vandermonde 8", "no", "no"},
        {"vandermonde 14", "singular", "singular"},
        {"kahan 20", "no", "no"},
        {"kahan 30", "no", "no"},
        {"orthogonal 24", "no", "no"},
        {"growth 24", "no", "no"},
        {"growth 60", "warns", "warns"},
        // The method overflows after the pivot of 1e-20; chosen by size,
        // the pivot is never tiny.
        {"tiny pivot 12", "singular", "no"},
        {"condition 1e4", "no", "no"},
        {"condition 1e8", "no", "no"},
        {"condition 1e12", "warns", "warns"},
        // Condition 2e21 unscaled: a warning here would be a false alarm.
        {"rows 1e20 apart", "no", "no"},
        {"magic 4", "singular", "singular"},
        {"equal rows 9", "singular", "singular"},
    };
    ASSERT_EQ(std::size(expected), std::size(kSystems));
    for (std::size_t i = 0; i < std::size(kSystems); ++i) {
        const System& s = kSystems[i];
        ASSERT_EQ(std::string(expected[i].name), s.name);
        for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
            SCOPED_TRACE(std::string(s.name) + ", " + NameOf(p));
            const Outcome o = Solve(s, p);
            const std::string verdict = o.singular ? "singular" : o.warns ? "warns" : "no";
            EXPECT_EQ(verdict, p == Pivoting::kPartial ? expected[i].partial : expected[i].method);
            if (!o.singular && !s.x.empty()) {
                EXPECT_GE(o.bound, o.error);
            }
        }
    }
    // Broken down, not a condition: the method's factors of a tiny pivot.
    EXPECT_TRUE(Solve(kSystems[10], Pivoting::kMethod).estimate.breakdown);
    EXPECT_FALSE(Solve(kSystems[10], Pivoting::kPartial).estimate.breakdown);
}

namespace {

struct Refined {
    tarvex::Refinement r;
    double before; // relative error of the factors' x
    double after;
};

Refined RefineSystem(const System& s, Pivoting p)
{
    const Matrix a = MatrixOf(s);
    const Vector b = VectorOf(s.b);
    const Factorisation f(a, p);
    Vector x = f.Solve(b);
    Refined out;
    out.before = RelativeError(x, s.x);
    out.r = tarvex::Refine(a, b, f, tarvex::MeasureMatrix(a).norm, x);
    out.after = RelativeError(x, s.x);
    return out;
}

} // namespace

// With pivot rows chosen by size, refinement lands on the exact solution
// rounded to double (within a few units in the last place) for every
// system of condition below 1e15.
TEST(Refinement, PartialPivotingReachesTheRoundedExactSolution)
{
    for (const System& s : kSystems) {
        if (s.x.empty() || !(s.condition < 1e15))
            continue;
        SCOPED_TRACE(s.name);
        const Refined r = RefineSystem(s, Pivoting::kPartial);
        std::printf("%-16s error %.2e -> %.2e in %d steps, eta %.2e -> %.2e%s\n", s.name, r.before, r.after, r.r.steps,
                    r.r.backwardErrorBefore, r.r.backwardErrorAfter, r.r.diverged ? ", diverged" : "");
        EXPECT_LE(r.after, 4 * kEpsilon);
        EXPECT_FALSE(r.r.diverged);
        EXPECT_LE(r.r.steps, tarvex::kMostRefinementSteps);
    }
}

// The method's own failures: refinement rescues its growth of 2^59 on
// Wilkinson's matrix, and never leaves an x worse than it started from.
TEST(Refinement, MethodRescuedOrKeptSafe)
{
    for (const System& s : kSystems) {
        if (s.x.empty() || !(s.condition < 1e15))
            continue;
        SCOPED_TRACE(s.name);
        const Refined r = RefineSystem(s, Pivoting::kMethod);
        std::printf("%-16s error %.2e -> %.2e in %d steps, eta %.2e -> %.2e%s\n", s.name, r.before, r.after, r.r.steps,
                    r.r.backwardErrorBefore, r.r.backwardErrorAfter, r.r.diverged ? ", diverged" : "");
        // Never worse than the x it started from.
        EXPECT_LE(r.after, std::max(r.before, 4 * kEpsilon));
        if (std::string(s.name) == "growth 60") {
            EXPECT_GT(r.before, 0.01);
            EXPECT_LE(r.after, 4 * kEpsilon);
        }
    }
}

namespace {

// A random orthogonal matrix of order n: the columns of a random matrix
// orthonormalised by Gram-Schmidt, twice over.
Matrix RandomOrthogonal(int n, unsigned seed)
{
    std::mt19937_64 g(seed);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> q(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (auto& column : q)
        for (double& e : column)
            e = normal(g);
    for (std::size_t j = 0; j < q.size(); ++j)
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < j; ++k) {
                const double d = std::inner_product(q[j].begin(), q[j].end(), q[k].begin(), 0.0);
                for (std::size_t i = 0; i < q[j].size(); ++i)
                    q[j][i] -= d * q[k][i];
            }
            const double norm = std::sqrt(std::inner_product(q[j].begin(), q[j].end(), q[j].begin(), 0.0));
            for (double& e : q[j])
                e /= norm;
        }
    Matrix a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a.SetAt(i, j, q[std::size_t(j)][std::size_t(i)]);
    return a;
}

} // namespace

// Where the factors are too far from A for the iteration to contract
// (here, factors of A with its rows scaled by up to 2 and one element
// changed), the corrections grow: the x of the smallest backward error is
// kept, and the result says it diverged. On the same A, its own factors
// chosen by size converge.
TEST(Refinement, DivergenceKeepsTheBestSolution)
{
    const int n = 100;
    const Matrix a = RandomOrthogonal(n, 5);
    Vector b(n);
    for (int i = 0; i < n; ++i)
        b.m_data[i] = std::accumulate(a.Row(i), a.Row(i) + n, 0.0);
    const double norm = tarvex::MeasureMatrix(a).norm;
    {
        Matrix other(a);
        for (int j = 0; j < n; ++j)
            other.SetAt(0, j, -3 * other.GetAt(0, j));
        other.SetAt(1, 1, other.GetAt(1, 1) + 2.0);
        const Factorisation f(other, Pivoting::kPartial);
        Vector x = f.Solve(b);
        const tarvex::Refinement r = tarvex::Refine(a, b, f, norm, x);
        std::printf("wrong factors: eta %.2e -> %.2e in %d steps%s\n", r.backwardErrorBefore, r.backwardErrorAfter,
                    r.steps,
                    r.diverged    ? ", diverged"
                    : r.converged ? ", converged"
                                  : "");
        EXPECT_TRUE(r.diverged);
        EXPECT_LE(r.backwardErrorAfter, r.backwardErrorBefore);
        // The x kept is the one whose backward error is reported.
        const double eta = tarvex::BackwardError(tarvex::MeasureVector(tarvex::ExtendedResidual(a, x, b)).norm, norm,
                                                 tarvex::MeasureVector(x).norm, tarvex::MeasureVector(b).norm);
        EXPECT_EQ(eta, r.backwardErrorAfter);
    }
    for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
        const Factorisation f(a, p);
        Vector x = f.Solve(b);
        const tarvex::Refinement r = tarvex::Refine(a, b, f, norm, x);
        EXPECT_TRUE(r.converged);
        EXPECT_FALSE(r.diverged);
        EXPECT_LT(r.backwardErrorAfter, 1e-16);
    }
}

// Several right-hand sides: one factorisation, each column refined on its
// own gives what that column alone gives.
TEST(Refinement, EachColumnOnItsOwn)
{
    const System& s = kSystems[1]; // hilbert 10
    const Matrix a = MatrixOf(s);
    const Factorisation f(a, Pivoting::kPartial);
    const double norm = tarvex::MeasureMatrix(a).norm;
    Matrix columns(s.n, 3);
    for (int r = 0; r < s.n; ++r)
        for (int c = 0; c < 3; ++c)
            columns.SetAt(r, c, s.b[std::size_t(r)] * (c + 1) + (c == 2 ? r : 0));
    const Matrix solutions = f.Solve(columns);
    for (int c = 0; c < 3; ++c) {
        Vector b(s.n), x(s.n);
        for (int r = 0; r < s.n; ++r) {
            b.m_data[r] = columns.GetAt(r, c);
            x.m_data[r] = solutions.GetAt(r, c);
        }
        Vector alone = f.Solve(b);
        for (int r = 0; r < s.n; ++r)
            ASSERT_EQ(x.m_data[r], alone.m_data[r]);
        const tarvex::Refinement together = tarvex::Refine(a, b, f, norm, x);
        const tarvex::Refinement single = tarvex::Refine(a, b, f, norm, alone);
        EXPECT_EQ(together.steps, single.steps);
        EXPECT_TRUE(together.converged);
        for (int r = 0; r < s.n; ++r)
            EXPECT_EQ(x.m_data[r], alone.m_data[r]);
    }
}

// Near the exact solution the corrections are the rounding of x itself and
// may come out a hair larger than the one before: that is convergence, not
// divergence (which would keep an older x, at times a far worse one, and
// warn). Matrices of chosen condition from random orthogonal factors, of
// which a few in a hundred used to be told diverged.
TEST(Refinement, ACorrectionWithinTheLastBitIsNotDivergence)
{
    int systems = 0;
    for (const int n : {6, 8, 12})
        for (const double condition : {1e6, 1e9, 1e12})
            for (unsigned seed = 0; seed < 12; ++seed) {
                const Matrix u = RandomOrthogonal(n, seed);
                const Matrix v = RandomOrthogonal(n, seed + 1000);
                Matrix a(n, n);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        double sum = 0.0;
                        for (int k = 0; k < n; ++k)
                            sum += u.GetAt(i, k) * std::pow(condition, -double(k) / (n - 1)) * v.GetAt(k, j);
                        a.SetAt(i, j, sum);
                    }
                Vector b(n);
                for (int i = 0; i < n; ++i)
                    b.m_data[i] = std::accumulate(a.Row(i), a.Row(i) + n, 0.0);
                for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
                    char name[80];
                    std::snprintf(name, sizeof name, "order %d, condition %g, seed %u%s", n, condition, seed,
                                  p == Pivoting::kPartial ? ", partial" : "");
                    SCOPED_TRACE(name);
                    const Factorisation f(a, p);
                    Vector x = f.Solve(b);
                    const tarvex::Refinement r = tarvex::Refine(a, b, f, tarvex::MeasureMatrix(a).norm, x);
                    EXPECT_FALSE(r.diverged);
                    EXPECT_TRUE(r.converged);
                    ++systems;
                }
            }
    EXPECT_EQ(systems, 3 * 3 * 12 * 2);
}

namespace {

struct RandomSystem {
    const char* name;
    int n;
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> x; // exact, rounded
};

const RandomSystem kRandomSystems[] = {
#include "tests/core/fixtures/refinement_systems.inc"
};

} // namespace

// With a random b, x's elements spread over orders of magnitude: a
// correction below the last bit of the largest can leave a small element a
// unit or two off in its own last place, and an element within a hair of
// the midpoint between two doubles is rounded by what x cannot hold. With
// pivot rows chosen by size, every element ends on its own nearest double.
TEST(Refinement, RandomRightHandSidesReachEveryElementsLastBit)
{
    for (const RandomSystem& s : kRandomSystems) {
        SCOPED_TRACE(s.name);
        const Matrix a(s.n, s.n, s.a.data());
        const Vector b = VectorOf(s.b);
        const Factorisation f(a, Pivoting::kPartial);
        Vector x = f.Solve(b);
        const tarvex::Refinement r = tarvex::Refine(a, b, f, tarvex::MeasureMatrix(a).norm, x);
        EXPECT_TRUE(r.converged);
        EXPECT_FALSE(r.diverged);
        for (int i = 0; i < s.n; ++i)
            EXPECT_EQ(x.m_data[i], s.x[std::size_t(i)]) << "element " << i;
    }
}

// Refinement of A x = b 2^k is refinement of A x = b scaled by 2^k, bit for
// bit, for x near the bottom of the double range too: there the residual's
// low parts would fall into the subnormals (and the method's x refined
// from b = A (1, ..., 1) 2^-1000 diverge) unless the iteration is scaled.
TEST(Refinement, ASystemNearTheBottomOfTheRangeRefinesAsScaledUp)
{
    for (const System& s : kSystems) {
        if (s.x.empty() || !(s.condition < 1e15))
            continue;
        const Matrix a = MatrixOf(s);
        const Vector b = VectorOf(s.b);
        const double norm = tarvex::MeasureMatrix(a).norm;
        for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
            const Factorisation f(a, p);
            Vector x = f.Solve(b);
            const Vector start = x;
            const tarvex::Refinement r = tarvex::Refine(a, b, f, norm, x);
            for (const int k : {-1000, -960, -900, 900}) {
                SCOPED_TRACE(std::string(s.name) + ", " + NameOf(p) + ", 2^" + std::to_string(k));
                Vector bk(s.n);
                for (int i = 0; i < s.n; ++i)
                    bk.m_data[i] = std::ldexp(b.m_data[i], k);
                Vector xk = f.Solve(bk);
                // Where the factors' own solve goes beyond the range on one
                // side (the method's, after the tiny pivot), there is
                // nothing to compare.
                bool scales = true;
                for (int i = 0; i < s.n; ++i)
                    scales = scales && xk.m_data[i] == std::ldexp(start.m_data[i], k);
                if (!scales)
                    continue;
                const tarvex::Refinement rk = tarvex::Refine(a, bk, f, norm, xk);
                EXPECT_EQ(rk.steps, r.steps);
                EXPECT_EQ(rk.converged, r.converged);
                EXPECT_EQ(rk.diverged, r.diverged);
                for (int i = 0; i < s.n; ++i)
                    EXPECT_EQ(xk.m_data[i], std::ldexp(x.m_data[i], k)) << "element " << i;
            }
        }
    }
}

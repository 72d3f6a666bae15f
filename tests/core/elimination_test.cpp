#include "core/elimination.h"
#include "core/reference_elimination.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using tarvex::Matrix;
using tarvex::Vector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Comparing doubles with == would take -0.0 for 0.0 and would fail a NaN against itself; comparing
// the bits avoids both.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

Matrix MakeMatrix(int n, const std::vector<double>& rowMajor)
{
    Matrix m(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            m.SetAt(r, c, rowMajor[static_cast<std::size_t>(r * n + c)]);
    return m;
}

Vector MakeVector(const std::vector<double>& values)
{
    Vector v(static_cast<int>(values.size()));
    for (int i = 0; i < v.m_count; ++i)
        v.SetAt(i, values[static_cast<std::size_t>(i)]);
    return v;
}

void ExpectBits(const Vector& v, const std::vector<double>& expected)
{
    // The length check comes first because the loop indexes expected by v's count. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(v.m_count, static_cast<int>(expected.size()));
    for (int i = 0; i < v.m_count; ++i)
        EXPECT_EQ(Bits(v.GetAt(i)), Bits(expected[static_cast<std::size_t>(i)]))
            << "element " << i << ": " << v.GetAt(i) << " expected " << expected[static_cast<std::size_t>(i)];
}

struct Case {
    const char* name;
    int n;
    std::vector<double> a;              // row-major input
    std::vector<double> b;
    std::vector<double> eliminatedA;    // after ForwardEliminate (empty: not checked)
    // Compared only where eliminatedA is.
    std::vector<double> eliminatedB;
    // Where this is empty and n is not 0, only the length of the solution is checked.
    std::vector<double> x;
};

// A row below the pivot is divided by its own leading element, then loses the pivot row divided by
// the pivot. In "two by two", 4 3 | 7 becomes 1 0.75 | 1.75, and taking off 1 0.5 | 1.5 leaves 0
// 0.25 | 0.25. The order-one case expects 49 * (1/49), which rounds to just below 1, where 49/49
// would give exactly 1. In the singular case the last unknown is 1/0 = infinity, and the first is
// then 1 - infinity.
const Case kCases[] = {
    {"empty", 0, {}, {}, {}, {}, {}},
    {"order one rounds through the reciprocal", 1, {49}, {49}, {49}, {49}, {0.9999999999999999}},
    {"two by two", 2, {2, 1, 4, 3}, {3, 7}, {2, 1, 0, 0.25}, {3, 0.25}, {1, 1}},
    {"zero pivot exchange", 2, {0, 1, 1, 1}, {2, 3}, {1, 1, 0, 1}, {3, 2}, {1, 2}},
    {"first non-zero row, not the largest", 3, {0, 1, 0, 1, 0, 0, 2, 0, 1}, {1, 2, 3},
     {1, 0, 0, 0, 1, 0, 0, 0, 0.5}, {2, 1, -0.5}, {2, 1, -1}},
    {"negative zero pivot is exchanged", 2, {-0.0, 1, 1, 1}, {2, 3}, {1, 1, -0.0, 1}, {3, 2}, {1, 2}},
    {"tiny pivot is used as it is", 2, {1e-300, 1, 1, 1}, {1, 2}, {}, {}, {}},
    {"singular gives infinities of the right signs", 2, {1, 1, 1, 1}, {1, 2}, {1, 1, 0, 0}, {1, 1}, {-kInf, kInf}},
    {"column with nothing to exchange is passed over", 3, {0, 1, 2, 0, 3, 4, 0, 5, 7}, {1, 2, 3}, {}, {}, {}},
    {"all zeros", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {}},
};

} // namespace

TEST(Elimination, WorkedExamples)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Matrix a = MakeMatrix(c.n, c.a);
        const Vector b = MakeVector(c.b);

        // At order 0 the empty table entry is itself the expected result, so that case is still
        // checked.
        if (!c.eliminatedA.empty() || c.n == 0) {
            // The reference leaves the method's zeros below the diagonal (of
            // either sign); the fast path stores +0.0 there.
            for (const bool reference : {true, false}) {
                SCOPED_TRACE(reference ? "reference" : "fast");
                // Both paths eliminate in place, so each starts from fresh copies; a and b stay
                // intact for ComputeSolution below.
                Matrix work(a);
                Vector rhs(b);
                if (reference)
                    tarvex::ReferenceForwardEliminate(work, rhs);
                else
                    tarvex::ForwardEliminate(work, rhs);
                for (int r = 0; r < c.n; ++r)
                    for (int k = 0; k < c.n; ++k) {
                        // In the negative zero case the reference keeps -0.0 at a(1, 0), while the
                        // fast path must hold +0.0.
                        const double want =
                            reference || k >= r ? c.eliminatedA[static_cast<std::size_t>(r * c.n + k)] : 0.0;
                        EXPECT_EQ(Bits(work.GetAt(r, k)), Bits(want)) << "a(" << r << ", " << k << ")";
                    }
                ExpectBits(rhs, c.eliminatedB);
            }
        }

        const Vector x = tarvex::ComputeSolution(a, b);
        if (!c.x.empty() || c.n == 0)
            ExpectBits(x, c.x);
        else
            EXPECT_EQ(x.m_count, c.n);

        // The inputs are left exactly as they were.
        for (int r = 0; r < c.n; ++r) {
            EXPECT_EQ(Bits(b.GetAt(r)), Bits(c.b[static_cast<std::size_t>(r)]));
            for (int k = 0; k < c.n; ++k)
                EXPECT_EQ(Bits(a.GetAt(r, k)), Bits(c.a[static_cast<std::size_t>(r * c.n + k)]));
        }
    }
}

TEST(Elimination, TinyPivotIsNotExchanged)
{
    Matrix a = MakeMatrix(2, {1e-300, 1, 1, 1});
    Vector b = MakeVector({1, 2});
    tarvex::ForwardEliminate(a, b);
    // An exchange would have brought row 1 up and left 1 here.
    EXPECT_EQ(a.GetAt(0, 0), 1e-300);
    EXPECT_EQ(a.GetAt(0, 1), 1.0);
}

TEST(Elimination, RowWithZeroInPivotColumnIsUntouched)
{
    // Row 1 has 0 under the pivot: it and b(1) keep their exact bits.
    Matrix a = MakeMatrix(3, {2, 1, 1, 0, 3, -0.0, 4, 1, 5});
    Vector b = MakeVector({1, 0.1, 2});
    tarvex::ForwardEliminate(a, b);
    // Needs the bits, since -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(Bits(a.GetAt(1, 2)), Bits(-0.0));
    EXPECT_EQ(Bits(a.GetAt(1, 0)), Bits(0.0));
    EXPECT_EQ(a.GetAt(1, 1), 3.0);
    EXPECT_EQ(b.GetAt(1), 0.1);
}

TEST(Elimination, NanIsNotZeroForTheExchange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Matrix a = MakeMatrix(2, {nan, 1, 1, 1});
    Vector b = MakeVector({1, 1});
    tarvex::ForwardEliminate(a, b);
    // NaN == 0.0 is false, so the search for another row must not start.
    EXPECT_TRUE(std::isnan(a.GetAt(0, 0))); // not exchanged with row 1
    EXPECT_EQ(a.GetAt(0, 1), 1.0);
}

// The trace names each step's exchange (its own index where there was none),
// across panel boundaries, and reports progress that only grows and ends at 1.
TEST(Elimination, TraceRecordsExchangesAndProgress)
{
    const int n = 300;
    // 127 and 128 are neighbours, so their exchanges interleave: rows 127 and 129 swap, then 128
    // and 130.
    const std::vector<int> zeroPivots = {5, 127, 128, 250};
    Matrix a(n, n);
    for (int t : zeroPivots) {
        a.SetAt(t, t, 0.0);
        // The 1 sits two rows down, so the recorded partner must be t + 2 and not simply the next
        // row.
        a.SetAt(t + 2, t, 1.0);
    }
    Vector b(n);
    std::vector<double> fractions;
    tarvex::EliminationTrace trace;
    trace.progress = [&](double f) { fractions.push_back(f); };
    const Vector x = tarvex::ComputeSolution(a, b, &trace);

    // The last step has no row below it to exchange with, hence n - 1 entries.
    ASSERT_EQ(trace.exchangedWith.size(), static_cast<std::size_t>(n - 1));
    for (int t = 0; t < n - 1; ++t) {
        int expected = t;
        for (int z : zeroPivots)
            if (t == z)
                expected = t + 2;
        EXPECT_EQ(trace.exchangedWith[static_cast<std::size_t>(t)], expected) << "step " << t;
    }
    ASSERT_FALSE(fractions.empty());
    for (std::size_t i = 1; i < fractions.size(); ++i)
        EXPECT_GE(fractions[i], fractions[i - 1]);
    EXPECT_EQ(fractions.back(), 1.0);

    // The trace changes nothing: the same bits as without one.
    ExpectBits(x, [&] {
        const Vector plain = tarvex::ComputeSolution(a, b);
        return std::vector<double>(plain.m_data, plain.m_data + plain.m_count);
    }());
}

TEST(Elimination, TraceOfSmallOrders)
{
    for (int n : {0, 1}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Matrix a(n, n);
        Vector b(n);
        tarvex::EliminationTrace trace;
        double last = -1.0;
        trace.progress = [&](double f) { last = f; };
        tarvex::ComputeSolution(a, b, &trace);
        EXPECT_TRUE(trace.exchangedWith.empty());
        EXPECT_EQ(last, 1.0);
    }
}

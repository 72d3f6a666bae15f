#include "core/matrix.h"
#include "core/vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using tarvex::Matrix;
using tarvex::Vector;

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

} // namespace

TEST(Vector, CountingConstructorGivesPositiveZeros)
{
    Vector v(4);
    EXPECT_EQ(v.m_count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bits(v.GetAt(i)), Bits(0.0));
}

TEST(Vector, EmptyVectorCopiesAndAssigns)
{
    Vector empty(0);
    Vector copy(empty);
    Vector target(3);
    target = empty;
    EXPECT_EQ(copy.m_count, 0);
    EXPECT_EQ(target.m_count, 0);
}

TEST(Vector, CopyIsIndependentAndBitExact)
{
    Vector source(3);
    source.SetAt(0, -0.0);
    source.SetAt(1, std::nan("0x5"));
    source.SetAt(2, 1e-310);
    Vector copy(source);
    copy.SetAt(0, 7.0);
    EXPECT_EQ(Bits(source.GetAt(0)), Bits(-0.0));
    EXPECT_EQ(Bits(copy.GetAt(1)), Bits(source.GetAt(1)));
    EXPECT_EQ(Bits(copy.GetAt(2)), Bits(1e-310));
}

TEST(Vector, AssignmentOfSameCountReusesTheArray)
{
    Vector source(2), target(2);
    source.SetAt(0, 1.5);
    source.SetAt(1, -2.5);
    const double* array = target.m_data;
    target = source;
    EXPECT_EQ(target.m_data, array);
    EXPECT_EQ(target.m_count, 2);
    EXPECT_EQ(target.GetAt(0), 1.5);
    EXPECT_EQ(target.GetAt(1), -2.5);
    target.SetAt(0, 9.0);
    EXPECT_EQ(source.GetAt(0), 1.5);
}

TEST(Vector, AssignmentFromSmallerShrinksTheCountOnly)
{
    Vector source(2), target(5);
    source.SetAt(0, 1.0);
    source.SetAt(1, 2.0);
    target.SetAt(4, 5.0);
    const double* array = target.m_data;
    target = source;
    EXPECT_EQ(target.m_count, 2);
    EXPECT_EQ(target.m_data, array);
    EXPECT_EQ(target.GetAt(0), 1.0);
    EXPECT_EQ(target.GetAt(1), 2.0);
}

// Regression guard: a larger source must not be written past the end of a
// smaller destination array.
TEST(Vector, AssignmentFromLargerGrowsTheArray)
{
    Vector source(6), target(2);
    for (int i = 0; i < 6; ++i)
        source.SetAt(i, i + 0.5);
    target = source;
    ASSERT_EQ(target.m_count, 6);
    EXPECT_NE(target.m_data, source.m_data);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(target.GetAt(i), i + 0.5);
}

TEST(Matrix, IdentityConstructor)
{
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{3, 3}, Case{2, 3}, Case{3, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
        Matrix m(c.rows, c.columns);
        EXPECT_EQ(m.m_rows, c.rows);
        EXPECT_EQ(m.m_columns, c.columns);
        for (int r = 0; r < c.rows; ++r)
            for (int k = 0; k < c.columns; ++k)
                EXPECT_EQ(Bits(m.GetAt(r, k)), Bits(r == k ? 1.0 : 0.0));
    }
}

TEST(Matrix, RowMajorLayout)
{
    Matrix m(2, 3);
    m.SetAt(1, 2, 42.0);
    EXPECT_EQ(m.m_data[5], 42.0);
    EXPECT_EQ(m.Row(1), m.m_data + 3);
}

TEST(Matrix, CopyIsIndependent)
{
    Matrix source(2, 2);
    source.SetAt(0, 1, -0.0);
    Matrix copy(source);
    copy.SetAt(0, 0, 5.0);
    EXPECT_EQ(source.GetAt(0, 0), 1.0);
    EXPECT_EQ(Bits(copy.GetAt(0, 1)), Bits(-0.0));
    EXPECT_NE(copy.m_data, source.m_data);
}

TEST(Matrix, UnsetConstructorGivesTheShapeToFill)
{
    Matrix m(2, 3, Matrix::Unset{});
    EXPECT_EQ(m.m_rows, 2);
    EXPECT_EQ(m.m_columns, 3);
    for (int i = 0; i < 6; ++i)
        m.m_data[i] = -0.5 * i;
    EXPECT_EQ(m.GetAt(1, 2), -2.5);
    Matrix empty(0, 0, Matrix::Unset{});
    EXPECT_EQ(empty.m_rows, 0);
}

// Arrays of more than 64 MiB have their pages mapped and given back by the
// threads side by side, and copies are made in chunks on all threads: the
// values are those of a small matrix all the same, to the last element
// (which lies past the last whole page).
TEST(Matrix, LargeMatricesKeepEveryElement)
{
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{2897, 2903}, Case{3, 2800001}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
        const Matrix identity(c.rows, c.columns);
        Matrix filled(c.rows, c.columns, Matrix::Unset{});
        const std::size_t count = static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(c.columns);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const bool diagonal = i / c.columns == i % c.columns;
            wrong += Bits(identity.m_data[i]) != Bits(diagonal ? 1.0 : 0.0);
            filled.m_data[i] = static_cast<double>(i) - 0.25;
        }
        EXPECT_EQ(wrong, 0u);
        const Matrix copy(filled);
        const Matrix fromElements(c.rows, c.columns, filled.m_data);
        for (std::size_t i = 0; i < count; ++i) {
            wrong += Bits(copy.m_data[i]) != Bits(static_cast<double>(i) - 0.25);
            wrong += Bits(fromElements.m_data[i]) != Bits(static_cast<double>(i) - 0.25);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

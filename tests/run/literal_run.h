// The whole run by the literal rules (literal_rules.h): A and b read in
// step, a row of A and then its element of b, x by the plain elimination,
// the solution file's text and the discrepancy. The yardstick of the
// differential test and the run's fuzz target.
#pragma once

#include "core/matrix.h"
#include "core/reference_elimination.h"
#include "core/residual.h"
#include "core/vector.h"
#include "literal_rules.h"

#include <string>
#include <string_view>

namespace literal {

// Where the first read that fails is: in the matrix file at (row, column),
// or in the column file at element row (all from 1). Where it failed on text
// that goes on a word whose first numbers earlier reads took, the place is
// where that word began.
struct ReadFailure {
    const Reader& reader;
    bool inMatrix;
    int row;
    int column;
};

// How many places before the failing read its word began: the numbers the
// word gave earlier reads, for text that is not a number or too long.
inline std::uint64_t WordStart(const Reader& reader)
{
    const Reader::Failure failure = reader.GetFailure();
    return failure == Reader::Failure::NotANumber || failure == Reader::Failure::TooLong ? reader.WordNumbers() : 0;
}

// Runs the rules at order n. Where every read succeeds, appends the solution
// file's text to solution, stores the discrepancy and returns true; else
// calls failed(ReadFailure) for the first read that fails and returns false.
template <typename Failed>
bool Run(std::string_view matrixText, std::string_view columnText, int n, std::string& solution, float& discrepancy,
         Failed failed)
{
    tarvex::Matrix a(n, n);
    tarvex::Vector b(n);
    Reader matrix(matrixText), column(columnText);
    double value = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (!matrix.Read(value)) {
                const int index = i * n + j - static_cast<int>(WordStart(matrix));
                failed(ReadFailure{matrix, true, index / n + 1, index % n + 1});
                return false;
            }
            a.SetAt(i, j, value);
        }
        if (!column.Read(value)) {
            failed(ReadFailure{column, false, i + 1 - static_cast<int>(WordStart(column)), 0});
            return false;
        }
        b.SetAt(i, value);
    }
    const tarvex::Vector x = tarvex::ReferenceComputeSolution(a, b);
    for (int i = 0; i < n; ++i)
        solution.append(Text(x.GetAt(i))).append("\r\n");
    discrepancy = static_cast<float>(tarvex::SumOfSquares(tarvex::Subtract(tarvex::Multiply(a, x), b)));
    return true;
}

} // namespace literal

// What a reader of a file of another format than text (run/data_formats.h)
// makes of its bytes: the numbers, in the order a text file lists them (a
// matrix row by row, whatever its storage), or what is wrong with it.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

struct DecodedNumbers {
    std::vector<double> numbers;
    // Empty when the file can be taken; else what is wrong with it, as a
    // message goes on after "The matrix file "a.npy" ": "is a NumPy array of
    // complex128 numbers, ...". numbers is then empty.
    std::string problem;
};

// DecodedNumbers with the problem alone.
inline DecodedNumbers Refusal(std::string problem)
{
    DecodedNumbers refused;
    refused.problem = std::move(problem);
    return refused;
}

} // namespace tarvex

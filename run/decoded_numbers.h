// What a reader of a file of another format than text (run/data_formats.h)
// makes of its bytes: the numbers, in the order a text file lists them (a
// matrix row by row, whatever its storage), or what is wrong with it; and
// the supply a NumberReader gives them from, decoded already or read from
// the file as they are asked for.
#pragma once

#include "run/number_array.h"

#include <cstdint>
#include <string>
#include <utility>

namespace tarvex {

struct DecodedNumbers {
    NumberArray numbers;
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

// The numbers of a file of another format, one after the other.
class NumberSupply {
public:
    virtual ~NumberSupply() = default;
    // How many numbers there are.
    virtual std::uint64_t Count() const = 0;
    // Writes numbers [first, first + count) (within Count()) to targets;
    // false, with the errno in error, when the file cannot be read.
    virtual bool Fetch(double* targets, std::uint64_t first, std::uint64_t count, int& error) = 0;
    // All Count() numbers at once where they lie in memory, taken without a
    // copy (no Fetch follows); an empty array, nothing taken, where they do
    // not.
    virtual NumberArray TakeAll() { return NumberArray(); }
};

// Numbers decoded already, given by copies (large ones on several threads)
// or taken whole.
class DecodedSupply : public NumberSupply {
public:
    explicit DecodedSupply(NumberArray numbers) : m_numbers(std::move(numbers)), m_count(m_numbers.size()) {}
    std::uint64_t Count() const override { return m_count; }
    bool Fetch(double* targets, std::uint64_t first, std::uint64_t count, int& error) override;
    NumberArray TakeAll() override { return std::move(m_numbers); }

private:
    NumberArray m_numbers;
    std::uint64_t m_count;
};

} // namespace tarvex

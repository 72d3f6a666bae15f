// What a reader of a file of another format than text (run/data_formats.h)
// makes of its bytes: the numbers, in the order a text file lists them (a
// matrix row by row, whatever its storage), or what is wrong with it; and
// the supply a NumberReader gives them from, decoded already or read from
// the file as they are asked for.
#pragma once

#include <cstdint>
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

// The numbers of a file of another format, one after the other.
class NumberSupply {
public:
    virtual ~NumberSupply() = default;
    // How many numbers there are.
    virtual std::uint64_t Count() const = 0;
    // Writes numbers [first, first + count) (within Count()) to targets;
    // false, with the errno in error, when the file cannot be read.
    virtual bool Fetch(double* targets, std::uint64_t first, std::uint64_t count, int& error) = 0;
};

// Numbers decoded already, given by copies (large ones on several threads).
class DecodedSupply : public NumberSupply {
public:
    explicit DecodedSupply(std::vector<double> numbers) : m_numbers(std::move(numbers)) {}
    std::uint64_t Count() const override { return m_numbers.size(); }
    bool Fetch(double* targets, std::uint64_t first, std::uint64_t count, int& error) override;

private:
    std::vector<double> m_numbers;
};

} // namespace tarvex

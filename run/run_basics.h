// The basics every part of a run and every front end shares: the limits and
// defaults, the order of a run, the error a data file raises, and the
// module-level order that the original program keeps. No other run/ header
// is needed to use them, so that the lowest files of the run include this
// one and never the run's own API (run/run_computation.h).
#pragma once

#include <stdexcept>
#include <string>

namespace tarvex {

// The largest order the dialog's field takes, and the largest any run
// takes unless its request says otherwise (RunOptions::maxOrder).
inline constexpr int kMaxDimension = 10000;

// What a front end starts with when the user names nothing else.
inline constexpr int kDefaultDimension = 3;
inline constexpr char kDefaultMatrixFile[] = "m.dat";
inline constexpr char kDefaultColumnFile[] = "s.dat";
inline constexpr char kDefaultSolutionFile[] = "solution.dat";

// The order of a run: the n of its n x n matrix, either given or the count
// of numbers in the column file (which is then read to its end, and the
// matrix file must hold exactly the square of that count).
class RunOrder {
public:
    // The order n.
    constexpr RunOrder(int n) : m_n(n) {}
    // The count of numbers in the (first) column file.
    static constexpr RunOrder FromColumnFile()
    {
        RunOrder order(0);
        order.m_given = false;
        return order;
    }

    constexpr bool IsGiven() const { return m_given; }
    // The order given; 0 when it comes from the column file.
    constexpr int Value() const { return m_n; }

private:
    int m_n;
    bool m_given = true;
};

// A data file that cannot be opened, read or written, or whose count does
// not fit the order. The message names the file and says what is wrong;
// the previous solution file is left intact.
class DataFileError : public std::runtime_error {
public:
    explicit DataFileError(const std::string& message) : std::runtime_error(message) {}
};

// The order of the last run over files, stored as the run begins (and,
// when the order comes from the column file, once that file has been
// counted), for callers that read it. Nothing in the run reads it back: the
// order travels in the run's request and result.
extern int g_dimension;

} // namespace tarvex

// The basics every part of a run and every front end shares: the limits and
// defaults, the order of a run, the error a data file raises, and the
// module-level order that the original program keeps. No other run/ header
// is needed to use them, so that the lowest files of the run include this
// one and never the run's own API (run/run_computation.h).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvex {

// The largest order the dialog's field takes, and the largest any run
// takes unless its request says otherwise (RunOptions::maxOrder).
inline constexpr int kMaxDimension = 10000;

// The largest order tarvex-solve, the library and Python take: far past
// what any machine's memory holds (8 TB for A alone), so that memory is the
// limit a run meets (run/run_memory.h), and small enough that every count
// of elements fits in 64 bits.
inline constexpr int kMaxOrder = 1 << 20;

// What a front end starts with when the user names nothing else.
inline constexpr int kDefaultDimension = 3;
inline constexpr char kDefaultMatrixFile[] = "m.dat";
inline constexpr char kDefaultColumnFile[] = "s.dat";
inline constexpr char kDefaultSolutionFile[] = "solution.dat";

// How a solution file writes infinities and NaNs: Original as the original
// program does (1.#INF, -1.#INF, -1.#IND, 1.#QNAN, ...), C as C's printf
// does and as strtod, NumPy and Octave read them back (inf, -inf, nan).
enum class InfNanForm { Original, C };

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

// What stops a run: a data file that cannot be opened, read or written,
// that ends early or holds what is not a number, or whose count does not
// fit the order taken from the column file. The words are those every
// caller shares; only the way a caller asked for the order from the column
// file is its own (a command line names its option there), and goes
// before the rule.
struct DataFileFailure {
    enum class Kind {
        File,       // message says it all
        OrderCount, // the counts do not fit the order from the column file
    };

    // A failure that message says in full.
    DataFileFailure(std::string text) : message(std::move(text)) {}
    // The counts (facts) and the rule they break.
    DataFileFailure(std::string facts, std::string orderRule)
        : kind(Kind::OrderCount), message(std::move(facts)), rule(std::move(orderRule))
    {
    }

    // The message, with howAsked (the caller's name for taking the order
    // from the column file) before the rule of an OrderCount failure;
    // without it the rule stands alone.
    std::string Text(const std::string& howAsked = std::string()) const
    {
        if (kind == Kind::File)
            return message;
        return message + ": " + (howAsked.empty() ? std::string() : howAsked + " ") + rule + ".";
    }

    Kind kind = Kind::File;
    // File: the whole message, e.g. "Cannot open the matrix file ...: No
    // such file or directory.". OrderCount: what the files hold, e.g. "The
    // matrix file ... holds 12 numbers and the column file ... holds 12
    // numbers".
    std::string message;
    // OrderCount: what the order from the column file asks, e.g. "the order
    // is the column file's count, 12, and the matrix file must hold exactly
    // 144 numbers".
    std::string rule;
    // The file the failure is about, as the run was given its name (empty
    // when none is), and the errno of a system call that failed (0 for a
    // file whose content is at fault), for callers that tell them apart
    // (Python's OSError.filename and errno).
    std::string fileName;
    int errorNumber = 0;
};

// The failure of a step of a run, or none when it succeeds. Steps return it
// rather than throw it, so that the run throws it once at its top (an
// exception is slow to pass through many frames) and a caller that meets
// many failures can take it as a value.
using RunFailure = std::optional<DataFileFailure>;

// A data file that cannot be opened, read or written, or whose count does
// not fit the order: what() is the failure in the shared words (Text()),
// and Failure() the value, for a caller to word its own part. The previous
// solution file is left intact.
class DataFileError : public std::runtime_error {
public:
    explicit DataFileError(const DataFileFailure& failure) : std::runtime_error(failure.Text()), m_failure(failure) {}

    const DataFileFailure& Failure() const { return m_failure; }

private:
    DataFileFailure m_failure;
};

// The order of the last run over files, stored as the run begins (and,
// when the order comes from the column file, once that file has been
// counted), for callers that read it. Nothing in the run reads it back: the
// order travels in the run's request and result.
extern int g_dimension;

} // namespace tarvex

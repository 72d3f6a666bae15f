// The one producer of a run's warnings, for runs over files and over
// arrays alike: what is known of one right-hand side (WarningFacts) goes
// through one table of rules (run_warnings.cpp), each rule a kind, whether
// it is due and its text. A new warning is a row of that table and its
// test. The texts are the run's plain words, one line without a final full
// stop; a front end puts its own prefix before them and adds its own words
// where a text concerns how it was called (a command line may ask after
// UnusedNumbers whether its order option is right).
#pragma once

#include "core/elimination_summary.h"
#include "run/run_report.h"
#include "run/run_request.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

// What the method names as its remedy in every warning about its own
// failure, in tarvex-solve's words; a front end that is called otherwise
// puts its own in their place.
inline constexpr char kMethodRemedy[] = "--pivoting partial (with --refine) solves it";
// The same where pivot rows chosen by size were used and refinement was not.
inline constexpr char kRefineRemedy[] = "--refine solves it";

// The text a file goes on with right after the last number the order uses,
// where that text is not a number (",5" after the "4" of "4,5"), and the
// question that hints at why ("a decimal comma?", or ""). Empty text: none,
// or not checked.
struct Leftover {
    std::string text;
    std::string question;
};

// What is known of one input, the matrix or a right-hand side.
struct InputFacts {
    const char* role = "";      // "matrix" or "column"
    const char* file = nullptr; // its file's name, or null for an array
    std::uint64_t used = 0;     // the numbers the order uses: n * n or n
    bool holdsMore = false;     // the file holds more than that (when checked)
    Leftover leftover;          // text right after the last number used (when checked)
    long firstNonFinite = -1;   // index (from 0) of the first number that is not finite, or -1
    double value = 0.0;         // that number's value
    std::string text;           // and the file's text for it, when it could be read again
};

// What is known of one right-hand side once it is solved and judged.
struct WarningFacts {
    int order = 0;
    InputFacts matrix;
    InputFacts column;
    EliminationSummary summary;
    bool solutionFinite = true;
    double sum = 0.0; // the discrepancy as a double
    float discrepancy = 0.0f;
    double backwardError = 0.0;
    // The elimination and what the estimate and the refinement found (as in
    // RunReport).
    Pivoting pivoting = Pivoting::kMethod;
    bool estimated = false;
    double condition = 0.0;
    double rcond = 0.0;
    double errorBound = 0.0;
    bool refined = false;
    int refinementSteps = 0;
    bool refinementDiverged = false;
    // Where the method failed (a zero pivot left, x or the reduced matrix not
    // finite, or x inaccurate): whether the matrix is solvable after all, by
    // the condition estimated from pivot rows chosen by size.
    bool solvabilityChecked = false;
    bool solvable = false;
    double solvableCondition = 0.0;
    // Pivot rows chosen by size go beyond the double range on this right-
    // hand side too: no warning names them as the remedy.
    bool remedyFails = false;
};

// The warnings the facts call for, in the order they are shown.
std::vector<RunWarning> DecideWarnings(const WarningFacts& facts);

// A warning as a front end lists it. With one right-hand side all of its
// warnings are listed; with several, those about the matrix once (side
// kMatrixSide, first), then each side's others, with prefix naming its
// column file ("column file \"b1.dat\": ").
struct ListedWarning {
    static constexpr std::size_t kMatrixSide = static_cast<std::size_t>(-1);
    std::size_t side;
    const RunWarning* warning;
    std::string prefix;
};
std::vector<ListedWarning> ListWarnings(const std::vector<RunReport>& reports, const std::vector<RunColumn>& columns);

// How a run of several right-hand sides names one of them: "column file
// \"b1.dat\"".
std::string SideName(const std::string& columnFile);

} // namespace tarvex

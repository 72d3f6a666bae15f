// tarvex-solve over a table of generated input files: well-formed systems,
// the same with bytes inserted, removed or changed, random bytes, and texts
// made of the characters numbers are made of, at random small orders, with
// files missing or named twice now and then. Every run ends either with a
// complete solution file (n lines in the output format, each ended by CR LF)
// and status 0, or 3 exactly when the solution or the discrepancy is not
// finite, with nothing but warnings on standard error; or with status 1, one
// line "tarvex-solve: ..." and the previous files as they were: never with a
// signal, another status or, in the sanitizer build, a sanitizer's report
// (which gets a status of its own here).
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

std::string NumberText(std::mt19937& random)
{
    static const char* const kForms[] = {"%d", "%.3f", "%.6e", "%.17g", "-%.2E", "+%g"};
    const double v = std::uniform_real_distribution<double>(-1e3, 1e3)(random) *
                     std::pow(10.0, static_cast<int>(random() % 21) - 10);
    char text[64];
    const char* form = kForms[random() % std::size(kForms)];
    if (form[1] == 'd')
        std::snprintf(text, sizeof text, form, static_cast<int>(random() % 200) - 100);
    else
        std::snprintf(text, sizeof text, form, v);
    return text;
}

// n x m numbers in one of the line layouts.
std::string System(std::mt19937& random, int rows, int columns)
{
    const int layout = static_cast<int>(random() % 3);
    std::string text;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // A dominant diagonal now and then, so that some systems are sound.
            text += (i == j && columns > 1 && random() % 2) ? "1e6" : NumberText(random);
            text += layout == 1 || (layout == 0 && j + 1 == columns) ? (random() % 2 ? "\r\n" : "\n") : " ";
        }
    return text;
}

// Bytes inserted, removed or changed at random places.
std::string Mutate(std::mt19937& random, std::string text)
{
    static const std::string kInserts[] = {"\xEF\xBB\xBF", "\x1A", std::string(1, '\0'), "\xFF", ",", "e", "-", ".",
                                           "1e999999999", "0x10", "inf", "nan", std::string(40, '9'), "\r", "+-"};
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
        case 0:
            text.insert(at, kInserts[random() % std::size(kInserts)]);
            break;
        case 1:
            text.erase(at, random() % 8);
            break;
        case 2:
            if (at < text.size())
                text[at] = static_cast<char>(random());
            break;
        default:
            text.resize(at); // cut short
            break;
        }
    }
    return text;
}

std::string Noise(std::mt19937& random, const std::string& alphabet)
{
    std::string text(random() % 300, ' ');
    for (char& c : text)
        c = alphabet.empty() ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    return text;
}

struct Generated {
    int n;
    std::string matrix, column;
    bool matrixMissing = false, oneFile = false, replacesColumn = false;
};

Generated Generate(std::mt19937& random)
{
    Generated g;
    g.n = static_cast<int>(random() % 9);
    switch (random() % 5) {
    case 0:
        g.matrix = System(random, g.n, g.n);
        g.column = System(random, g.n, 1);
        break;
    case 1:
    case 2:
        g.matrix = Mutate(random, System(random, g.n, g.n));
        g.column = Mutate(random, System(random, g.n, 1));
        break;
    case 3:
        g.matrix = Noise(random, "0123456789+-.eE \t\r\n");
        g.column = Noise(random, "0123456789+-.eE \t\r\n");
        break;
    default:
        g.matrix = Noise(random, "");
        g.column = random() % 2 ? Noise(random, "") : System(random, g.n, 1);
        break;
    }
    g.matrixMissing = random() % 25 == 0;
    g.oneFile = random() % 20 == 0;
    g.replacesColumn = random() % 20 == 0;
    return g;
}

// A line of the solution file: a number in the output format, or the text of
// an infinity or a NaN.
bool IsSolutionLine(const std::string& text)
{
    std::size_t i = text.rfind('-', 0) == 0 ? 1 : 0;
    if (text.compare(i, std::string::npos, "1.#INF") == 0 || text.compare(i, std::string::npos, "1.#IND") == 0 ||
        text.compare(i, std::string::npos, "1.#QNAN") == 0 || text.compare(i, std::string::npos, "1.#SNAN") == 0)
        return true;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (digits() == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0 || text[i - 1] == '0') // no trailing zero in the fraction
            return false;
    }
    if (i < text.size() && text[i] == 'e') {
        if (++i == text.size() || (text[i] != '+' && text[i] != '-'))
            return false;
        ++i;
        if (digits() < 3)
            return false;
    }
    return i == text.size();
}

// Sanitizer reports end the process with a status of their own here.
std::vector<std::string> SanitizerStatuses()
{
    std::vector<std::string> environment;
    for (const auto& [name, status] : {std::pair{"ASAN_OPTIONS", "86"}, {"UBSAN_OPTIONS", "87"}, {"LSAN_OPTIONS", "88"}}) {
        const char* current = std::getenv(name);
        environment.push_back(std::string(name) + "=" + (current ? std::string(current) + ":" : "") + "exitcode=" + status);
    }
    return environment;
}

TEST(RandomInput, EndsWithASolutionOrAMessage)
{
    const std::vector<std::string> environment = SanitizerStatuses();
    std::mt19937 random(20240601);
    int solved = 0, refused = 0;
    for (int k = 0; k < 160; ++k) {
        const Generated g = Generate(random);
        SCOPED_TRACE("case " + std::to_string(k) + ", order " + std::to_string(g.n));
        TempFolder folder;
        if (!g.matrixMissing)
            TempFolder::Write("m.dat", g.matrix);
        TempFolder::Write("s.dat", g.column);
        TempFolder::Write("solution.dat", "previous");
        const Names before = folder.Entries();
        const std::string solutionFile = g.replacesColumn ? "s.dat" : "solution.dat";
        const ChildResult r = RunChild({TARVEX_SOLVE, "-n", std::to_string(g.n), "-m", "m.dat", "-c",
                                        g.oneFile ? "m.dat" : "s.dat", "-s", solutionFile},
                                       environment);
        ASSERT_EQ(r.signal, 0) << r.err;
        // A solution file that is the column file would replace the input.
        if (g.replacesColumn && !g.oneFile) {
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                      "tarvex-solve: the solution file \"s.dat\" is the column file \"s.dat\"");
            EXPECT_EQ(TempFolder::Read("s.dat"), g.column);
            continue;
        }
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3) << "status " << r.exitCode << "\n" << r.err;
        EXPECT_EQ(folder.Entries(), before);
        if (r.exitCode != 1) {
            ++solved;
            for (std::size_t line = 0; line < r.err.size(); line = r.err.find('\n', line) + 1)
                EXPECT_EQ(r.err.compare(line, 23, "tarvex-solve: warning: "), 0) << r.err;
            const std::string solution = TempFolder::Read(solutionFile);
            // The texts of infinities and NaNs hold a '#', numbers do not.
            const bool finite = solution.find('#') == std::string::npos && r.out.find('#') == std::string::npos;
            EXPECT_EQ(r.exitCode == 3, !finite) << r.out << solution;
            std::size_t at = 0;
            for (int i = 0; i < g.n; ++i) {
                const std::size_t end = solution.find("\r\n", at);
                ASSERT_NE(end, std::string::npos) << "line " << i + 1 << " of " << solution;
                EXPECT_TRUE(IsSolutionLine(solution.substr(at, end - at))) << solution.substr(at, end - at);
                at = end + 2;
            }
            EXPECT_EQ(at, solution.size()) << solution;
        } else {
            ++refused;
            EXPECT_EQ(r.err.rfind("tarvex-solve: ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
            EXPECT_EQ(TempFolder::Read("s.dat"), g.column);
        }
        EXPECT_EQ(r.out.empty(), r.exitCode != 0) << r.out;
    }
    // The table reaches both ends.
    EXPECT_GT(solved, 10);
    EXPECT_GT(refused, 10);
}

} // namespace

// The table of tarvex-solve's options against what is made from it and
// what is written about it: every option parses in each of its forms,
// --help lists each in its one regular form, and README's table and usage
// line are the table's.
#include "cli/solve_option_table.h"
#include "cli/solve_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarvex::SolveOption;
using tarvex::SolveOptions;

// A value each value option takes.
std::string ValueFor(const SolveOption& option)
{
    const std::string name = option.longName;
    if (name == "dimension")
        return "2";
    if (name == "pivoting")
        return "partial";
    return name == "inf-nan" ? "c" : "name.dat";
}

std::string ShortName(const SolveOption& option) { return std::string("-") + option.shortName; }
std::string LongName(const SolveOption& option) { return std::string("--") + option.longName; }

// Each option in each form it may take: "--long VALUE", "--long=VALUE",
// "-x VALUE", "-xVALUE" for one with a value, "--long", "-x" for a flag;
// a flag given a value names no option.
TEST(SolveOptionTable, EveryOptionParsesInEachForm)
{
    for (const SolveOption& option : tarvex::SolveOptionTable()) {
        SCOPED_TRACE(option.longName);
        std::vector<std::vector<std::string>> forms;
        if (option.valueName) {
            const std::string value = ValueFor(option);
            forms = {{LongName(option), value}, {LongName(option) + "=" + value}};
            if (option.shortName)
                forms.insert(forms.end(), {{ShortName(option), value}, {ShortName(option) + value}});
            EXPECT_EQ(SolveOptions::Parse({LongName(option)}).action, SolveOptions::Action::UsageError);
        } else {
            forms = {{LongName(option)}};
            if (option.shortName)
                forms.push_back({ShortName(option)});
            EXPECT_EQ(SolveOptions::Parse({LongName(option) + "=x"}).error,
                      "unknown option \"" + LongName(option) + "\"");
        }
        for (const std::vector<std::string>& form : forms) {
            SCOPED_TRACE(form.front());
            const SolveOptions parsed = SolveOptions::Parse(form);
            EXPECT_NE(parsed.action, SolveOptions::Action::UsageError) << parsed.error;
            // It changes something: the same command line without it parses
            // to another result.
            const SolveOptions none = SolveOptions::Parse({});
            const bool changed =
                parsed.action != none.action || parsed.strict != none.strict ||
                parsed.run.options.infNan != none.run.options.infNan || parsed.report != none.report ||
                parsed.run.order.IsGiven() || parsed.run.options.pivoting != none.run.options.pivoting ||
                parsed.run.options.refine != none.run.options.refine ||
                std::string(parsed.Files().matrix.Name()) != none.Files().matrix.Name() ||
                std::string(parsed.Files().columns[0].column.Name()) != none.Files().columns[0].column.Name() ||
                std::string(parsed.Files().columns[0].solution.Name()) != none.Files().columns[0].solution.Name();
            EXPECT_TRUE(changed);
        }
    }
}

// --help: each option on a line of its own in one form, "  -x, --long
// VALUE" or "      --long", its text from kHelpColumn; every other line of
// the list goes on with the text at that column.
TEST(SolveOptionTable, HelpListsEachOptionInOneForm)
{
    std::istringstream help(tarvex::SolveOptionHelp());
    std::vector<std::string> heads;
    for (std::string line; std::getline(help, line);) {
        SCOPED_TRACE(line);
        ASSERT_GT(line.size(), tarvex::kHelpColumn);
        EXPECT_NE(line[tarvex::kHelpColumn], ' ');
        EXPECT_EQ(line[tarvex::kHelpColumn - 1], ' ');
        const std::string head = line.substr(0, tarvex::kHelpColumn);
        if (head != std::string(tarvex::kHelpColumn, ' '))
            heads.push_back(head.substr(0, head.find_last_not_of(' ') + 1));
    }
    std::vector<std::string> expected;
    for (const SolveOption& option : tarvex::SolveOptionTable()) {
        std::string head = option.shortName ? "  " + ShortName(option) + ", " : std::string(6, ' ');
        head += LongName(option);
        if (option.valueName)
            head += std::string(" ") + option.valueName;
        expected.push_back(head);
    }
    EXPECT_EQ(heads, expected);
    EXPECT_EQ(
        tarvex::SolveUsage(),
        "Usage: tarvex-solve [-n N] [-m MATRIX] [-c COLUMN] [-s SOLUTION] [-c COLUMN -s SOLUTION]... [--inf-nan FORM] [--strict] "
        "[--report] [--pivoting HOW] [--refine]\n");
}

std::string ReadmeText()
{
    std::ifstream file(TARVEX_SOURCE_DIR "/README.md");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SolveOptionTable, ReadmeListsTheTablesOptions)
{
    const std::string readme = ReadmeText();
    ASSERT_FALSE(readme.empty());
    EXPECT_NE(readme.find(tarvex::SolveOptionReadmeTable()), std::string::npos)
        << "README.md's table of options must read, as the table of options makes it:\n"
        << tarvex::SolveOptionReadmeTable();
    const std::string usage = tarvex::SolveUsage().substr(std::string("Usage: ").size());
    EXPECT_NE(readme.find("\n" + usage), std::string::npos) << "README.md's usage line must read:\n" << usage;
}

} // namespace

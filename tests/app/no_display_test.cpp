// tarvex where no window can be opened: one line that names the cause and
// points to tarvex-solve, and status 1, instead of Qt's abort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>

namespace {

struct NoDisplayCase {
    const char* name;
    const char* environment; // for env(1)
    const char* cause;
};

// clang-format off
const NoDisplayCase kCases[] = {
    {"NoneNamed",   "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
     "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
    {"XcbAsked",    "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb",
     "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
    // A display that is named but cannot be reached: Qt's own word on it.
    {"Unreachable", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:1987",
     "cannot open a window (qt.qpa.xcb: could not connect to display :1987)"},
};
// clang-format on

TEST(NoDisplay, SaysWhyAndNamesTheCommandLineSolver)
{
    for (const NoDisplayCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string err = testing::TempDir() + "tarvex-no-display.txt";
        const std::string command =
            std::string("env ") + c.environment + " '" TARVEX_BINARY "' >/dev/null 2>'" + err + "' </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream in(err);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(text, std::string("tarvex: ") + c.cause + "; on a terminal, use tarvex-solve to solve the system.\n");
    }
}

} // namespace

/*
 * Looks up a message text by number in a fixed table and fills in its numbered markers. The two
 * steps are separate: LoadPrompt returns a view of a string literal, which stays valid, and
 * FormatPrompt builds a new string from the format it is given.
 */
#include "platform/prompt_strings.h"

#include <iterator>

namespace tarvex {

namespace {

struct Prompt {
    unsigned id;
    std::string_view text;
};

constexpr Prompt kPrompts[] = {
    {kPromptOutOfMemory, "Out of memory."},
    {kPromptFailedToLaunchHelp, "Failed to launch help."},
    {kPromptInternalFailure, "Internal application error."},
    {kPromptParseInt, "Please enter an integer."},
    {kPromptParseReal, "Please enter a number."},
    {kPromptParseIntRange, "Please enter an integer between %1 and %2."},
    {kPromptParseRealRange, "Please enter a number between %1 and %2."},
    {kPromptParseStringSize, "Please enter no more than %1 characters."},
};

} // namespace

std::string_view LoadPrompt(unsigned id)
{
    for (const Prompt& prompt : kPrompts)
        if (prompt.id == id)
            return prompt.text;
    return {};
}

std::string FormatPrompt(std::string_view format, std::initializer_list<std::string_view> arguments)
{
    std::string text;
    text.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A marker has one digit, so %12 is %1 followed by a 2; a percent sign at the very end is
        // plain text.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(format[i + 1] - '1');
            if (n < arguments.size()) {
                // The argument goes straight to the output: "%1 and %2" with "%2" and "5" gives
                // "%2 and 5".
                text += *std::next(arguments.begin(), static_cast<std::ptrdiff_t>(n));
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

} // namespace tarvex

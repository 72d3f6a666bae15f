// The framework's own message texts, by prompt number, and the substitution of
// %1 .. %9 in them. Pure functions without Qt.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvex {

enum PromptId : unsigned {
    kPromptOutOfMemory = 61475,        // 0xF023
    kPromptFailedToLaunchHelp = 61703, // 0xF107
    kPromptInternalFailure = 61704,    // 0xF108
    kPromptParseInt = 61712,           // 0xF110
    kPromptParseReal = 61713,          // 0xF111
    kPromptParseIntRange = 61714,      // 0xF112
    kPromptParseRealRange = 61715,     // 0xF113
    kPromptParseStringSize = 61716,    // 0xF114
};

// The text of a prompt; empty for a number that is no prompt.
std::string_view LoadPrompt(unsigned id);

// Replaces each %1 .. %9 in format by the argument of that number (an argument
// that is not given leaves the marker as it is). Inserted arguments are not
// scanned again.
std::string FormatPrompt(std::string_view format, std::initializer_list<std::string_view> arguments);

} // namespace tarvex

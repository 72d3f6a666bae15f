#include "mpi/grid_options.h"

#include <charconv>
#include <system_error>

namespace tarvex {

namespace {

constexpr std::int64_t kLargestBlockSize = 4096;

bool ParseBlockSize(const std::string& text, std::int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first == last || *first < '0' || *first > '9')
        return false;
    const std::from_chars_result r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last && value >= 1 && value <= kLargestBlockSize;
}

} // namespace

GridOptions GridOptions::Parse(const std::vector<std::string>& arguments, int processes)
{
    GridOptions options;
    options.shape = DefaultGridShape(processes);
    bool shapeGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            options.rest.insert(options.rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                arguments.end());
            break;
        }
        std::string name;
        std::string value;
        bool hasValue = false;
        if (argument.rfind("--grid", 0) == 0 && (argument.size() == 6 || argument[6] == '=')) {
            name = "--grid";
            hasValue = argument.size() > 6;
            value = hasValue ? argument.substr(7) : std::string();
        } else if (argument.rfind("-g", 0) == 0) {
            name = "-g";
            hasValue = argument.size() > 2;
            value = argument.substr(2);
        } else if (argument.rfind("--block-size", 0) == 0 && (argument.size() == 12 || argument[12] == '=')) {
            name = "--block-size";
            hasValue = argument.size() > 12;
            value = hasValue ? argument.substr(13) : std::string();
        } else {
            options.rest.push_back(argument);
            continue;
        }
        if (!hasValue) {
            if (i + 1 == arguments.size()) {
                options.error = "option \"" + name + "\" needs a value";
                return options;
            }
            value = arguments[++i];
        }
        if (name == "--block-size") {
            if (!ParseBlockSize(value, options.blockSize)) {
                options.error = "the block size must be an integer from 1 to " + std::to_string(kLargestBlockSize) +
                                ", not \"" + value + "\"";
                return options;
            }
            continue;
        }
        const std::optional<GridShape> shape = ParseGridShape(value);
        if (!shape) {
            options.error = "the grid must be ROWSxCOLUMNS, two positive integers, not \"" + value + "\"";
            return options;
        }
        options.shape = *shape;
        shapeGiven = true;
    }
    if (shapeGiven && static_cast<long>(options.shape.rows) * options.shape.columns != processes)
        options.error = "the grid " + std::to_string(options.shape.rows) + "x" + std::to_string(options.shape.columns) +
                        " needs " + std::to_string(static_cast<long>(options.shape.rows) * options.shape.columns) +
                        " processes, and this run has " + std::to_string(processes);
    return options;
}

} // namespace tarvex

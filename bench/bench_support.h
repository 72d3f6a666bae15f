// What the benchmarks' mains share: a clock, seconds since a moment, and the
// orders given on the command line.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Best of `repeats` runs of f, in seconds.
template <class F>
double BestOf(int repeats, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const Clock::time_point start = Clock::now();
        f();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// The median of some timings (the upper one of an even count).
inline double Median(std::vector<double> seconds)
{
    if (seconds.empty())
        return 0.0;
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// An order given on the command line; anything but a positive number ends
// the program with a message (an order of 0 would time nothing, and LAPACK
// refuses it).
inline int OrderOf(const char* text)
{
    int n = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, n);
    if (error != std::errc() || last != end || n < 1) {
        std::fprintf(stderr, "not an order: %s (a positive number)\n", text);
        std::exit(2);
    }
    return n;
}

// The orders among the arguments from `first` on, or `defaults` without any.
inline std::vector<int> Orders(int argc, char** argv, std::vector<int> defaults, int first = 1)
{
    std::vector<int> orders;
    for (int i = first; i < argc; ++i)
        orders.push_back(OrderOf(argv[i]));
    return orders.empty() ? defaults : orders;
}

} // namespace bench

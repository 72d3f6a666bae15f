// What the benchmarks' mains share: a clock, seconds since a moment, and the
// orders given on the command line.
#pragma once

#include <chrono>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The orders among the arguments from `first` on, or `defaults` without any.
inline std::vector<int> Orders(int argc, char** argv, std::vector<int> defaults, int first = 1)
{
    std::vector<int> orders;
    for (int i = first; i < argc; ++i)
        orders.push_back(std::atoi(argv[i]));
    return orders.empty() ? defaults : orders;
}

} // namespace bench

// The signals a process has handlers for, as /proc/PID/status lists them.
#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>

inline unsigned long long CaughtSignals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

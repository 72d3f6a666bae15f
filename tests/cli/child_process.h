// Running tarvex-solve (or any program) as a child process: its arguments,
// extra environment, limits, how it ended, what it printed and its peak
// memory.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    bool exited = false;
    int exitCode = -1; // when exited
    int signal = 0;    // the signal that ended it, or 0
    long peakRssKb = 0;
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts program with arguments (after the program name) in the current
// folder, with "NAME=value" entries added to the environment; inChild runs
// in the child just before the program (to set a limit, say). Standard output
// and error go to files out.txt and err.txt, read back once it has ended.
inline pid_t StartChild(const std::vector<std::string>& command, const std::vector<std::string>& environment = {},
                        const std::function<void()>& inChild = {})
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    for (const std::string& entry : environment)
        ::putenv(const_cast<char*>(entry.c_str()));
    if (inChild)
        inChild();
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

inline ChildResult WaitForChild(pid_t child)
{
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ChildResult result;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakRssKb = usage.ru_maxrss;
    result.out = ReadWholeFile("out.txt");
    result.err = ReadWholeFile("err.txt");
    ::unlink("out.txt");
    ::unlink("err.txt");
    return result;
}

// Waits for the child to end, killing it once it has run for `limit`;
// stuck tells whether it had to be killed. (A test whose child may hang
// waits this way, so that the test ends all the same.)
template <typename Duration>
ChildResult WaitOrKill(pid_t child, Duration limit, bool& stuck)
{
    const auto start = std::chrono::steady_clock::now();
    siginfo_t info{};
    stuck = false;
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
        if (std::chrono::steady_clock::now() - start > limit) {
            stuck = true;
            ::kill(child, SIGKILL);
            break;
        }
        ::usleep(5000);
    }
    return WaitForChild(child);
}

inline ChildResult RunChild(const std::vector<std::string>& command, const std::vector<std::string>& environment = {},
                            const std::function<void()>& inChild = {})
{
    return WaitForChild(StartChild(command, environment, inChild));
}

// A child that opens the named pipe for writing and writes head, then count
// bytes of filler (a 1 MiB block used over and over), then tail, then ends.
// Fed this way, an input of gigabytes needs no disk. The child ends early,
// quietly, when the reader closes its end.
inline pid_t FeedPipe(const std::string& fifo, const std::string& head, unsigned long long count, char filler,
                      const std::string& tail)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    std::signal(SIGPIPE, SIG_IGN);
    const int file = ::open(fifo.c_str(), O_WRONLY);
    if (file < 0)
        ::_exit(1);
    ::fcntl(file, F_SETPIPE_SZ, 1 << 20); // fewer switches between the two ends
    static char block[1 << 20];
    std::memset(block, filler, sizeof block);
    auto writeAll = [file](const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(file, p, n);
            if (w <= 0)
                ::_exit(2);
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    };
    writeAll(head.data(), head.size());
    for (unsigned long long left = count; left > 0;) {
        const std::size_t n = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
        writeAll(block, n);
        left -= n;
    }
    writeAll(tail.data(), tail.size());
    ::_exit(0);
}

// PipeWriter: another program's end of a named pipe, as a thread that ends
// by itself. It opens the pipe without waiting (a reader that never comes
// would hold it for ever): without a reader within ten seconds it gives up.
// A reader that goes away ends its writes (SIGPIPE is ignored for that).
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Opens the pipe for writing once `after` has passed and writes bytes, the
// first firstPiece of them on their own a little before the rest (all at
// once when firstPiece is 0), then closes it.
inline std::thread PipeWriter(std::string name, std::string bytes,
                              std::chrono::milliseconds after = std::chrono::milliseconds(0),
                              std::size_t firstPiece = 0)
{
    std::signal(SIGPIPE, SIG_IGN);
    return std::thread([=] {
        using Clock = std::chrono::steady_clock;
        std::this_thread::sleep_for(after);
        int file = -1;
        for (const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
             (file = ::open(name.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (file < 0)
            return;
        ::fcntl(file, F_SETFL, 0);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = at == 0 && firstPiece > 0 ? firstPiece : bytes.size() - at;
            const ssize_t written = ::write(file, bytes.data() + at, piece);
            if (written <= 0)
                break;
            at += static_cast<std::size_t>(written);
            if (at == firstPiece)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(file);
    });
}

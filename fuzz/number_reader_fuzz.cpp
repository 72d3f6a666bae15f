// NumberReader over arbitrary bytes, read to the end, against the plainly
// transcribed reading rules: every read gives the same result, value (to the
// bit), state, failure, line and count. So no read takes more than 28
// characters: the rules' reads never do (checked), and a reader that took
// more would set a different value or leave the next read somewhere else.
// Beyond that, properties of its own: no value read is a NaN or subnormal,
// and once a read has failed every read fails and leaves its target alone.
//
// Input: one byte of setup, then the file's bytes. A hash of the whole input
// picks how the reader gets them, so that every kind of input meets every
// path and the costly ones stay rare whatever the corpus holds: in 62 of 64
// the bytes in memory (no system call, and fast); in 1 of 64 a file in
// memory (memfd), which a read(2) returns whole; in 1 of 64 a named pipe,
// which gets the bytes in small pieces, each read(2) returning one piece (1
// to 64 bytes, sizes drawn from the setup byte), so that numbers and line
// ends fall across the refills of the reader's buffer anywhere in the first
// 256 bytes; opening the pipe waits for its writer.
#include "fuzz_support.h"
#include "literal_rules.h"
#include "run/number_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tarvex::NumberReader;

// Bytes sent in small pieces; the rest goes in one write.
constexpr std::size_t kPiecewiseBytes = 256;

// A named pipe that a thread of its own fills with the bytes, one piece at a
// time: the next piece goes in only once the reader has taken all of the
// last, so that each read(2) returns exactly one piece (pieces up to PIPE_BUF
// go in whole). The thread opens the pipe as the reader does: opening a named
// pipe waits for the other end. One thread serves every input.
class PiecewisePipe {
public:
    static PiecewisePipe& Instance()
    {
        static PiecewisePipe* pipe = new PiecewisePipe; // lives as long as the process
        return *pipe;
    }
    const char* Name() const { return m_name.c_str(); }

    // Starts sending the bytes, which must stay put until Finish returns.
    void Start(std::string_view bytes, std::uint8_t seed)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes = bytes;
        m_seed = seed;
        m_stop = false;
        m_busy = true;
        m_wake.notify_all();
    }
    // Stops sending (the reader may not take everything) and waits for the
    // thread to close its end.
    void Finish()
    {
        m_stop = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_busy; });
    }

private:
    PiecewisePipe() : m_name(fuzz::ScratchFolder() + "/pieces")
    {
        FUZZ_CHECK(::mkfifo(m_name.c_str(), 0600) == 0, "mkfifo: %s", std::strerror(errno));
        // A piece may go in just after the reader has closed its end.
        std::signal(SIGPIPE, SIG_IGN);
        std::thread([this] { Serve(); }).detach();
    }

    void Serve()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_busy; });
            }
            Send();
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
            m_wake.notify_all();
        }
    }

    void Send()
    {
        const int end = ::open(m_name.c_str(), O_WRONLY | O_CLOEXEC);
        FUZZ_CHECK(end >= 0, "open: %s", std::strerror(errno));
        std::uint32_t state = m_seed * 2654435761u + 1;
        for (std::size_t at = 0; at < m_bytes.size() && !m_stop;) {
            state = state * 1103515245u + 12345u;
            // Small pieces over the first bytes, where a refill falls across
            // everything the reader does; the rest (up to a pipe's worth) in
            // one, so that a pipe costs about as much as the other inputs.
            const std::size_t size = at < kPiecewiseBytes ? 1 + (state >> 16) % 64 : m_bytes.size() - at;
            const std::size_t piece = std::min<std::size_t>(size, m_bytes.size() - at);
            const ssize_t written = ::write(end, m_bytes.data() + at, piece);
            if (written < 0 && errno == EPIPE)
                break; // the reader has closed its end
            FUZZ_CHECK(written == static_cast<ssize_t>(piece), "write: %s", std::strerror(errno));
            at += piece;
            // Wait until the reader has drained the pipe, or stopped reading.
            for (int waiting = 1; waiting != 0 && !m_stop;) {
                FUZZ_CHECK(::ioctl(end, FIONREAD, &waiting) == 0, "FIONREAD: %s", std::strerror(errno));
                if (waiting != 0)
                    std::this_thread::yield();
            }
        }
        ::close(end);
    }

    const std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    std::string_view m_bytes;
    std::uint8_t m_seed = 0;
};

enum class Path { Memory, MemoryFile, Pipe };

// The path an input takes, by a hash of all its bytes.
Path PathFor(const std::uint8_t* data, std::size_t size)
{
    switch (fuzz::InputHash(data, size) % 64) {
    case 0:
        return Path::Pipe;
    case 1:
        return Path::MemoryFile;
    default:
        return Path::Memory;
    }
}

// Reads past the last number that are still checked.
constexpr int kReadsPastTheEnd = 3;

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

NumberReader::State Expected(literal::Reader::State state)
{
    switch (state) {
    case literal::Reader::State::Good:
        return NumberReader::State::Good;
    case literal::Reader::State::AtEnd:
        return NumberReader::State::AtEnd;
    case literal::Reader::State::Failed:
        break;
    }
    return NumberReader::State::Failed;
}

NumberReader::Failure Expected(literal::Reader::Failure failure)
{
    switch (failure) {
    case literal::Reader::Failure::None:
        return NumberReader::Failure::None;
    case literal::Reader::Failure::EndOfContent:
        return NumberReader::Failure::EndOfContent;
    case literal::Reader::Failure::NotANumber:
        return NumberReader::Failure::NotANumber;
    case literal::Reader::Failure::TooLong:
        break;
    }
    return NumberReader::Failure::TooLong;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The file's bytes where they lie, ending where libFuzzer's copy of the
    // input ends: a read past them is caught (and no copy is made).
    const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Path path = PathFor(data, size);
    const bool inMemory = path == Path::Memory;
    const bool piecewise = path == Path::Pipe;
    std::optional<fuzz::MemoryFile> file;
    if (piecewise)
        PiecewisePipe::Instance().Start(content, data[0]);
    else if (!inMemory)
        file.emplace(content);
    struct Finish {
        bool piecewise;
        ~Finish()
        {
            if (piecewise)
                PiecewisePipe::Instance().Finish();
        }
    } finish{piecewise};

    std::optional<NumberReader> opened;
    if (inMemory)
        opened.emplace(content.data(), content.size());
    else
        opened.emplace(piecewise ? PiecewisePipe::Instance().Name() : file->Name());
    NumberReader& reader = *opened;
    literal::Reader model(content);
    FUZZ_CHECK(reader.GetState() == NumberReader::State::Good, "a readable file opens good");
    double target = 42.0, expected = 42.0;
    bool failed = false;
    for (int past = 0; past < kReadsPastTheEnd;) {
        const double before = target;
        const bool ok = reader.Read(target);
        const bool expectedOk = model.Read(expected);
        const std::uint64_t read = model.NumbersRead();
        FUZZ_CHECK(model.Taken() <= literal::kReadWindow, "read %llu took %zu characters",
                   static_cast<unsigned long long>(read), model.Taken());
        FUZZ_CHECK(ok == expectedOk, "read %llu gives %d, the rules %d in \"%s\"", static_cast<unsigned long long>(read),
                   ok, expectedOk, fuzz::Printable(content).c_str());
        FUZZ_CHECK(Same(target, expected), "read %llu gives %.17g, the rules %.17g in \"%s\"",
                   static_cast<unsigned long long>(read), target, expected, fuzz::Printable(content).c_str());
        FUZZ_CHECK(reader.GetState() == Expected(model.GetState()), "state after read %llu in \"%s\"",
                   static_cast<unsigned long long>(read), fuzz::Printable(content).c_str());
        FUZZ_CHECK(!std::isnan(target) && std::fpclassify(target) != FP_SUBNORMAL, "value %.17g read", target);
        FUZZ_CHECK(!failed || (!ok && Same(target, before)), "a read after a failure changed its target");
        if (!ok) {
            failed = true;
            ++past;
        }
    }
    FUZZ_CHECK(reader.GetFailure() == Expected(model.GetFailure()), "failure %d, the rules %d in \"%s\"",
               static_cast<int>(reader.GetFailure()), static_cast<int>(model.GetFailure()),
               fuzz::Printable(content).c_str());
    FUZZ_CHECK(reader.FailureLine() == model.FailureLine(), "failure on line %llu, the rules %llu in \"%s\"",
               static_cast<unsigned long long>(reader.FailureLine()),
               static_cast<unsigned long long>(model.FailureLine()), fuzz::Printable(content).c_str());
    FUZZ_CHECK(reader.NumbersRead() == model.NumbersRead(), "%llu numbers read, the rules %llu",
               static_cast<unsigned long long>(reader.NumbersRead()),
               static_cast<unsigned long long>(model.NumbersRead()));
    // The quoted piece of text goes into a message: short and printable.
    const std::string& quoted = reader.FailureText();
    FUZZ_CHECK(quoted.size() <= 4 * 20 + 3, "quote of %zu characters", quoted.size());
    for (const char c : quoted)
        FUZZ_CHECK(c >= 0x20 && c < 0x7F, "quote \"%s\" holds an unprintable byte", fuzz::Printable(quoted).c_str());
    return 0;
}

// The reader and the writer while a signal whose handler has no SA_RESTART
// arrives every fraction of a millisecond: each blocking call (opening a
// named pipe before its other end comes, a read waiting for bytes, a write
// waiting for room) fails with EINTR again and again, and everything must
// still arrive whole and in order.
#include "run/number_reader.h"
#include "run/number_writer.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_signals{0};

extern "C" void CountSignal(int) { ++g_signals; }

// Sends SIGUSR1 to the thread that made it, every 100 microseconds, while it
// lives. The handler is installed without SA_RESTART.
class Interrupter {
public:
    Interrupter() : m_target(::pthread_self())
    {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &m_previous);
        m_thread = std::thread([this] {
            while (!m_stop) {
                ::pthread_kill(m_target, SIGUSR1);
                std::this_thread::sleep_for(100us);
            }
        });
    }
    ~Interrupter()
    {
        m_stop = true;
        m_thread.join();
        ::sigaction(SIGUSR1, &m_previous, nullptr);
    }
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

private:
    pthread_t m_target;
    struct sigaction m_previous {};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Lets the thread at the other end of a named pipe go on (its open(2)
// returns, its read(2) ends) when the side under test failed to open it.
void ReleaseOtherEnd(const char* name)
{
    const int both = ::open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::this_thread::sleep_for(100ms);
    ::close(both);
}

std::string Numbers(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

TEST(InterruptedCalls, ReaderOpensAndReadsAPipe)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("in.dat", 0600), 0);
    const std::string text = Numbers(2000);
    std::thread writer([&] {
        std::this_thread::sleep_for(30ms); // the reader waits in open(2)
        const int end = ::open("in.dat", O_WRONLY | O_CLOEXEC);
        for (std::size_t at = 0; at < text.size(); at += 1000) {
            std::this_thread::sleep_for(2ms); // the reader waits in read(2)
            (void)!::write(end, text.data() + at, std::min<std::size_t>(1000, text.size() - at));
        }
        ::close(end);
    });
    const int before = g_signals;
    {
        Interrupter interrupter;
        tarvex::NumberReader reader("in.dat");
        if (reader.GetState() != tarvex::NumberReader::State::Good) {
            ReleaseOtherEnd("in.dat");
            writer.join();
            FAIL() << "open: " << reader.ErrorNumber();
        }
        double first = -1;
        ASSERT_TRUE(reader.Read(first));
        EXPECT_EQ(first, 0);
        std::vector<double> rest(1999);
        EXPECT_EQ(reader.ReadMany(rest.data(), rest.size()), rest.size());
        for (int i = 1; i < 2000; ++i)
            ASSERT_EQ(rest[static_cast<std::size_t>(i) - 1], i);
        double none = -1;
        EXPECT_FALSE(reader.Read(none));
        EXPECT_EQ(reader.GetFailure(), tarvex::NumberReader::Failure::EndOfContent);
    }
    writer.join();
    EXPECT_GT(g_signals - before, 5);
}

TEST(InterruptedCalls, WriterOpensAndWritesAPipe)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("out.dat", 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(30ms); // the writer waits in open(2)
        const int end = ::open("out.dat", O_RDONLY | O_CLOEXEC);
        char buffer[8192];
        for (ssize_t got; (got = ::read(end, buffer, sizeof buffer)) != 0;) {
            if (got > 0)
                received.append(buffer, static_cast<std::size_t>(got));
            std::this_thread::sleep_for(200us); // the writer waits in write(2)
        }
        ::close(end);
    });
    std::string expected;
    const int before = g_signals;
    {
        Interrupter interrupter;
        tarvex::NumberWriter writer("out.dat");
        writer.SetPrecision(16);
        // Far more than a pipe holds.
        for (int i = 0; i < 40000; ++i) {
            writer.Write(i + 0.5);
            writer.WriteText("\n");
            expected += std::to_string(i) + ".5\r\n";
        }
        writer.Close();
        EXPECT_FALSE(writer.IsFailed()) << writer.ErrorNumber();
        if (writer.IsFailed())
            ReleaseOtherEnd("out.dat");
    }
    reader.join();
    EXPECT_EQ(received, expected);
    EXPECT_GT(g_signals - before, 5);
}

} // namespace

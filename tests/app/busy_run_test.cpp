// The dialog during a run that takes seconds: its matrix file is a named pipe
// fed slowly from another thread. The window keeps handling events, shows
// the wait cursor and the progress in its caption, and drops the clicks and
// keys that come meanwhile.
#include "dialog_fields.h"
#include "message_box_recorder.h"
#include "modal_script.h"
#include "temp_folder.h"

#include "app/equation_dlg.h"
#include "app/resource.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr int kOrder = 3000; // two bands of rows: the reading reports 46% between them

// Writes the identity matrix of kOrder into the named pipe, a tenth at a
// time with a pause after each, about 1.5 s in all. It waits at most ten
// seconds for a reader and always closes its end, so a run that reads the
// pipe ends, whatever it does with it.
class SlowFeeder {
public:
    explicit SlowFeeder(const std::string& pipe) : m_thread([this, pipe] { Feed(pipe); }) {}
    ~SlowFeeder() { Finish(); }
    SlowFeeder(const SlowFeeder&) = delete;
    SlowFeeder& operator=(const SlowFeeder&) = delete;

    // Waits for the feeder to end; whether it wrote the whole matrix.
    bool Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_fed;
    }

private:
    void Feed(const std::string& pipe)
    {
        int fd = -1;
        for (int i = 0; i < 1000 && fd < 0; ++i) {
            fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); // ENXIO until the run opens it
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string row(2 * kOrder, ' ');
        bool ok = true;
        for (int i = 0; i < kOrder && ok; ++i) {
            for (int j = 0; j < kOrder; ++j)
                row[2 * j] = i == j ? '1' : '0';
            row.back() = '\n';
            for (std::size_t at = 0; at < row.size() && ok;) {
                const ssize_t written = ::write(fd, row.data() + at, row.size() - at);
                ok = written > 0 || (written < 0 && errno == EINTR);
                at += written > 0 ? static_cast<std::size_t>(written) : 0;
            }
            if ((i + 1) % (kOrder / 10) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ::close(fd);
        m_fed = ok;
    }

    std::atomic<bool> m_fed{false};
    std::thread m_thread;
};

// Counts the paint events a window gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Sample {
    std::string title;
    bool waitCursor;
};

} // namespace

TEST(BusyRun, TheWindowLivesShowsProgressAndDropsTheUsersInput)
{
    // A reader that ends early must not end the test with SIGPIPE.
    const auto previousPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    TempFolder folder;
    ASSERT_EQ(::mkfifo("m.dat", 0600), 0);
    TempFolder::Write("s.dat", [] {
        std::string ones;
        for (int i = 0; i < kOrder; ++i)
            ones += "1\n";
        return ones;
    }());
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    std::vector<Sample> samples;
    int paintsDuringTheRun = 0;
    bool inputSent = false;
    bool aboutOpened = false;
    bool dialogHidden = false;
    std::string titleAfter;
    bool waitCursorAfter = true;
    RunModal(dialog, [&] {
        QDialog* window = dialog.GetSafeHwnd();
        SetField(dialog, IDC_DIMENSION, std::to_string(kOrder));
        PaintCounter counter;
        window->installEventFilter(&counter);
        SlowFeeder feeder("m.dat");

        // Runs inside the run's wait for it: what the dialog shows, and the
        // user's clicks and keys once the progress has a percentage.
        static const QRegularExpression withPercent(QStringLiteral("^Tarvex - reading \\d{1,3}%$"));
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            samples.push_back({window->windowTitle().toStdString(), cursor && cursor->shape() == Qt::WaitCursor});
            window->update();
            if (inputSent || !withPercent.match(window->windowTitle()).hasMatch())
                return;
            inputSent = true;
            Click(dialog, IDC_RUN);
            Click(dialog, IDC_ABOUT);
            QTest::keyClick(window, Qt::Key_Space);
            QTest::keyClick(window, Qt::Key_Return);
            QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
            QTest::keyClick(window, Qt::Key_Escape);
            window->close(); // as the window manager's Close
            // Buttons pressed by the program, not the user.
            qobject_cast<QPushButton*>(dialog.GetDlgItem(IDC_RUN))->click();
            qobject_cast<QPushButton*>(dialog.GetDlgItem(IDC_ABOUT))->click();
            dialogHidden = dialogHidden || !window->isVisible();
        });
        // A box that opened would hold everything in its own loop until
        // closed: this closes it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
                aboutOpened = true;
                modal->close();
            }
        });
        closer.start(100);
        sampler.start(20);
        Click(dialog, IDC_RUN);
        sampler.stop();
        paintsDuringTheRun = counter.paints;
        window->removeEventFilter(&counter);
        titleAfter = window->windowTitle().toStdString();
        waitCursorAfter = QApplication::overrideCursor() != nullptr;
        dialogHidden = dialogHidden || !window->isVisible();
        EXPECT_TRUE(feeder.Finish());
        // A click kept for later would start a run now: on a file far too
        // short, which would be told in a box.
        ::unlink("m.dat");
        TempFolder::Write("m.dat", "1");
        QTest::qWait(300);
    });
    std::signal(SIGPIPE, previousPipeHandler);

    ASSERT_TRUE(inputSent) << "no caption with a percentage was seen; the last: "
                           << (samples.empty() ? std::string("none") : samples.back().title);
    EXPECT_GT(samples.size(), 20u); // the timer ran all through the run, every 20 ms
    EXPECT_GT(paintsDuringTheRun, 0);
    for (const Sample& sample : samples) {
        EXPECT_TRUE(sample.waitCursor) << sample.title;
        EXPECT_EQ(sample.title.rfind("Tarvex - ", 0), 0u) << sample.title;
    }
    EXPECT_EQ(titleAfter, "Tarvex");
    EXPECT_FALSE(waitCursorAfter);
    EXPECT_FALSE(aboutOpened);
    EXPECT_FALSE(dialogHidden);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front();
    EXPECT_EQ(dialog.m_discrepancy, 0.0f);
    // The one run's solution: kOrder ones.
    std::string ones;
    for (int i = 0; i < kOrder; ++i)
        ones += "1\r\n";
    EXPECT_EQ(TempFolder::Read("solution.dat"), ones);
}

TEST(BusyRun, TheCaptionSaysWhileANamedPipeWaitsForAWriter)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("m.dat", 0600), 0);
    TempFolder::Write("s.dat", "1 2 3");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    std::vector<std::string> titles;
    RunModal(dialog, [&] {
        QDialog* window = dialog.GetSafeHwnd();
        // The writer comes after 2.2 s; the wait is told after one.
        std::thread writer([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2200));
            int fd = -1;
            for (int i = 0; i < 1000 && fd < 0; ++i) {
                fd = ::open("m.dat", O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (fd < 0)
                return;
            const std::string identity = "1 0 0 0 1 0 0 0 1\n";
            static_cast<void>(::write(fd, identity.data(), identity.size()));
            ::close(fd);
        });
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (titles.empty() || titles.back() != window->windowTitle().toStdString())
                titles.push_back(window->windowTitle().toStdString());
        });
        sampler.start(20);
        Click(dialog, IDC_RUN);
        sampler.stop();
        writer.join();
        titles.push_back(window->windowTitle().toStdString());
    });
    const std::string waiting =
        TempFolder::Here("Tarvex - waiting for a writer on the named pipe \"m.dat\"{here} (the matrix file)");
    EXPECT_NE(std::find(titles.begin(), titles.end(), waiting), titles.end()) << titles.front();
    EXPECT_EQ(titles.back(), "Tarvex");
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front();
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n3\r\n");
}

// Both files named pipes, their producer filling the column file before it
// opens the matrix file: the dialog opens both before it reads either.
TEST(BusyRun, BothFilesNamedPipesFilledColumnFirst)
{
    const auto previousPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    TempFolder folder;
    ASSERT_EQ(::mkfifo("m.dat", 0600), 0);
    ASSERT_EQ(::mkfifo("s.dat", 0600), 0);
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    bool columnFirst = false;
    RunModal(dialog, [&] {
        SetField(dialog, IDC_DIMENSION, "3");
        // Each pipe waited for at most ten seconds and always closed, and the
        // column file fed again at the end where the run did not open it
        // while the matrix file was still unopened, so a run that waits for
        // the matrix file first fails here instead of hanging.
        std::thread producer([&columnFirst] {
            const auto feed = [](const char* pipe, const std::string& text) -> bool {
                int fd = -1;
                for (int i = 0; i < 1000 && fd < 0; ++i) {
                    fd = ::open(pipe, O_WRONLY | O_NONBLOCK); // ENXIO until the run opens it
                    if (fd < 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (fd < 0)
                    return false;
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                static_cast<void>(::write(fd, text.data(), text.size()));
                ::close(fd);
                return true;
            };
            columnFirst = feed("s.dat", "1 2 3\n");
            feed("m.dat", "1 0 0\n0 1 0\n0 0 1\n");
            if (!columnFirst)
                feed("s.dat", "1 2 3\n");
        });
        Click(dialog, IDC_RUN);
        producer.join();
    });
    std::signal(SIGPIPE, previousPipeHandler);
    EXPECT_TRUE(columnFirst);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front();
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n3\r\n");
}

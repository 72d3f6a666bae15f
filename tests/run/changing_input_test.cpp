// Input files that change while they are read: rewritten in place, cut
// short or grown. The numbers read may then mix old and new content, so the
// run fails and says so, and a file cut short is called so rather than
// given a read error it did not have. The changes are made at a chosen
// point of the read (between bulk reads, or from the run's observer once the
// matrix is read), so each case is repeatable.
#include "run/number_reader.h"
#include "run/run_computation.h"

#include "temp_folder.h"

#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tarvex::NumberReader;

namespace {

// Writes the file and dates it a day back, so that any later write gives it
// a modification time of its own however coarse the file system's clock.
void WriteOld(const std::string& name, const std::string& bytes)
{
    TempFolder::Write(name, bytes);
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 86400;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

// Bytes over the file's own from offset on, its size kept.
void Overwrite(const std::string& name, std::size_t offset, const std::string& bytes)
{
    const int file = ::open(name.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(file);
}

std::string Numbers(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i % 1000) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

TEST(ChangingInput, AReaderFindsItsFileCutShortOrRewritten)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        std::uint64_t sizeAfter;
    };
    const std::string text = Numbers(40000);
    const Case cases[] = {
        {"CutBehindTheReader", [](const std::string& n) { ASSERT_EQ(::truncate(n.c_str(), 30000), 0); }, 30000},
        {"CutAheadOfTheReader", [](const std::string& n) { ASSERT_EQ(::truncate(n.c_str(), 100000), 0); }, 100000},
        {"CutToNothing", [](const std::string& n) { ASSERT_EQ(::truncate(n.c_str(), 0), 0); }, 0},
        {"RewrittenInPlace", [](const std::string& n) { Overwrite(n, 100000, "7 7 7 7 "); }, text.size()},
        {"Grown", [&](const std::string& n) { Overwrite(n, text.size(), "1 2 3"); }, text.size() + 5},
    };
    // One thread and several: the bulk read goes side by side on a file of
    // this size, and one number at a time after a failure.
    for (const int threads : {1, 4}) {
        tarvex::SetMaxThreads(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
            TempFolder folder;
            WriteOld("in.dat", text);
            NumberReader reader("in.dat");
            NumberReader::BulkOptions options;
            options.blockSize = 4096;
            options.minPiece = 512;
            std::vector<double> values(40000);
            ASSERT_EQ(reader.ReadMany(values.data(), 10000, options), 10000u);
            EXPECT_TRUE(reader.CheckUnchanged());
            c.change("in.dat");
            // The rest, or the check after the last number.
            if (reader.ReadMany(values.data() + 10000, 30000, options) == 30000u) {
                EXPECT_FALSE(reader.CheckUnchanged());
            }
            EXPECT_EQ(reader.GetFailure(), NumberReader::Failure::Changed);
            EXPECT_EQ(reader.SizeWhenOpened(), text.size());
            EXPECT_EQ(reader.SizeWhenChanged(), c.sizeAfter);
        }
    }
    tarvex::SetMaxThreads(0);
}

// Changes an input file once the run has read the matrix, before it checks.
class ChangeAfterReading : public tarvex::RunObserver {
public:
    explicit ChangeAfterReading(std::function<void()> change) : m_change(std::move(change)) {}
    void OnProgress(tarvex::RunStage stage, double fraction) override
    {
        if (stage == tarvex::RunStage::Reading && fraction == 1.0 && m_change) {
            m_change();
            m_change = nullptr;
        }
    }

private:
    std::function<void()> m_change;
};

TEST(ChangingInput, TheRunFailsAndKeepsThePreviousSolution)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string message; // {here}: the folder of a relative name
    };
    const Case cases[] = {
        {"MatrixRewrittenInPlace", [] { Overwrite("m.dat", 0, "4"); },
         "The numbers read cannot be used: the matrix file changed while it was read (\"m.dat\"{here} was "
         "modified after it was opened). Run again once nothing writes to it."},
        {"MatrixCutShort", [] { ASSERT_EQ(::truncate("m.dat", 3), 0); },
         "The numbers read cannot be used: the matrix file changed while it was read (\"m.dat\"{here} got "
         "shorter, from 7 to 3 bytes, after it was opened). Run again once nothing writes to it."},
        {"MatrixGrown", [] { Overwrite("m.dat", 7, " 5"); },
         "The numbers read cannot be used: the matrix file changed while it was read (\"m.dat\"{here} grew "
         "from 7 to 9 bytes after it was opened). Run again once nothing writes to it."},
        {"ColumnRewrittenInPlace", [] { Overwrite("s.dat", 0, "6"); },
         "The numbers read cannot be used: the column file changed while it was read (\"s.dat\"{here} was "
         "modified after it was opened). Run again once nothing writes to it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteOld("m.dat", "2 0 0 2");
        WriteOld("s.dat", "2 4");
        TempFolder::Write("solution.dat", "previous");
        ChangeAfterReading observer(c.change);
        try {
            tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 2, &observer);
            ADD_FAILURE() << "no error";
        } catch (const tarvex::DataFileError& error) {
            EXPECT_EQ(error.what(), TempFolder::Here(c.message));
        }
        EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
    }
}

// Without -n the column file is read to its end first; the check follows
// the matrix's last number all the same.
TEST(ChangingInput, OrderFromTheColumnFileChecksBothFiles)
{
    TempFolder folder;
    WriteOld("m.dat", "2 0 0 2");
    WriteOld("s.dat", "2 4");
    ChangeAfterReading observer([] { Overwrite("s.dat", 2, "5"); });
    tarvex::RunRequest request =
        tarvex::RunRequest::OfFiles("m.dat", "s.dat", "solution.dat", tarvex::RunOrder::FromColumnFile());
    request.options.observer = &observer;
    try {
        tarvex::Run(request);
        ADD_FAILURE() << "no error";
    } catch (const tarvex::DataFileError& error) {
        EXPECT_NE(std::string(error.what()).find("the column file changed while it was read"), std::string::npos)
            << error.what();
    }
}

} // namespace

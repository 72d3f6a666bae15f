// ReadInParallel against the file's bytes: parts of several sizes and thread
// counts, reads that end inside a part at the end of the file, and the file
// position left for the reads that follow.
#include "run/parallel_read.h"

#include "temp_folder.h"

#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

TEST(ParallelRead, ReadsLikeOneReadAndMovesThePosition)
{
    std::mt19937_64 random(8);
    std::string content(5 * tarvex::kParallelReadPart + 123, '\0');
    for (char& c : content)
        c = static_cast<char>(random());
    TempFolder folder;
    TempFolder::Write("in.dat", content);

    struct Row {
        std::size_t skip;    // bytes read before, by read(2)
        std::size_t request; // bytes asked of ReadInParallel
    };
    const Row rows[] = {
        {0, 2 * tarvex::kParallelReadPart},
        {777, 3 * tarvex::kParallelReadPart + 1},
        {0, 8 * tarvex::kParallelReadPart},   // past the end: ends inside a part
        {4 * tarvex::kParallelReadPart, 4 * tarvex::kParallelReadPart},
        {content.size(), 2 * tarvex::kParallelReadPart}, // at the end: nothing
    };
    for (const int threads : {1, 3, 7}) {
        const int saved = tarvex::MaxThreads();
        tarvex::SetMaxThreads(threads);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(threads) + " threads, skip " + std::to_string(row.skip) + ", request " +
                         std::to_string(row.request));
            const int file = ::open("in.dat", O_RDONLY);
            ASSERT_GE(file, 0);
            std::vector<char> skipped(row.skip + 1);
            ASSERT_EQ(::read(file, skipped.data(), row.skip), static_cast<ssize_t>(row.skip));
            std::vector<char> got(row.request, 'u');
            const long expected = static_cast<long>(std::min(row.request, content.size() - row.skip));
            ASSERT_EQ(tarvex::ReadInParallel(file, got.data(), row.request), expected);
            EXPECT_EQ(std::string(got.data(), static_cast<std::size_t>(expected)), content.substr(row.skip, expected));
            // The next read(2) goes on right after.
            char next = 0;
            const ssize_t more = ::read(file, &next, 1);
            if (row.skip + static_cast<std::size_t>(expected) < content.size()) {
                ASSERT_EQ(more, 1);
                EXPECT_EQ(next, content[row.skip + static_cast<std::size_t>(expected)]);
            } else {
                EXPECT_EQ(more, 0);
            }
            ::close(file);
        }
        tarvex::SetMaxThreads(saved);
    }
}

TEST(ParallelRead, ReportsAnUnreadableFile)
{
    // A descriptor open for writing only cannot be read: -1 with its errno.
    TempFolder folder;
    TempFolder::Write("out.dat", std::string(3 * tarvex::kParallelReadPart, 'x'));
    const int file = ::open("out.dat", O_WRONLY);
    ASSERT_GE(file, 0);
    std::vector<char> got(3 * tarvex::kParallelReadPart);
    errno = 0;
    EXPECT_EQ(tarvex::ReadInParallel(file, got.data(), got.size()), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(::lseek(file, 0, SEEK_CUR), 0);
    ::close(file);
}

TEST(ParallelRead, FindsTheFirstByteLikeMemchr)
{
    const std::size_t size = 4 * tarvex::kParallelReadPart + 5;
    std::string bytes(size, 'a');
    const int saved = tarvex::MaxThreads();
    tarvex::SetMaxThreads(4);
    // Nowhere; in the first and the last byte; at a part's edge, with a later
    // one in another part.
    EXPECT_EQ(tarvex::FindInParallel(bytes.data(), size, 'z'), nullptr);
    for (const std::size_t at : {std::size_t{0}, size - 1, tarvex::kParallelReadPart + 1, 3 * tarvex::kParallelReadPart}) {
        std::string marked = bytes;
        marked[at] = 'z';
        if (at + 2 * tarvex::kParallelReadPart < size)
            marked[at + 2 * tarvex::kParallelReadPart] = 'z';
        EXPECT_EQ(tarvex::FindInParallel(marked.data(), size, 'z'), marked.data() + at) << at;
    }
    tarvex::SetMaxThreads(saved);
}

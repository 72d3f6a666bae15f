#include "mpi/matrix_file_blocks.h"

#include "run/number_pieces.h"
#include "run/number_scan.h"
#include "run/parallel_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvex {

namespace {

using Offset = std::int64_t;

// Bytes of the scan read at a time.
constexpr std::size_t kScanChunk = std::size_t{1} << 20;

class FileDescriptor {
public:
    explicit FileDescriptor(const std::string& name) : m_fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Calls f(offset) for each word start in [first, last) of the file, in
// order; false when a byte cannot be read or the content-end byte is met
// (which ends the readable content: the run's reader decides then).
template <typename F>
bool ForEachWordStart(int fd, Offset first, Offset last, F f)
{
    std::vector<char> buffer(kScanChunk + 1);
    int error = 0;
    bool previousSpace = true;
    if (first > 0) {
        char before = 0;
        if (ReadAt(fd, &before, 1, static_cast<std::uint64_t>(first - 1), error) != 1)
            return false;
        previousSpace = IsWhitespace(before);
    }
    for (Offset at = first; at < last;) {
        const std::size_t want = static_cast<std::size_t>(std::min<Offset>(kScanChunk, last - at));
        if (ReadAt(fd, buffer.data(), want, static_cast<std::uint64_t>(at), error) != want)
            return false;
        if (std::memchr(buffer.data(), kContentEndByte, want) != nullptr)
            return false;
        for (std::size_t i = 0; i < want; ++i) {
            const bool space = IsWhitespace(buffer[i]);
            if (!space && previousSpace)
                f(at + static_cast<Offset>(i));
            previousSpace = space;
        }
        at += static_cast<Offset>(want);
    }
    return true;
}

// The segments of A: row r's column block cb is segment r * blocksPerRow + cb;
// segment `count` stands for what follows A.
struct Segments {
    Offset n;
    Offset nb;
    Offset blocksPerRow;
    Offset count;

    // The segment word e starts, or -1 when it starts none.
    Offset StartedBy(Offset e) const
    {
        if (e == n * n)
            return count;
        const Offset c = e % n;
        return c % nb == 0 ? (e / n) * blocksPerRow + c / nb : -1;
    }
};

bool AllTrue(bool mine, MPI_Comm comm)
{
    int value = mine ? 1 : 0;
    int all = 0;
    MPI_Allreduce(&value, &all, 1, MPI_INT, MPI_MIN, comm);
    return all != 0;
}

// Local row r's segments, each read with pread(2) and converted as the
// run's reader converts, into row (its local columns of A): false unless
// each holds exactly its numbers and nothing else but whitespace.
bool ReadSegmentsOfRow(int fd, Offset size, const std::vector<Offset>& starts, const std::vector<Offset>& ends,
                       Offset localBlocks, int gridColumns, int myColumn, Offset nb, Offset n, Offset r, double* row)
{
    std::vector<char> text;
    for (Offset b = 0; b < localBlocks; ++b) {
        const std::size_t index = static_cast<std::size_t>(r * localBlocks + b);
        const Offset start = starts[index];
        const Offset end = ends[index];
        const Offset column = (b * gridColumns + myColumn) * nb;
        const Offset width = std::min(nb, n - column);
        if (start < 0 || end < start)
            return false;
        // The scan of a number may look past the segment's end.
        const Offset span = std::min(size, end + static_cast<Offset>(kNumberScanWindow)) - start;
        text.resize(static_cast<std::size_t>(span));
        int error = 0;
        if (ReadAt(fd, text.data(), text.size(), static_cast<std::uint64_t>(start), error) != text.size())
            return false;
        const char* segmentEnd = text.data() + (end - start);
        const PieceRead piece = ReadPiece(text.data(), segmentEnd, text.data() + text.size(), row + b * nb,
                                          static_cast<std::uint64_t>(width));
        std::uint64_t lineFeeds = 0;
        if (piece.failed || piece.numbers != static_cast<std::uint64_t>(width) ||
            SkipWhitespace(piece.stop, segmentEnd, lineFeeds) != segmentEnd)
            return false;
    }
    return true;
}

} // namespace

MatrixFileBlocks ReadMatrixFileBlocks(const ProcessGrid& grid, const std::string& fileName, bool exactCount,
                                      bool checkUnusedNumbers, DistributedSystem& system)
{
    MatrixFileBlocks result;
    const Offset n = system.order();
    const Offset nb = system.blockSize();
    const Segments segments{n, nb, (n + nb - 1) / nb, n * ((n + nb - 1) / nb)};
    const int p = grid.size();
    const int me = grid.rank();

    FileDescriptor file(fileName);
    struct stat info {};
    bool good = file.get() >= 0 && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
    result.fileName = fileName;
    if (good)
        result.stamp = {static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    Offset size = good ? static_cast<Offset>(info.st_size) : 0;
    Offset sizes[2] = {size, -size};
    Offset extremes[2] = {0, 0};
    MPI_Allreduce(sizes, extremes, 2, MPI_INT64_T, MPI_MAX, grid.world());
    good = good && extremes[0] == -extremes[1];
    if (!AllTrue(good, grid.world()))
        return result;

    // My share of the bytes, and the words that start in it.
    const Offset first = size * me / p;
    const Offset last = size * (me + 1) / p;
    Offset words = 0;
    good = ForEachWordStart(file.get(), first, last, [&](Offset) { ++words; });
    Offset before = 0;
    MPI_Exscan(&words, &before, 1, MPI_INT64_T, MPI_SUM, grid.world());
    if (me == 0)
        before = 0;
    Offset total = 0;
    MPI_Allreduce(&words, &total, 1, MPI_INT64_T, MPI_SUM, grid.world());
    good = good && (exactCount ? total == n * n : total >= n * n);
    if (!AllTrue(good, grid.world()))
        return result;

    // Each segment boundary to the holder of the segment it starts and of
    // the one it ends; what follows A also to rank 0, which looks for one
    // more number there.
    const auto holder = [&](Offset s) {
        const Offset r = s / segments.blocksPerRow;
        const Offset cb = s % segments.blocksPerRow;
        return grid.RankOf(system.rows().Owner(r), static_cast<int>(cb % grid.columns()));
    };
    std::vector<std::vector<Offset>> outgoing(static_cast<std::size_t>(p));
    const auto send = [&](int to, Offset s, Offset at) {
        outgoing[static_cast<std::size_t>(to)].push_back(s);
        outgoing[static_cast<std::size_t>(to)].push_back(at);
    };
    const auto boundary = [&](Offset s, Offset at) {
        if (s < segments.count)
            send(holder(s), s, at);
        if (s > 0)
            send(holder(s - 1), s, at);
        if (s == segments.count)
            send(0, s, at);
    };
    Offset e = before;
    good = ForEachWordStart(file.get(), first, last, [&](Offset at) {
        const Offset s = segments.StartedBy(e++);
        if (s >= 0)
            boundary(s, at);
    });
    if (me == p - 1 && total == n * n)
        boundary(segments.count, size);

    std::vector<int> sendCounts(static_cast<std::size_t>(p));
    std::vector<int> sendOffsets(static_cast<std::size_t>(p));
    std::vector<Offset> sendBuffer;
    for (int q = 0; q < p; ++q) {
        sendOffsets[static_cast<std::size_t>(q)] = static_cast<int>(sendBuffer.size());
        sendCounts[static_cast<std::size_t>(q)] = static_cast<int>(outgoing[static_cast<std::size_t>(q)].size());
        sendBuffer.insert(sendBuffer.end(), outgoing[static_cast<std::size_t>(q)].begin(),
                          outgoing[static_cast<std::size_t>(q)].end());
        std::vector<Offset>().swap(outgoing[static_cast<std::size_t>(q)]);
    }
    std::vector<int> receiveCounts(static_cast<std::size_t>(p));
    MPI_Alltoall(sendCounts.data(), 1, MPI_INT, receiveCounts.data(), 1, MPI_INT, grid.world());
    std::vector<int> receiveOffsets(static_cast<std::size_t>(p));
    int received = 0;
    for (int q = 0; q < p; ++q) {
        receiveOffsets[static_cast<std::size_t>(q)] = received;
        received += receiveCounts[static_cast<std::size_t>(q)];
    }
    std::vector<Offset> receiveBuffer(static_cast<std::size_t>(received));
    MPI_Alltoallv(sendBuffer.data(), sendCounts.data(), sendOffsets.data(), MPI_INT64_T, receiveBuffer.data(),
                  receiveCounts.data(), receiveOffsets.data(), MPI_INT64_T, grid.world());
    std::vector<Offset>().swap(sendBuffer);

    // My segments: local row by local column block, each from its start to
    // the next one's.
    const BlockCyclic& rows = system.rows();
    const Offset localRows = rows.LocalCount();
    const Offset localBlocks = (system.localColumnsOfA() + nb - 1) / nb;
    std::vector<Offset> starts(static_cast<std::size_t>(localRows * localBlocks), -1);
    std::vector<Offset> ends(starts.size(), -1);
    Offset following = -1; // rank 0: where what follows A starts
    const auto localSegment = [&](Offset s) {
        const Offset r = s / segments.blocksPerRow;
        const Offset cb = s % segments.blocksPerRow;
        return rows.Local(r) * localBlocks + cb / grid.columns();
    };
    for (std::size_t i = 0; i + 1 < receiveBuffer.size(); i += 2) {
        const Offset s = receiveBuffer[i];
        const Offset at = receiveBuffer[i + 1];
        if (s < segments.count && holder(s) == me)
            starts[static_cast<std::size_t>(localSegment(s))] = at;
        if (s > 0 && holder(s - 1) == me)
            ends[static_cast<std::size_t>(localSegment(s - 1))] = at;
        if (s == segments.count)
            following = at;
    }

    for (Offset r = 0; r < localRows && good; ++r)
        good = ReadSegmentsOfRow(file.get(), size, starts, ends, localBlocks, grid.columns(), grid.myColumn(), nb, n, r,
                                 system.Row(r));

    // One more number after A, looked at on rank 0.
    int more = 0;
    if (me == 0 && checkUnusedNumbers && total > n * n) {
        char tail[2 * kNumberScanWindow];
        int error = 0;
        const std::size_t got = ReadAt(file.get(), tail, sizeof tail, static_cast<std::uint64_t>(following), error);
        double value = 0.0;
        const PieceRead piece = ReadPiece(tail, tail + got, tail + got, &value, 1);
        // A word that is not a number there is for the run's reader to judge.
        good = good && following >= 0 && !piece.failed && piece.numbers == 1;
        more = 1;
    }
    result.read = AllTrue(good, grid.world());
    result.holdsMore = more != 0;
    result.starts = std::move(starts);
    result.ends = std::move(ends);
    result.localBlocks = localBlocks;
    return result;
}

FileStamp StampOf(const std::string& fileName)
{
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

bool ReadBlockRowsAgain(const MatrixFileBlocks& blocks, const DistributedSystem& system, std::int64_t first,
                        std::int64_t last, std::vector<double>& rows)
{
    if (StampOf(blocks.fileName) != blocks.stamp)
        return false;
    FileDescriptor file(blocks.fileName);
    if (file.get() < 0)
        return false;
    const Offset width = system.localColumnsOfA();
    rows.resize(static_cast<std::size_t>(std::max<Offset>(1, (last - first) * width)));
    const int columns = static_cast<int>(system.columns().processes);
    const int myColumn = system.columns().me;
    for (Offset r = first; r < last; ++r)
        if (!ReadSegmentsOfRow(file.get(), blocks.stamp.size, blocks.starts, blocks.ends, blocks.localBlocks, columns,
                               myColumn, system.blockSize(), system.order(), r, rows.data() + (r - first) * width))
            return false;
    return StampOf(blocks.fileName) == blocks.stamp;
}

} // namespace tarvex

#include "run/matrix_market_format.h"

#include "run/number_pieces.h"
#include "run/number_reader.h"
#include "run/number_scan.h"
#include "run/parallel_read.h"
#include "run/side_by_side_read.h"
#include "run/read_failure_text.h"

#include "core/elimination_blocking.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarvex {

namespace {

constexpr std::string_view kBanner = "%%matrixmarket";

enum class Storage { General, Symmetric, SkewSymmetric };

// The banner, the comments and the size line.
struct Header {
    std::string problem; // empty when they can be taken
    Storage storage = Storage::General;
    std::string symmetry; // its word, in lower case
    bool coordinate = false;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::uint64_t entries = 0;  // of a coordinate file
    std::uint64_t lines = 0;    // up to the size line's
    std::size_t dataStart = 0;  // the byte after the size line
    bool sizeLineEnded = false; // a line feed ends it within the bytes looked at
};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The whitespace-separated words of a line.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        if (at == line.size())
            return words;
        const std::size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        words.push_back(line.substr(start, at - start));
    }
}

bool Extent(std::string_view word, std::uint64_t& value)
{
    const std::from_chars_result r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// Where the numbers of the entries fail: "at line 7: ..." as the text
// format's messages describe the text.
std::string EntryFailure(const NumberReader& reader, std::uint64_t linesBefore, std::uint64_t announced,
                         const char* what)
{
    if (reader.GetFailure() == NumberReader::Failure::NotANumber ||
        reader.GetFailure() == NumberReader::Failure::TooLong)
        return "whose entries hold text that is not a number (line " +
               std::to_string(linesBefore + reader.FailureLine()) + "): " + DescribeFailedText(reader.FailureSite());
    return "cut short: its size line announces " + std::to_string(announced) + " " + what + " and " +
           std::to_string(reader.NumbersRead()) + " numbers follow it";
}

// Whether value is an index from 1 to extent; index gets it from 0.
bool Index(double value, std::uint64_t extent, std::uint64_t& index)
{
    // (Whole where converting it to a whole number and back keeps it: one
    // conversion each way, cheaper than std::floor for every entry.)
    if (!(value >= 1.0) || !(value <= static_cast<double>(extent)) || !(value < 0x1p64))
        return false;
    const std::uint64_t whole = static_cast<std::uint64_t>(value);
    if (static_cast<double>(whole) != value)
        return false;
    index = whole - 1;
    return true;
}

} // namespace

bool IsMatrixMarketFile(std::string_view start)
{
    return start.size() >= kBanner.size() && Lower(start.substr(0, kBanner.size())) == kBanner;
}

namespace {

// What the lines before the entries tell, from the bytes of the file's
// start; problem says what is wrong with them (the rest then means nothing).
Header ReadHeader(std::string_view bytes, std::uint64_t maxNumbers)
{
    Header header;
    const auto refuse = [&header](std::string problem) {
        header.problem = std::move(problem);
        return header;
    };
    const std::string mm = "is a Matrix Market file ";
    // The banner.
    std::size_t lineEnd = bytes.find('\n');
    const std::vector<std::string_view> banner =
        Words(bytes.substr(0, lineEnd == std::string_view::npos ? bytes.size() : lineEnd));
    if (banner.size() != 5 || Lower(banner[1]) != "matrix")
        return refuse(mm + "whose first line is not \"%%MatrixMarket matrix FORMAT FIELD SYMMETRY\"");
    const std::string format = Lower(banner[2]);
    const std::string field = Lower(banner[3]);
    const std::string symmetry = Lower(banner[4]);
    if (format != "array" && format != "coordinate")
        return refuse(mm + "of format \"" + std::string(banner[2]) + "\": Tarvex takes array and coordinate");
    if (field == "complex")
        return refuse(mm + "of complex entries, which are not taken: Tarvex solves real systems");
    if (field == "pattern")
        return refuse(mm +
                      "of pattern entries (positions without values), which are not taken: Tarvex needs "
                      "the values");
    if (field != "real" && field != "integer" && field != "double")
        return refuse(mm + "of \"" + std::string(banner[3]) + "\" entries: Tarvex takes real and integer");
    Storage& storage = header.storage;
    if (symmetry == "general")
        storage = Storage::General;
    else if (symmetry == "symmetric")
        storage = Storage::Symmetric;
    else if (symmetry == "skew-symmetric")
        storage = Storage::SkewSymmetric;
    else
        return refuse(mm + "of \"" + std::string(banner[4]) +
                      "\" storage: Tarvex takes general, symmetric and skew-symmetric");

    // Comment lines and blank lines, then the size line.
    std::uint64_t& lines = header.lines;
    lines = 1;
    std::vector<std::string_view> size;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 1;
        lineEnd = bytes.find('\n', start);
        const std::string_view line =
            bytes.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        ++lines;
        size = Words(line);
        if (!size.empty() && size.front().front() != '%')
            break;
        size.clear();
    }
    const bool coordinate = header.coordinate = format == "coordinate";
    std::uint64_t& rows = header.rows;
    std::uint64_t& columns = header.columns;
    std::uint64_t& entries = header.entries;
    if (size.size() != (coordinate ? 3u : 2u) || !Extent(size[0], rows) || !Extent(size[1], columns) ||
        (coordinate && !Extent(size[2], entries)))
        return refuse(mm + "without a size line of " + (coordinate ? "\"ROWS COLUMNS ENTRIES\"" : "\"ROWS COLUMNS\"") +
                      " after its comments");
    if (storage != Storage::General && rows != columns)
        return refuse(mm + "of " + symmetry + " storage and " + std::to_string(rows) + " x " + std::to_string(columns) +
                      " size: only a square matrix is symmetric");
    if (columns != 0 && rows > maxNumbers / columns)
        return refuse(mm + "of size " + std::to_string(rows) + " x " + std::to_string(columns) +
                      ", more elements than the memory available holds (" + std::to_string(maxNumbers) + ")");
    header.symmetry = symmetry;
    header.dataStart = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
    header.sizeLineEnded = lineEnd != std::string_view::npos;
    return header;
}

// How many numbers an array file lists: column by column; of a symmetric
// matrix its lower triangle, of a skew-symmetric one the part below the
// diagonal.
std::uint64_t ArrayCount(const Header& header)
{
    const std::uint64_t n = header.columns;
    if (header.storage == Storage::Symmetric)
        return n * (n + 1) / 2;
    if (header.storage == Storage::SkewSymmetric)
        return n == 0 ? 0 : n * (n - 1) / 2;
    return header.rows * header.columns;
}

// Writes zeros to [m, m + count) on several threads.
void FillZeros(double* m, std::uint64_t count)
{
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 16;
    ParallelFor(static_cast<long>((count + kChunk - 1) / kChunk), MaxThreads(), 1, [&](long chunk) {
        const std::uint64_t first = static_cast<std::uint64_t>(chunk) * kChunk;
        std::fill(m + first, m + std::min(count, first + kChunk), 0.0);
    });
}

// The numbers of an array file, column by column (of a symmetric matrix
// its lower triangle, of a skew-symmetric one the part below the diagonal),
// put where they belong in the matrix row by row, the other triangle
// mirrored (negated for skew-symmetric storage): the numbers of each piece
// of the file go to their places straight from the thread that read them,
// so that the matrix is never turned round as a whole.
class ArrayPlacement final : public NumberPlacement {
public:
    ArrayPlacement(const Header& header, double* matrix)
        : m_matrix(matrix), m_rows(header.rows), m_columns(header.columns), m_storage(header.storage)
    {
    }

    void Place(std::uint64_t first, const double* values, std::uint64_t count) override
    {
        // Up to kGroup columns at a time, their rows written in tiles of
        // kTile rows: the elements of a tile's rows that the group gives
        // lie side by side, a cache line or two for each row.
        constexpr std::size_t kGroup = 16;
        constexpr std::uint64_t kTile = 64;
        struct Segment {
            std::uint64_t column;
            std::uint64_t top; // its first row
            std::uint64_t rows;
            const double* values;
        };
        const std::uint64_t n = m_columns;
        std::uint64_t c = ColumnOf(first);
        std::uint64_t r = Top(c) + (first - ColumnStart(c));
        while (count > 0) {
            Segment group[kGroup];
            std::size_t size = 0;
            std::uint64_t low = m_rows;
            std::uint64_t high = 0;
            for (; count > 0 && size < kGroup && c < m_columns; ++c, r = Top(c)) {
                if (r >= m_rows)
                    continue; // the empty last column of skew-symmetric storage
                const std::uint64_t rows = std::min(count, m_rows - r);
                group[size++] = Segment{c, r, rows, values};
                low = std::min(low, r);
                high = std::max(high, r + rows);
                values += rows;
                count -= rows;
                if (r + rows < m_rows) {
                    r += rows; // the numbers end inside this column
                    break;
                }
            }
            if (size == 0)
                return; // (beyond the last column: not for a well-formed call)
            for (std::uint64_t tile = low; tile < high; tile += kTile) {
                for (std::size_t g = 0; g < size; ++g) {
                    const Segment& s = group[g];
                    const std::uint64_t from = std::max(tile, s.top);
                    const std::uint64_t to = std::min(tile + kTile, s.top + s.rows);
                    for (std::uint64_t row = from; row < to; ++row)
                        m_matrix[row * m_columns + s.column] = s.values[row - s.top];
                }
            }
            if (m_storage == Storage::General)
                continue;
            const bool skew = m_storage == Storage::SkewSymmetric;
            for (std::size_t g = 0; g < size; ++g) {
                const Segment& s = group[g];
                double* row = m_matrix + s.column * n + s.top;
                for (std::uint64_t i = 0; i < s.rows; ++i)
                    row[i] = skew ? -s.values[i] : s.values[i];
            }
        }
    }

    PieceRead Read(std::uint64_t /* first */, const char* from, const char* last, const char* available, double* values,
                   std::uint64_t limit) override
    {
        return ReadDecimalPiece(from, last, available, values, limit);
    }

    // Writes what no number gives: the diagonal of a skew-symmetric
    // matrix, 0.
    void Finish()
    {
        if (m_storage == Storage::SkewSymmetric)
            for (std::uint64_t c = 0; c < m_columns; ++c)
                m_matrix[c * m_columns + c] = 0.0;
    }

private:
    // The first row of column c that the file lists.
    std::uint64_t Top(std::uint64_t c) const
    {
        return m_storage == Storage::General ? 0 : m_storage == Storage::Symmetric ? c : c + 1;
    }
    // How many numbers the file lists before column c: rows each, or for a
    // triangle n, n - 1, ... (one fewer each below the diagonal only).
    std::uint64_t ColumnStart(std::uint64_t c) const
    {
        const std::uint64_t n = m_columns;
        if (m_storage == Storage::General)
            return c * m_rows;
        return m_storage == Storage::Symmetric ? c * (2 * n - c + 1) / 2 : c * (2 * n - c - 1) / 2;
    }
    // The column of the k-th number (k below the count).
    std::uint64_t ColumnOf(std::uint64_t k) const
    {
        if (m_storage == Storage::General)
            return k / m_rows;
        std::uint64_t low = 0;
        std::uint64_t high = m_columns; // ColumnStart(high) > k
        while (high - low > 1) {
            const std::uint64_t middle = low + (high - low) / 2;
            if (ColumnStart(middle) <= k)
                low = middle;
            else
                high = middle;
        }
        return low;
    }

    double* m_matrix;
    std::uint64_t m_rows;
    std::uint64_t m_columns;
    Storage m_storage;
};

// The entries of a coordinate file, ROW COLUMN VALUE each, put in their
// places in the matrix row by row as each piece is read (the mirror too),
// and their places marked. A fault (an entry outside the matrix, on the
// diagonal of skew-symmetric storage and not 0, or at a place given
// already) only makes the reading fail: the reading one number at a time
// then tells which. A place given twice is found without a check for each
// entry: the marks are counted at the end, and fewer places marked than
// the entries mark (a mirror counted too) means a place was marked twice.
class EntryPlacement final : public NumberPlacement {
public:
    EntryPlacement(const Header& header, double* matrix, unsigned char* marks)
        : m_matrix(matrix), m_marks(marks), m_rows(header.rows), m_columns(header.columns), m_storage(header.storage)
    {
    }

    void Place(std::uint64_t first, const double* values, std::uint64_t count) override
    {
        // The numbers of an entry that starts in the piece before, or goes
        // on in the next, are put in when all three are read.
        std::uint64_t i = 0;
        for (; i < count && (first + i) % 3 != 0; ++i)
            KeepSplit(first + i, values[i]);
        Tally tally;
        for (; i + 3 <= count; i += 3)
            if (!PlaceEntry(values[i], values[i + 1], values[i + 2], tally))
                return;
        for (; i < count; ++i)
            KeepSplit(first + i, values[i]);
        Add(tally);
    }

    PieceRead Read(std::uint64_t first, const char* from, const char* last, const char* available, double* values,
                   std::uint64_t limit) override
    {
        return ReadEntryPiece(from, last, available, values, limit, static_cast<unsigned>(first % 3));
    }

    // Whether the `entries` entries read lie in the matrix, each place
    // given once: the entries split between pieces put in, the marks
    // counted, and the places no entry gives set to 0. On one thread,
    // after the reading.
    bool Finish(std::uint64_t entries)
    {
        std::sort(m_split.begin(), m_split.end());
        Tally tally;
        for (std::size_t k = 0; k < m_split.size(); k += 3) {
            const std::uint64_t index = m_split[k].first;
            if (m_split.size() - k < 3 || index % 3 != 0 || m_split[k + 1].first != index + 1 ||
                m_split[k + 2].first != index + 2 ||
                !PlaceEntry(m_split[k].second, m_split[k + 1].second, m_split[k + 2].second, tally))
                return false;
        }
        Add(tally);
        if (m_faulty.load() || m_entries.load() != entries)
            return false;
        const std::uint64_t count = m_rows * m_columns;
        constexpr std::uint64_t kChunk = std::uint64_t{1} << 16;
        std::atomic<std::uint64_t> set{0};
        ParallelFor(static_cast<long>((count + kChunk - 1) / kChunk), MaxThreads(), 1, [&](long chunk) {
            const std::uint64_t begin = static_cast<std::uint64_t>(chunk) * kChunk;
            const std::uint64_t end = std::min(count, begin + kChunk);
            std::uint64_t marked = 0;
            for (std::uint64_t at = begin; at < end; ++at) {
                marked += m_marks[at];
                if (m_marks[at] == 0)
                    m_matrix[at] = 0.0;
            }
            set.fetch_add(marked, std::memory_order_relaxed);
        });
        return set.load() == m_marked.load();
    }

private:
    // Entries put in and the places they mark, by one thread.
    struct Tally {
        std::uint64_t entries = 0;
        std::uint64_t marked = 0;
    };
    void Add(const Tally& tally)
    {
        m_entries.fetch_add(tally.entries, std::memory_order_relaxed);
        m_marked.fetch_add(tally.marked, std::memory_order_relaxed);
    }

    // Puts one entry in; false (and the placement faulty) for one outside
    // the matrix or on the diagonal of skew-symmetric storage and not 0.
    bool PlaceEntry(double row, double column, double value, Tally& tally)
    {
        std::uint64_t r = 0;
        std::uint64_t c = 0;
        if (!Index(row, m_rows, r) || !Index(column, m_columns, c) ||
            (m_storage == Storage::SkewSymmetric && r == c && value != 0.0)) {
            m_faulty.store(true, std::memory_order_relaxed);
            return false;
        }
        Put(r * m_columns + c, value);
        ++tally.entries;
        ++tally.marked;
        if (m_storage != Storage::General && r != c) {
            Put(c * m_columns + r, m_storage == Storage::SkewSymmetric ? -value : value);
            ++tally.marked;
        }
        return true;
    }

    // The value of a place, and the place marked given. A place given twice
    // may be put by two threads at once (the reading then fails): atomic
    // stores with no order, which cost what plain ones do.
    void Put(std::uint64_t at, double value)
    {
        std::atomic_ref<unsigned char>(m_marks[at]).store(1, std::memory_order_relaxed);
        std::atomic_ref<double>(m_matrix[at]).store(value, std::memory_order_relaxed);
    }

    void KeepSplit(std::uint64_t index, double value)
    {
        try {
            const std::lock_guard<std::mutex> lock(m_splitMutex);
            m_split.emplace_back(index, value);
        } catch (...) {
            m_faulty.store(true, std::memory_order_relaxed);
        }
    }

    double* m_matrix;
    unsigned char* m_marks;
    std::uint64_t m_rows;
    std::uint64_t m_columns;
    Storage m_storage;
    std::atomic<bool> m_faulty{false};
    std::atomic<std::uint64_t> m_entries{0}; // put in
    std::atomic<std::uint64_t> m_marked{0};  // places marked, each time one is
    std::mutex m_splitMutex;
    std::vector<std::pair<std::uint64_t, double>> m_split; // numbers of entries split between pieces, by index
};

// The numbers of one read of several, numbered from where the read starts,
// put where they belong in the whole.
class ShiftedPlacement final : public NumberPlacement {
public:
    ShiftedPlacement(NumberPlacement& to, std::uint64_t shift) : m_to(to), m_shift(shift) {}
    void Place(std::uint64_t first, const double* values, std::uint64_t count) override
    {
        m_to.Place(m_shift + first, values, count);
    }
    PieceRead Read(std::uint64_t first, const char* from, const char* last, const char* available, double* values,
                   std::uint64_t limit) override
    {
        return m_to.Read(m_shift + first, from, last, available, values, limit);
    }

private:
    NumberPlacement& m_to;
    std::uint64_t m_shift;
};

// The text of a file's entries: an open regular file, or its bytes in
// memory (the readable content only, up to any byte 0x1A).
struct EntryText {
    int file = -1;
    const char* bytes = nullptr;
    std::uint64_t size = 0; // of the file, or of the bytes
};

// What the numbers of [first, last) take, each with its separator.
double BytesPerNumber(const char* first, const char* last)
{
    std::uint64_t ignored = 0;
    const std::uint64_t sampled = CountTokens(first, last, ignored);
    return sampled > 0 ? static_cast<double>(last - first) / static_cast<double>(sampled) : 32.0;
}

// Reads count numbers of the text from offset on into placement, in pieces
// that the threads read side by side as the text reader reads a file
// (run/side_by_side_read.h), and moves offset past them. bytesPerNumber is
// what the numbers are expected to take, and learns what they took. False
// where the text there is anything but count numbers, each a word of its
// own, before the end of the readable content.
bool ReadNumbers(const EntryText& text, std::uint64_t& offset, double& bytesPerNumber, NumberPlacement& placement,
                 std::uint64_t count, PieceBuffers& buffers)
{
    constexpr std::size_t kLeastPiece = std::size_t{64} << 10;
    constexpr std::size_t kMostPiece = std::size_t{8} << 20;
    for (std::uint64_t done = 0; done < count;) {
        if (offset >= text.size)
            return false;
        PiecePlan plan;
        plan.minPiece = kLeastPiece;
        // A piece and the numbers read from it stay in the thread's cache.
        plan.maxPiece = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(Level2CacheBytes(), 0L)) / 4,
                                                kLeastPiece, kMostPiece);
        plan.bytes = text.size - offset;
        plan.expected = static_cast<std::uint64_t>(static_cast<double>(count - done) * bytesPerNumber * 1.02) + 1;
        PieceText pieces;
        if (text.file >= 0) {
            pieces.file = text.file;
            pieces.offset = offset;
        } else {
            pieces.first = text.bytes + offset;
            pieces.last = pieces.available = text.bytes + text.size;
        }
        ShiftedPlacement shifted(placement, done);
        const SideBySideRead read = ReadSideBySide(pieces, plan, shifted, count - done, MaxThreads(), buffers);
        if (read.numbers == 0 || read.irregularEnd > read.stop)
            return false;
        done += read.numbers;
        offset += read.stop;
        bytesPerNumber = static_cast<double>(read.stop) / static_cast<double>(read.numbers);
        if (read.reachedEnd && done < count)
            return false;
    }
    return true;
}

// Whether the text holds nothing but whitespace from offset to its end
// (of a file a short look: a long rest is left to the reading one number at
// a time).
bool OnlyWhitespaceFrom(const EntryText& text, std::uint64_t offset)
{
    if (offset > text.size)
        return false;
    std::uint64_t ignored = 0;
    if (text.file < 0)
        return SkipWhitespace(text.bytes + offset, text.bytes + text.size, ignored) == text.bytes + text.size;
    constexpr std::uint64_t kLook = std::uint64_t{1} << 16;
    if (text.size - offset > kLook)
        return false;
    std::string rest(static_cast<std::size_t>(text.size - offset), '\0');
    int error = 0;
    if (ReadAt(text.file, rest.data(), rest.size(), offset, error) != rest.size())
        return false;
    return SkipWhitespace(rest.data(), rest.data() + rest.size(), ignored) == rest.data() + rest.size();
}

// The matrix, row by row, of the entries after the size line (from byte
// offset of the text on), read in pieces on all threads, each number put
// in its place by the thread that read it. Null where the text holds
// anything but the numbers announced, each a word of its own, or an entry
// of a coordinate file is at fault: the reading one number at a time then
// tells what is wrong (or reads what only it can, "1-2" say).
std::optional<NumberArray> ReadEntriesInPieces(const Header& header, const EntryText& text, std::uint64_t offset,
                                               double bytesPerNumber)
{
    const std::uint64_t elements = header.rows * header.columns;
    // A coordinate file of more entries than places, or a text too short
    // for the numbers (each a character and all but the last a separator),
    // is at fault for certain.
    if (header.coordinate && header.entries > elements)
        return std::nullopt;
    const std::uint64_t count = header.coordinate ? 3 * header.entries : ArrayCount(header);
    if (offset > text.size || (count > 0 && text.size - offset < 2 * count - 1))
        return std::nullopt;
    PieceBuffers buffers;
    NumberArray matrix(elements);
    if (!header.coordinate) {
        ArrayPlacement placement(header, matrix.data());
        if (!ReadNumbers(text, offset, bytesPerNumber, placement, count, buffers) || !OnlyWhitespaceFrom(text, offset))
            return std::nullopt;
        placement.Finish();
        return matrix;
    }
    // The marks of the places given, 0 for each to begin with.
    const std::unique_ptr<unsigned char[]> marks(new unsigned char[static_cast<std::size_t>(elements)]);
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
    ParallelFor(static_cast<long>((elements + kChunk - 1) / kChunk), MaxThreads(), 1, [&](long chunk) {
        const std::uint64_t first = static_cast<std::uint64_t>(chunk) * kChunk;
        std::memset(marks.get() + first, 0, static_cast<std::size_t>(std::min(kChunk, elements - first)));
    });
    EntryPlacement placement(header, matrix.data(), marks.get());
    if (!ReadNumbers(text, offset, bytesPerNumber, placement, count, buffers) || !OnlyWhitespaceFrom(text, offset) ||
        !placement.Finish(header.entries))
        return std::nullopt;
    return matrix;
}

// The matrix of an array file's numbers (values, in the file's order), on
// several threads.
NumberArray ArrayOf(const Header& header, const std::vector<double>& values)
{
    NumberArray matrix(header.rows * header.columns);
    ArrayPlacement placement(header, matrix.data());
    constexpr std::uint64_t kPart = std::uint64_t{1} << 16;
    const std::uint64_t count = values.size();
    ParallelFor(static_cast<long>((count + kPart - 1) / kPart), MaxThreads(), 1, [&](long part) {
        const std::uint64_t first = static_cast<std::uint64_t>(part) * kPart;
        placement.Place(first, values.data() + first, std::min(kPart, count - first));
    });
    placement.Finish();
    return matrix;
}

} // namespace

DecodedNumbers DecodeMatrixMarket(std::string_view bytes, std::uint64_t maxNumbers)
{
    const std::string mm = "is a Matrix Market file ";
    const Header header = ReadHeader(bytes, maxNumbers);
    if (!header.problem.empty())
        return Refusal(header.problem);
    const Storage storage = header.storage;
    const std::uint64_t rows = header.rows;
    const std::uint64_t columns = header.columns;
    const std::uint64_t entries = header.entries;
    const std::uint64_t lines = header.lines;
    const std::size_t dataStart = header.dataStart;
    NumberReader reader(bytes.data() + dataStart, bytes.size() - dataStart);
    DecodedNumbers decoded;
    // A byte 0x1A ends the readable content, as for text.
    EntryText text;
    text.bytes = bytes.data();
    text.size = bytes.size();
    if (const char* stop = FindInParallel(bytes.data(), bytes.size(), kContentEndByte))
        text.size = static_cast<std::uint64_t>(stop - bytes.data());
    const double bytesPerNumber =
        dataStart < text.size
            ? BytesPerNumber(text.bytes + dataStart,
                             text.bytes + std::min<std::uint64_t>(text.size, dataStart + (std::uint64_t{1} << 16)))
            : 32.0;

    if (!header.coordinate) {
        const std::uint64_t count = ArrayCount(header);
        // Read in pieces on all threads, each number put in its place at
        // once; a file that holds anything else is read again below, one
        // number at a time, to tell what is wrong.
        // A matrix without elements (0 x 400000000, say) has nothing to
        // spread, whatever its other extent.
        if (count == 0) {
            if (reader.HoldsAnotherNumber())
                return Refusal(mm + "holding more entries than the 0 its size line announces");
            return decoded;
        }
        if (std::optional<NumberArray> matrix = ReadEntriesInPieces(header, text, dataStart, bytesPerNumber)) {
            decoded.numbers = std::move(*matrix);
            return decoded;
        }
        std::vector<double> values(static_cast<std::size_t>(count));
        if (reader.ReadMany(values.data(), count) < count)
            return Refusal(mm + EntryFailure(reader, lines, count, "entries"));
        if (reader.HoldsAnotherNumber())
            return Refusal(mm + "holding more entries than the " + std::to_string(count) + " its size line announces");
        decoded.numbers = ArrayOf(header, values);
        return decoded;
    }

    // Coordinate: ROW COLUMN VALUE for each entry given, each position at
    // most once (its mirror included). Read in pieces on all threads, the
    // entries put in place there; a file with anything wrong is read again
    // below, a batch of entries at a time, to tell the first fault.
    if (std::optional<NumberArray> matrix = ReadEntriesInPieces(header, text, dataStart, bytesPerNumber)) {
        decoded.numbers = std::move(*matrix);
        return decoded;
    }
    NumberArray dense(rows * columns);
    FillZeros(dense.data(), dense.size());
    std::vector<bool> given(static_cast<std::size_t>(rows * columns), false);
    // Entries read at a time: enough for each bulk read to keep all threads busy.
    constexpr std::uint64_t kBatch = std::uint64_t{1} << 20;
    std::vector<double> batch(static_cast<std::size_t>(3 * std::min(kBatch, std::max<std::uint64_t>(entries, 1))));
    for (std::uint64_t done = 0; done < entries;) {
        const std::uint64_t now = std::min<std::uint64_t>(batch.size() / 3, entries - done);
        if (reader.ReadMany(batch.data(), 3 * now) < 3 * now)
            return Refusal(mm + EntryFailure(reader, lines, 3 * entries, "numbers (three for each entry)"));
        for (std::uint64_t e = 0; e < now; ++e) {
            // (The words of a refusal are made only for one.)
            const auto entry = [&] { return "entry " + std::to_string(done + e + 1); };
            std::uint64_t r = 0;
            std::uint64_t c = 0;
            if (!Index(batch[3 * e], rows, r) || !Index(batch[3 * e + 1], columns, c))
                return Refusal(mm + "whose " + entry() + " is not at a row from 1 to " + std::to_string(rows) +
                               " and a column from 1 to " + std::to_string(columns));
            const double value = batch[3 * e + 2];
            const auto where = [&] { return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1); };
            if (storage == Storage::SkewSymmetric && r == c && value != 0.0)
                return Refusal(mm + "of skew-symmetric storage whose " + entry() + " is on the diagonal (" + where() +
                               ") and not 0");
            if (given[r * columns + c])
                return Refusal(mm + "that gives the element at " + where() + " twice (" + entry() +
                               (storage == Storage::General ? "" : ", its mirror included") + ")");
            given[r * columns + c] = true;
            dense[r * columns + c] = value;
            if (storage != Storage::General && r != c) {
                given[c * columns + r] = true;
                dense[c * columns + r] = storage == Storage::SkewSymmetric ? -value : value;
            }
        }
        done += now;
    }
    if (reader.HoldsAnotherNumber())
        return Refusal(mm + "holding more entries than the " + std::to_string(entries) + " its size line announces");
    decoded.numbers = std::move(dense);
    return decoded;
}

std::optional<DecodedNumbers> DecodeRegularMatrixMarketFile(int file, std::uint64_t size, std::uint64_t maxNumbers)
{
    // The lines before the entries, whole in the first bytes.
    constexpr std::size_t kHeadRoom = std::size_t{1} << 16;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadRoom)), '\0');
    int error = 0;
    if (ReadAt(file, head.data(), head.size(), 0, error) != head.size())
        return std::nullopt;
    if (!IsMatrixMarketFile(head))
        return std::nullopt;
    const Header header = ReadHeader(head, maxNumbers);
    if (!header.problem.empty() || !header.sizeLineEnded || (!header.coordinate && ArrayCount(header) == 0))
        return std::nullopt;
    EntryText text;
    text.file = file;
    text.size = size;
    std::optional<NumberArray> matrix =
        ReadEntriesInPieces(header, text, header.dataStart,
                            BytesPerNumber(head.data() + header.dataStart, head.data() + head.size()));
    if (!matrix)
        return std::nullopt;
    DecodedNumbers decoded;
    decoded.numbers = std::move(*matrix);
    return decoded;
}

} // namespace tarvex

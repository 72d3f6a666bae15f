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
#include <cmath>
#include <limits>
#include <string>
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

// Turns the n x n matrix at m round in place, in square tiles so that both
// the rows and the columns it touches stay in the cache.
// Each band of tile rows swaps with tiles no other band touches: the bands
// are turned on several threads.
void Transpose(double* m, std::uint64_t n)
{
    constexpr std::uint64_t kTile = 32;
    const long bands = static_cast<long>((n + kTile - 1) / kTile);
    ParallelFor(bands, MaxThreads(), 1, [&](long band) {
        const std::uint64_t r0 = static_cast<std::uint64_t>(band) * kTile;
        for (std::uint64_t c0 = r0; c0 < n; c0 += kTile)
            for (std::uint64_t r = r0; r < std::min(r0 + kTile, n); ++r)
                for (std::uint64_t c = std::max(c0, r + 1); c < std::min(c0 + kTile, n); ++c)
                    std::swap(m[r * n + c], m[c * n + r]);
    });
}

// The numbers of [first, last), whole content in memory, read in pieces on
// several threads as the text reader reads them (run/number_pieces.h): the
// words of each piece counted first, then its numbers read to their places
// in values. False for anything but expected numbers, each a well-formed
// word of its own; the reader one number at a time then reads the file to
// say what is wrong.
struct Pieces {
    std::vector<double> values;
    std::vector<std::uint64_t> starts; // of each piece's numbers in values, and their end
};

bool ReadInPieces(const char* first, const char* last, std::uint64_t expected, Pieces& pieces)
{
    // A byte 0x1A ends the readable content, as for text.
    if (const char* stop = FindInParallel(first, static_cast<std::size_t>(last - first), kContentEndByte))
        last = stop;
    constexpr std::size_t kLeast = std::size_t{1} << 16;
    const std::size_t bytes = static_cast<std::size_t>(last - first);
    const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(bytes / kLeast, 16 * MaxThreads()));
    // Pieces cut after a whitespace byte.
    std::vector<const char*> cuts{first};
    for (std::size_t i = 1; i < count; ++i) {
        const char* cut = std::max(cuts.back(), first + bytes / count * i);
        while (cut != last && !IsWhitespace(cut[-1]))
            ++cut;
        cuts.push_back(cut);
    }
    cuts.push_back(last);
    std::vector<std::uint64_t>& starts = pieces.starts;
    starts.assign(count + 1, 0);
    ParallelFor(static_cast<long>(count), MaxThreads(), 1, [&](long i) {
        std::uint64_t lineFeeds = 0;
        const std::size_t p = static_cast<std::size_t>(i);
        starts[p + 1] = CountTokens(cuts[p], cuts[p + 1], lineFeeds);
    });
    for (std::size_t p = 0; p < count; ++p)
        starts[p + 1] += starts[p];
    if (starts[count] != expected)
        return false;
    pieces.values.resize(static_cast<std::size_t>(expected));
    std::atomic<bool> regular{true};
    ParallelFor(static_cast<long>(count), MaxThreads(), 1, [&](long i) {
        const std::size_t p = static_cast<std::size_t>(i);
        const std::uint64_t tokens = starts[p + 1] - starts[p];
        const PieceRead read = ReadPiece(cuts[p], cuts[p + 1], last, pieces.values.data() + starts[p], tokens);
        std::uint64_t ignored = 0;
        if (read.failed || read.numbers != tokens || SkipWhitespace(read.stop, cuts[p + 1], ignored) != cuts[p + 1])
            regular.store(false, std::memory_order_relaxed);
    });
    return regular.load();
}

// Whether value is an index from 1 to extent; index gets it from 0.
bool Index(double value, std::uint64_t extent, std::uint64_t& index)
{
    if (!(value >= 1.0) || !(value <= static_cast<double>(extent)) || value != std::floor(value))
        return false;
    index = static_cast<std::uint64_t>(value) - 1;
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

// The matrix, row by row, of an array file's numbers (values, in the
// file's order), on several threads. A square general matrix is turned
// round where it lies; the triangles of the others are spread out.
std::vector<double> PlaceArray(std::vector<double> values, const Header& header)
{
    const std::uint64_t rows = header.rows;
    const std::uint64_t columns = header.columns;
    const std::uint64_t n = columns;
    if (header.storage == Storage::General && rows == columns) {
        Transpose(values.data(), n);
        return values;
    }
    std::vector<double> dense(static_cast<std::size_t>(rows * columns), 0.0);
    const std::vector<double>& v = values;
    if (header.storage == Storage::General) {
        ParallelFor(static_cast<long>(columns), MaxThreads(), 1, [&](long c) {
            const std::uint64_t column = static_cast<std::uint64_t>(c);
            for (std::uint64_t r = 0; r < rows; ++r)
                dense[r * columns + column] = v[column * rows + r];
        });
        return dense;
    }
    // Column c of the triangle starts at its own offset.
    const bool skew = header.storage == Storage::SkewSymmetric;
    ParallelFor(static_cast<long>(n), MaxThreads(), 1, [&](long column) {
        const std::uint64_t c = static_cast<std::uint64_t>(column);
        const std::uint64_t top = skew ? c + 1 : c;
        // Entries of the columns before c: n + (n - 1) + ... each one fewer
        // for skew-symmetric storage.
        std::uint64_t k = skew ? c * (2 * n - c - 1) / 2 : c * (2 * n - c + 1) / 2;
        for (std::uint64_t r = top; r < n; ++r, ++k) {
            dense[r * n + c] = v[k];
            dense[c * n + r] = skew ? -v[k] : v[k];
        }
    });
    return dense;
}

// Puts `entries` entries of a coordinate file (ROW COLUMN VALUE each, in v)
// into the matrix dense, on several threads, and marks their places (a
// mirror's too) in taken. False for an entry outside the matrix, on the
// diagonal of skew-symmetric storage and not 0, or at a place taken
// already: the reading one number at a time then tells which.
bool ScatterEntries(const double* v, std::uint64_t entries, const Header& header, std::vector<double>& dense,
                    std::vector<unsigned char>& taken)
{
    const std::uint64_t rows = header.rows;
    const std::uint64_t columns = header.columns;
    const Storage storage = header.storage;
    std::atomic<bool> faulty{false};
    const auto take = [&](std::uint64_t at) {
        return std::atomic_ref<unsigned char>(taken[static_cast<std::size_t>(at)]).exchange(1) != 0;
    };
    constexpr std::uint64_t kEntries = std::uint64_t{1} << 14;
    ParallelFor(static_cast<long>((entries + kEntries - 1) / kEntries), MaxThreads(), 1, [&](long block) {
        const std::uint64_t first = static_cast<std::uint64_t>(block) * kEntries;
        for (std::uint64_t e = first; e < std::min(entries, first + kEntries); ++e) {
            std::uint64_t r = 0;
            std::uint64_t c = 0;
            const double value = v[3 * e + 2];
            if (!Index(v[3 * e], rows, r) || !Index(v[3 * e + 1], columns, c) ||
                (storage == Storage::SkewSymmetric && r == c && value != 0.0) || take(r * columns + c) ||
                (storage != Storage::General && r != c && take(c * columns + r))) {
                faulty.store(true, std::memory_order_relaxed);
                return;
            }
            dense[r * columns + c] = value;
            if (storage != Storage::General && r != c)
                dense[c * columns + r] = storage == Storage::SkewSymmetric ? -value : value;
        }
    });
    return !faulty.load();
}

// Reads count numbers of the file from offset on into targets, in pieces
// that the threads read from the file side by side as the text reader
// reads a file (run/side_by_side_read.h), and moves offset past them.
// bytesPerNumber is what the numbers are expected to take, and learns what
// they took. False where the text there is anything but count numbers,
// each a word of its own, before the end of the readable content.
bool ReadNumbersOfFile(int file, std::uint64_t size, std::uint64_t& offset, double& bytesPerNumber, double* targets,
                       std::uint64_t count, PieceBuffers& buffers)
{
    constexpr std::size_t kLeastPiece = std::size_t{64} << 10;
    constexpr std::size_t kMostPiece = std::size_t{8} << 20;
    for (std::uint64_t done = 0; done < count;) {
        if (offset >= size)
            return false;
        PiecePlan plan;
        plan.minPiece = kLeastPiece;
        // A piece and the numbers read from it stay in the thread's cache.
        plan.maxPiece = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(Level2CacheBytes(), 0L)) / 4,
                                                kLeastPiece, kMostPiece);
        plan.bytes = size - offset;
        plan.expected = static_cast<std::uint64_t>(static_cast<double>(count - done) * bytesPerNumber * 1.02) + 1;
        PieceText text;
        text.file = file;
        text.offset = offset;
        const SideBySideRead read = ReadSideBySide(text, plan, targets + done, count - done, MaxThreads(), buffers);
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

// Whether the file holds nothing but whitespace from offset to its end
// (a short look: a long rest is left to the reading one number at a time).
bool OnlyWhitespaceFrom(int file, std::uint64_t size, std::uint64_t offset)
{
    constexpr std::uint64_t kLook = std::uint64_t{1} << 16;
    if (offset > size || size - offset > kLook)
        return false;
    std::string rest(static_cast<std::size_t>(size - offset), '\0');
    int error = 0;
    if (ReadAt(file, rest.data(), rest.size(), offset, error) != rest.size())
        return false;
    std::uint64_t ignored = 0;
    return SkipWhitespace(rest.data(), rest.data() + rest.size(), ignored) == rest.data() + rest.size();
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
    std::vector<double>& dense = decoded.numbers;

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
            dense.clear();
            return decoded;
        }
        Pieces pieces;
        if (ReadInPieces(bytes.data() + dataStart, bytes.data() + bytes.size(), count, pieces)) {
            dense = PlaceArray(std::move(pieces.values), header);
            return decoded;
        }
        std::vector<double> values(static_cast<std::size_t>(count));
        if (reader.ReadMany(values.data(), count) < count)
            return Refusal(mm + EntryFailure(reader, lines, count, "entries"));
        if (reader.HoldsAnotherNumber())
            return Refusal(mm + "holding more entries than the " + std::to_string(count) + " its size line announces");
        dense = PlaceArray(std::move(values), header);
        return decoded;
    }

    // Coordinate: ROW COLUMN VALUE for each entry given, each position at
    // most once (its mirror included). Read in pieces on all threads, the
    // entries put in place there; a file with anything wrong is read again
    // below, a batch of entries at a time, to tell the first fault.
    Pieces pieces;
    if (ReadInPieces(bytes.data() + dataStart, bytes.data() + bytes.size(), 3 * entries, pieces)) {
        dense.assign(static_cast<std::size_t>(rows * columns), 0.0);
        std::vector<unsigned char> taken(static_cast<std::size_t>(rows * columns), 0);
        if (ScatterEntries(pieces.values.data(), entries, header, dense, taken))
            return decoded;
    }
    dense.assign(static_cast<std::size_t>(rows * columns), 0.0);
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
    if (!header.problem.empty() || !header.sizeLineEnded)
        return std::nullopt;
    std::uint64_t offset = header.dataStart;
    // What the numbers take, from those at hand.
    std::uint64_t ignored = 0;
    const std::uint64_t sampled = CountTokens(head.data() + offset, head.data() + head.size(), ignored);
    double bytesPerNumber =
        sampled > 0 ? static_cast<double>(head.size() - offset) / static_cast<double>(sampled) : 32.0;
    PieceBuffers buffers;
    DecodedNumbers decoded;
    if (!header.coordinate) {
        const std::uint64_t count = ArrayCount(header);
        if (count == 0)
            return std::nullopt;
        std::vector<double> values(static_cast<std::size_t>(count));
        if (!ReadNumbersOfFile(file, size, offset, bytesPerNumber, values.data(), count, buffers) ||
            !OnlyWhitespaceFrom(file, size, offset))
            return std::nullopt;
        decoded.numbers = PlaceArray(std::move(values), header);
        return decoded;
    }
    // A batch of entries at a time, put in place before the next is read.
    constexpr std::uint64_t kBatch = std::uint64_t{1} << 20;
    std::vector<double> batch(static_cast<std::size_t>(3 *
                                                       std::min(kBatch, std::max<std::uint64_t>(header.entries, 1))));
    std::vector<double>& dense = decoded.numbers;
    dense.assign(static_cast<std::size_t>(header.rows * header.columns), 0.0);
    std::vector<unsigned char> taken(dense.size(), 0);
    for (std::uint64_t done = 0; done < header.entries;) {
        const std::uint64_t now = std::min<std::uint64_t>(batch.size() / 3, header.entries - done);
        if (!ReadNumbersOfFile(file, size, offset, bytesPerNumber, batch.data(), 3 * now, buffers) ||
            !ScatterEntries(batch.data(), now, header, dense, taken))
            return std::nullopt;
        done += now;
    }
    if (!OnlyWhitespaceFrom(file, size, offset))
        return std::nullopt;
    return decoded;
}

} // namespace tarvex

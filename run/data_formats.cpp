#include "run/data_formats.h"

#include "run/file_description.h"
#include "run/interrupted_calls.h"
#include "run/matrix_market_format.h"
#include "run/npy_format.h"
#include "run/number_reader.h"
#include "run/parallel_read.h"
#include "run/run_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvex {

namespace {

// Bytes that tell the formats apart.
constexpr std::size_t kRecognised = 16;

bool IsFormatted(std::string_view start) { return IsNpyFile(start) || IsMatrixMarketFile(start); }

// The formats' signatures as written, for a start that may yet become one.
constexpr std::string_view kSignatures[] = {"\x93NUMPY", "%%MatrixMarket"};
static_assert(kSignatures[1].size() <= kRecognised);

// Bytes a stream of another format is read in at a time.
constexpr std::size_t kStreamBlock = std::size_t{1} << 20;

// The most elements a Matrix Market file may announce: as many as the
// memory available holds (8 bytes each and 1 to mark it given), or those of
// a matrix of order 10000 where that cannot be found out. (A small file of
// a few entries may announce a huge matrix; a .npy file holds all of its
// elements.)
std::uint64_t MostElements()
{
    const std::optional<std::uint64_t> available = AvailableMemory();
    return available ? *available / 9 : std::uint64_t{10000} * 10000;
}

DecodedNumbers Decode(std::string_view bytes)
{
    if (IsNpyFile(bytes))
        return DecodeNpy(bytes);
    return DecodeMatrixMarket(bytes, MostElements());
}

std::string CannotBeRead(int error) { return std::string("cannot be read: ") + ::strerrordesc_np(error); }

[[nodiscard]] std::unique_ptr<NumberReader> ReadFailed(int file, int error)
{
    ::close(file);
    return std::make_unique<NumberReader>(nullptr, CannotBeRead(error), -1);
}

// The elements of a .npy file of float64 of this processor's byte order, in
// the order the run takes them, read from the file as they are asked for:
// by several threads (run/parallel_read.h) straight into the run's matrix,
// with nothing in between.
class PlainNpySupply : public NumberSupply {
public:
    PlainNpySupply(int file, NpyPlainData data) : m_file(file), m_data(data) {}
    std::uint64_t Count() const override { return m_data.count; }
    bool Fetch(double* targets, std::uint64_t first, std::uint64_t count, int& error) override
    {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
        if (::lseek(m_file, static_cast<off_t>(m_data.offset + first * sizeof(double)), SEEK_SET) < 0) {
            error = errno;
            return false;
        }
        const long read = ReadInParallel(m_file, reinterpret_cast<char*>(targets), bytes);
        if (read < 0) {
            error = errno;
            return false;
        }
        // A file cut short since it was opened.
        if (static_cast<std::size_t>(read) < bytes) {
            error = EIO;
            return false;
        }
        return true;
    }

private:
    int m_file; // the reader's: open while the reader reads
    NpyPlainData m_data;
};

// A reader of a .npy file whose elements PlainNpySupply gives. Null for any
// other file (nothing read).
std::unique_ptr<NumberReader> ReadPlainNpy(int file, std::uint64_t size)
{
    constexpr std::size_t kHeaderRoom = std::size_t{1} << 16;
    std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderRoom)), '\0');
    int error = 0;
    start.resize(ReadAt(file, start.data(), start.size(), 0, error));
    const std::optional<NpyPlainData> plain = PlainFloat64Data(start);
    if (!plain || size < plain->offset || (size - plain->offset) / sizeof(double) < plain->count)
        return nullptr;
    return std::make_unique<NumberReader>(std::make_unique<PlainNpySupply>(file, *plain), std::string(), file);
}

// A reader of the decoded numbers, or failed with their problem.
std::unique_ptr<NumberReader> Reader(DecodedNumbers decoded, int file)
{
    if (!decoded.problem.empty())
        return std::make_unique<NumberReader>(nullptr, std::move(decoded.problem), file);
    return std::make_unique<NumberReader>(std::make_unique<DecodedSupply>(std::move(decoded.numbers)), std::string(),
                                          file);
}

// The named file, opened, when it is a regular file of another format;
// else -1. Only a regular file is looked at: opening a named pipe or a
// device here would take what its writer sends from the reader.
int OpenIfFormatted(const char* fileName)
{
    struct stat named {};
    if (DescriptorNamed(fileName) >= 0 || ::stat(fileName, &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    const int file = RetryOnInterrupt([&] { return ::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (file < 0)
        return -1;
    struct stat info {};
    char start[kRecognised];
    int error = 0;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        !IsFormatted(std::string_view(start, ReadAt(file, start, sizeof start, 0, error)))) {
        ::close(file);
        return -1;
    }
    return file;
}

} // namespace

std::unique_ptr<NumberReader> OpenFormattedFile(const char* fileName)
{
    const int file = OpenIfFormatted(fileName);
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0) {
        if (file >= 0)
            ::close(file);
        return nullptr;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (std::unique_ptr<NumberReader> plain = ReadPlainNpy(file, size))
        return plain;
    // A Matrix Market file that holds nothing but its entries is read from
    // the file in pieces, as text is; any other file whole, to tell what it
    // is or what is wrong with it.
    if (std::optional<DecodedNumbers> decoded = DecodeRegularMatrixMarketFile(file, size, MostElements()))
        return Reader(std::move(*decoded), file);
    // The whole file, read by several threads at once (into memory that
    // is not cleared first: every byte is read over).
    const std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(size)]);
    if (::lseek(file, 0, SEEK_SET) < 0)
        return ReadFailed(file, errno);
    const long read = size == 0 ? 0 : ReadInParallel(file, bytes.get(), static_cast<std::size_t>(size));
    if (read < 0)
        return ReadFailed(file, errno);
    return Reader(Decode(std::string_view(bytes.get(), static_cast<std::size_t>(read))), file);
}

bool IsFormattedFile(const char* fileName)
{
    const int file = OpenIfFormatted(fileName);
    if (file >= 0)
        ::close(file);
    return file >= 0;
}

bool IsFormattedContent(std::string_view content) { return IsFormatted(content.substr(0, kRecognised)); }

bool MayBecomeFormattedContent(std::string_view start)
{
    // The start completed with the rest of a signature: one of that format
    // (whose rules, such as the case of letters, decide).
    for (const std::string_view signature : kSignatures)
        if (start.size() < signature.size() && IsFormatted(std::string(start).append(signature.substr(start.size()))))
            return true;
    return false;
}

DecodedNumbers DecodeFormattedStream(std::string_view first, const std::function<long(char*, std::size_t)>& readSome)
{
    const std::optional<std::uint64_t> available = AvailableMemory();
    // Grown by realloc: a large block moves by remapping its pages, and
    // room not read into yet takes no memory.
    std::unique_ptr<char, decltype(&std::free)> bytes(nullptr, &std::free);
    std::size_t capacity = 0;
    std::size_t size = 0;
    const auto reserve = [&](std::size_t wanted) {
        if (wanted <= capacity)
            return true;
        const std::size_t larger = std::max(wanted, capacity + capacity / 2);
        char* moved = static_cast<char*>(std::realloc(bytes.get(), larger));
        if (moved == nullptr)
            return false;
        static_cast<void>(bytes.release());
        bytes.reset(moved);
        capacity = larger;
        return true;
    };
    const auto tooLarge = [&] {
        return Refusal(std::string(IsNpyFile(first) ? "is a NumPy .npy file" : "is a Matrix Market file") +
                       " of more bytes than the memory available holds");
    };
    if (!reserve(first.size() + kStreamBlock))
        return tooLarge();
    std::memcpy(bytes.get(), first.data(), first.size());
    size = first.size();
    for (;;) {
        if (available && size > *available)
            return tooLarge();
        if (!reserve(size + kStreamBlock))
            return tooLarge();
        const long got = readSome(bytes.get() + size, kStreamBlock);
        if (got < 0)
            return Refusal(CannotBeRead(errno));
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    return Decode(std::string_view(bytes.get(), size));
}

std::unique_ptr<NumberReader> OpenFormattedContent(std::string_view content)
{
    if (!IsFormattedContent(content))
        return nullptr;
    return Reader(Decode(content), -1);
}

} // namespace tarvex

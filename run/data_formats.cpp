#include "run/data_formats.h"

#include "run/file_description.h"
#include "run/interrupted_calls.h"
#include "run/matrix_market_format.h"
#include "run/npy_format.h"
#include "run/number_reader.h"
#include "run/parallel_read.h"

#include <cerrno>
#include <algorithm>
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

DecodedNumbers Decode(std::string_view bytes)
{
    if (IsNpyFile(bytes))
        return DecodeNpy(bytes);
    return DecodeMatrixMarket(bytes, kMaxFormattedNumbers);
}

[[nodiscard]] std::unique_ptr<NumberReader> ReadFailed(int file, int error)
{
    ::close(file);
    return std::make_unique<NumberReader>(std::vector<double>(),
                                          std::string("cannot be read: ") + ::strerrordesc_np(error), -1);
}

// A .npy file of float64 elements of this processor's byte order, in the
// order the run takes them: read by several threads straight into the
// numbers, with no copy of the file in between. Null for any other file
// (nothing read).
std::unique_ptr<NumberReader> ReadPlainNpy(int file, std::uint64_t size)
{
    constexpr std::size_t kHeaderRoom = std::size_t{1} << 16;
    std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderRoom)), '\0');
    int error = 0;
    start.resize(ReadAt(file, start.data(), start.size(), 0, error));
    const std::optional<NpyPlainData> plain = PlainFloat64Data(start);
    if (!plain || size < plain->offset || (size - plain->offset) / sizeof(double) < plain->count)
        return nullptr;
    std::vector<double> numbers(static_cast<std::size_t>(plain->count));
    const std::size_t bytes = sizeof(double) * numbers.size();
    if (::lseek(file, static_cast<off_t>(plain->offset), SEEK_SET) < 0)
        return ReadFailed(file, errno);
    const long read = bytes == 0 ? 0 : ReadInParallel(file, reinterpret_cast<char*>(numbers.data()), bytes);
    if (read < 0)
        return ReadFailed(file, errno);
    // (A file cut short meanwhile: decoded whole, it says so.)
    if (static_cast<std::size_t>(read) < bytes)
        return nullptr;
    return std::make_unique<NumberReader>(std::move(numbers), std::string(), file);
}

} // namespace

std::unique_ptr<NumberReader> OpenFormattedFile(const char* fileName)
{
    // Only a regular file is looked at: opening a named pipe or a device
    // here would take what its writer sends from the reader.
    struct stat named {};
    if (DescriptorNamed(fileName) >= 0 || ::stat(fileName, &named) != 0 || !S_ISREG(named.st_mode))
        return nullptr;
    const int file = RetryOnInterrupt([&] { return ::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (file < 0)
        return nullptr;
    struct stat info {};
    char start[kRecognised];
    int error = 0;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        !IsFormatted(std::string_view(start, ReadAt(file, start, sizeof start, 0, error)))) {
        ::close(file);
        return nullptr;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (std::unique_ptr<NumberReader> plain = ReadPlainNpy(file, size))
        return plain;
    // The whole file, read by several threads at once.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (::lseek(file, 0, SEEK_SET) < 0)
        return ReadFailed(file, errno);
    const long read = ReadInParallel(file, bytes.data(), bytes.size());
    if (read < 0)
        return ReadFailed(file, errno);
    bytes.resize(static_cast<std::size_t>(read));
    DecodedNumbers decoded = Decode(bytes);
    std::string().swap(bytes);
    return std::make_unique<NumberReader>(std::move(decoded.numbers), std::move(decoded.problem), file);
}

bool IsFormattedFile(const char* fileName)
{
    struct stat named {};
    if (DescriptorNamed(fileName) >= 0 || ::stat(fileName, &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    const int file = RetryOnInterrupt([&] { return ::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (file < 0)
        return false;
    char start[kRecognised];
    int error = 0;
    const bool formatted = IsFormatted(std::string_view(start, ReadAt(file, start, sizeof start, 0, error)));
    ::close(file);
    return formatted;
}

bool IsFormattedContent(std::string_view content) { return IsFormatted(content.substr(0, kRecognised)); }

std::unique_ptr<NumberReader> OpenFormattedContent(std::string_view content)
{
    if (!IsFormattedContent(content))
        return nullptr;
    DecodedNumbers decoded = Decode(content);
    return std::make_unique<NumberReader>(std::move(decoded.numbers), std::move(decoded.problem), -1);
}

} // namespace tarvex

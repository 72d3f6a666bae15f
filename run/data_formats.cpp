#include "run/data_formats.h"

#include "run/file_description.h"
#include "run/interrupted_calls.h"
#include "run/matrix_market_format.h"
#include "run/npy_format.h"
#include "run/number_reader.h"
#include "run/parallel_read.h"

#include <cerrno>
#include <cstring>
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
    // The whole file, read by several threads at once.
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    const long read = ReadInParallel(file, bytes.data(), bytes.size());
    if (read < 0) {
        const int readError = errno;
        ::close(file);
        return std::make_unique<NumberReader>(
            std::vector<double>(), std::string("cannot be read: ") + ::strerrordesc_np(readError), -1);
    }
    bytes.resize(static_cast<std::size_t>(read));
    DecodedNumbers decoded = Decode(bytes);
    std::string().swap(bytes);
    return std::make_unique<NumberReader>(std::move(decoded.numbers), std::move(decoded.problem), file);
}

std::unique_ptr<NumberReader> OpenFormattedContent(std::string_view content)
{
    if (!IsFormatted(content.substr(0, kRecognised)))
        return nullptr;
    DecodedNumbers decoded = Decode(content);
    return std::make_unique<NumberReader>(std::move(decoded.numbers), std::move(decoded.problem), -1);
}

} // namespace tarvex

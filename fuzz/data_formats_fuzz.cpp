// The readers of NumPy .npy and Matrix Market files over arbitrary bytes:
// each either refuses the file with a reason and no numbers, or gives as
// many numbers as its header announces; nothing reads outside the bytes or
// trips the sanitizers. The run's hook is driven too, so that the reader it
// makes of the decoded numbers gives them back in order, bit for bit. A
// Matrix Market file that is taken gives the matrix that its numbers, read
// one at a time and each put in its place the plain way, make; read from a
// regular file holding it, the same or (left to the reading in memory) none.
//
// Input: the file's bytes. Those that start neither format are made one:
// the first byte picks a .npy or a Matrix Market banner to put in front.
// Matrix Market files may announce at most 4096 elements here, to keep
// each input fast.
#include "fuzz_support.h"
#include "run/data_formats.h"
#include "run/matrix_market_format.h"
#include "run/npy_format.h"
#include "run/number_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t kMaxNumbers = 4096;

void CheckDecoded(const tarvex::DecodedNumbers& decoded)
{
    FUZZ_CHECK(decoded.problem.empty() || decoded.numbers.empty(), "a refused file gives %zu numbers",
               decoded.numbers.size());
}

std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : std::string(line) + " ") {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The matrix, row by row, of a Matrix Market file that the reader takes:
// its banner's words, its size line (the first after the banner whose
// first word does not start with %), its numbers read one at a time, each
// put where it belongs (the mirror too).
std::vector<double> PlainMatrix(const std::string& bytes)
{
    std::size_t end = bytes.find('\n');
    const std::vector<std::string> banner = Words(std::string_view(bytes).substr(0, end));
    std::vector<std::string> size;
    while (size.empty() && end != std::string::npos) {
        const std::size_t start = end + 1;
        end = bytes.find('\n', start);
        size = Words(std::string_view(bytes).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!size.empty() && size.front().front() == '%')
            size.clear();
    }
    std::vector<std::uint64_t> extents;
    for (const std::string& word : size) {
        std::uint64_t value = 0;
        std::from_chars(word.data(), word.data() + word.size(), value);
        extents.push_back(value);
    }
    const std::uint64_t rows = extents.at(0);
    const std::uint64_t columns = extents.at(1);
    const bool mirrored = banner.at(4) != "general";
    const bool skew = banner.at(4) == "skew-symmetric";
    const std::size_t data = end == std::string::npos ? bytes.size() : end + 1;
    tarvex::NumberReader reader(bytes.data() + data, bytes.size() - data);
    const auto next = [&] {
        double value = 0.0;
        FUZZ_CHECK(reader.Read(value), "a number the reader took is not there");
        return value;
    };
    std::vector<double> a(rows * columns, 0.0);
    const auto put = [&](std::uint64_t r, std::uint64_t c, double value) {
        a[r * columns + c] = value;
        if (mirrored && r != c)
            a[c * columns + r] = skew ? -value : value;
    };
    if (banner.at(2) == "array") {
        // Without rows there is nothing to read, however many columns the
        // size line names (up to 2^64 - 1: not a loop to run through).
        for (std::uint64_t c = 0; rows != 0 && c < columns; ++c)
            for (std::uint64_t r = mirrored ? c + (skew ? 1 : 0) : 0; r < rows; ++r)
                put(r, c, next());
    } else {
        for (std::uint64_t e = 0; e < extents.at(2); ++e) {
            const double r = next();
            const double c = next();
            put(static_cast<std::uint64_t>(r) - 1, static_cast<std::uint64_t>(c) - 1, next());
        }
    }
    return a;
}

bool SameBits(const tarvex::NumberArray& numbers, const std::vector<double>& expected)
{
    if (numbers.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::bit_cast<std::uint64_t>(numbers[i]) != std::bit_cast<std::uint64_t>(expected[i]))
            return false;
    return true;
}

void CheckMatrixMarket(const std::string& bytes)
{
    const tarvex::DecodedNumbers decoded = tarvex::DecodeMatrixMarket(bytes, kMaxNumbers);
    CheckDecoded(decoded);
    if (decoded.problem.empty())
        FUZZ_CHECK(SameBits(decoded.numbers, PlainMatrix(bytes)), "the matrix is not the one its numbers make");
    const fuzz::MemoryFile memory(bytes);
    const int file = ::open(memory.Name(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(file >= 0, "the file in memory cannot be opened");
    const std::optional<tarvex::DecodedNumbers> fromFile =
        tarvex::DecodeRegularMatrixMarketFile(file, bytes.size(), kMaxNumbers);
    ::close(file);
    if (fromFile)
        FUZZ_CHECK(decoded.problem.empty() && fromFile->problem.empty() &&
                       SameBits(fromFile->numbers, std::vector<double>(decoded.numbers.begin(), decoded.numbers.end())),
                   "read from a file, the matrix is not the one read from memory");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!tarvex::IsNpyFile(bytes) && !tarvex::IsMatrixMarketFile(bytes)) {
        static const char* const kStarts[] = {"\x93NUMPY\x01", "\x93NUMPY\x02", "%%MatrixMarket matrix array ",
                                              "%%MatrixMarket matrix coordinate "};
        bytes = kStarts[static_cast<unsigned char>(bytes[0]) % 4] + bytes.substr(1);
    }
    if (tarvex::IsNpyFile(bytes)) {
        const tarvex::DecodedNumbers decoded = tarvex::DecodeNpy(bytes);
        CheckDecoded(decoded);
        // The hook gives the same numbers through a reader.
        const std::unique_ptr<tarvex::NumberReader> reader = tarvex::OpenFormattedContent(bytes);
        FUZZ_CHECK(reader != nullptr, "a .npy file is not recognised");
        FUZZ_CHECK((reader->GetFailure() == tarvex::NumberReader::Failure::Refused) == !decoded.problem.empty(),
                   "the reader's failure does not follow the decoding");
        for (const double expected : decoded.numbers) {
            double value = 0.0;
            FUZZ_CHECK(reader->Read(value), "the reader gives fewer numbers than decoded");
            FUZZ_CHECK(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected),
                       "the reader gives %a instead of %a", value, expected);
        }
        double extra = 0.0;
        FUZZ_CHECK(!reader->Read(extra), "the reader gives more numbers than decoded");
    } else {
        CheckMatrixMarket(bytes);
    }
    return 0;
}

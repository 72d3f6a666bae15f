// The readers of NumPy .npy and Matrix Market files over arbitrary bytes:
// each either refuses the file with a reason and no numbers, or gives as
// many numbers as its header announces; nothing reads outside the bytes or
// trips the sanitizers. The run's hook is driven too, so that the reader it
// makes of the decoded numbers gives them back in order, bit for bit.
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

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t kMaxNumbers = 4096;

void CheckDecoded(const tarvex::DecodedNumbers& decoded)
{
    FUZZ_CHECK(decoded.problem.empty() || decoded.numbers.empty(), "a refused file gives %zu numbers",
               decoded.numbers.size());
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
        CheckDecoded(tarvex::DecodeMatrixMarket(bytes, kMaxNumbers));
    }
    return 0;
}

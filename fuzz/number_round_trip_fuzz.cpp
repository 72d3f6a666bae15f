// Values written by NumberWriter and read back by NumberReader. The input's
// bytes are taken as doubles, 8 bytes each (any bit pattern: NaNs,
// infinities, subnormals, zeros of both signs).
//
// - The text of each value at every precision is C's %.*g with the exponent
//   widened to three digits, and the written file is those texts at the run's
//   precision, each followed by CR LF.
// - Read back, a finite value gives the value of its 15-digit text, which
//   lies within half a unit of the 15th digit of the value written; a value
//   of normal magnitude, written again, gives the same text.
#include "fuzz_support.h"
#include "literal_rules.h"
#include "run/number_format.h"
#include "run/number_reader.h"
#include "run/number_writer.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// %.*g with d digits, the exponent widened to at least three digits.
std::string WidenedG(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    std::string s = text;
    const std::size_t e = s.find('e');
    if (e != std::string::npos && s.size() - e == 4)
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(e) + 2, '0');
    return s == "-0" ? "0" : s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<double> values(size / 8);
    if (!values.empty())
        std::memcpy(values.data(), data, values.size() * 8);

    for (const double v : values) {
        if (!std::isfinite(v))
            continue;
        for (int precision = 0; precision <= 17; ++precision) {
            const std::string text = tarvex::FormatNumber(v, precision);
            const std::string expected = WidenedG(v, tarvex::SignificantDigits(precision));
            FUZZ_CHECK(text == expected, "%a at precision %d is \"%s\", %%g gives \"%s\"", v, precision, text.c_str(),
                       expected.c_str());
        }
    }

    const fuzz::MemoryFile file;
    {
        tarvex::NumberWriter writer(file.Name());
        writer.SetPrecision(16);
        for (const double v : values) {
            writer.Write(v);
            writer.WriteText("\n");
        }
        writer.Close();
        FUZZ_CHECK(!writer.IsFailed(), "writing failed: %d", writer.ErrorNumber());
    }
    std::string expectedFile;
    for (const double v : values)
        expectedFile += literal::Text(v) + "\r\n";
    const std::string written = file.Content();
    FUZZ_CHECK(written == expectedFile, "wrote \"%s\" instead of \"%s\"", fuzz::Printable(written).c_str(),
               fuzz::Printable(expectedFile).c_str());

    tarvex::NumberReader reader(file.Name());
    for (const double v : values) {
        double back = 0.0;
        const bool ok = reader.Read(back);
        if (!std::isfinite(v)) {
            // 1.#INF and the like read as their first digit, and the reader
            // then stops at the '#'.
            FUZZ_CHECK(ok && std::fabs(back) == 1.0, "%s read back as %.17g", literal::Text(v).c_str(), back);
            FUZZ_CHECK(!reader.Read(back), "the '#' of %s read as a number", literal::Text(v).c_str());
            break;
        }
        const std::string text = literal::Text(v);
        double expected = 0.0;
        literal::Reader(text).Read(expected);
        FUZZ_CHECK(ok && std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(expected),
                   "%s (of %a) read back as %a", text.c_str(), v, back);
        if (std::fabs(back) < DBL_MIN || std::isinf(back))
            continue;
        // Half a unit of the 15th digit, and the rounding of the read.
        FUZZ_CHECK(std::fabs(back - v) <= std::fabs(v) * 5e-15 + std::fabs(back) * DBL_EPSILON, "%a read back as %a",
                   v, back);
        FUZZ_CHECK(tarvex::FormatNumber(back, 16) == text, "%s read back as %a, which is written %s", text.c_str(),
                   back, tarvex::FormatNumber(back, 16).c_str());
    }
    return 0;
}

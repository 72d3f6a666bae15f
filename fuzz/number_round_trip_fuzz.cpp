// Values written by NumberWriter and read back by NumberReader. The input's
// bytes are taken as doubles, 8 bytes each (any bit pattern: NaNs,
// infinities, subnormals, zeros of both signs).
//
// - The text of each value is C's %.*g with the exponent widened to three
//   digits, at the run's precision and at one more precision from 0 to 17
//   that the input's hash picks for it (each input takes every precision in
//   turn along its values, so all of them are checked across inputs), and
//   the written file is those texts at the run's precision, each followed by
//   CR LF.
//   Infinities and NaNs are written as the plain rules say (1.#INF, ...).
// - Read back, a finite value gives the value of its 15-digit text (C's
//   strtod, a subnormal read as zero), which lies within half a unit of the
//   15th digit of the value written; a value of normal magnitude, written
//   again, gives the same text.
//
// A hash of the input picks the costly forms for 1 input in 16: there %g is
// C's snprintf and the values go through a file in memory (memfd), written
// by name and read back by name. Otherwise %g is std::to_chars in its
// general form with that precision (which the C++ standard defines as
// printf's %.*g in the C locale), the writer appends to a string and the
// reader takes that string.
#include "fuzz_support.h"
#include "literal_rules.h"
#include "run/number_format.h"
#include "run/number_reader.h"
#include "run/number_writer.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// %.*g of a finite value with d digits into out, the exponent widened to at
// least three digits and "-0" written "0"; returns the length. snprintf or
// std::to_chars gives the %g text.
std::size_t WidenedG(double value, int digits, bool bySnprintf, char (&out)[64])
{
    std::size_t length = 0;
    if (bySnprintf) {
        length = static_cast<std::size_t>(std::snprintf(out, sizeof out, "%.*g", digits, value));
    } else {
        const std::to_chars_result r =
            std::to_chars(out, out + sizeof out - 1, value, std::chars_format::general, digits);
        length = static_cast<std::size_t>(r.ptr - out);
    }
    const char* e = static_cast<const char*>(std::memchr(out, 'e', length));
    if (e != nullptr && out + length - e == 4) {
        const std::size_t at = static_cast<std::size_t>(e - out) + 2;
        std::memmove(out + at + 1, out + at, length - at);
        out[at] = '0';
        ++length;
    }
    if (length == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        length = 1;
    }
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The values are read from the input where they lie: no copy of it.
    const std::size_t count = size / 8;
    const auto valueAt = [data](std::size_t i) {
        double v;
        std::memcpy(&v, data + i * 8, sizeof v);
        return v;
    };

    // The solution file's precision.
    constexpr int kRunPrecision = 16;
    const std::uint32_t hash = fuzz::InputHash(data, size);
    // 1 input in 16 takes the costly forms.
    const bool costly = hash % 16 == 0;

    // The %g text of v at a precision, checked against FormatNumber.
    const auto checkedText = [&](double v, int precision, char(&reference)[64]) {
        char text[tarvex::kMaxFormattedLength];
        const std::string_view formatted(text, tarvex::FormatNumber(v, precision, text));
        const std::size_t length = WidenedG(v, tarvex::SignificantDigits(precision), costly, reference);
        FUZZ_CHECK(formatted == std::string_view(reference, length), "%a at precision %d is \"%.*s\", %%g gives \"%.*s\"",
                   v, precision, static_cast<int>(formatted.size()), formatted.data(), static_cast<int>(length),
                   reference);
        return std::string_view(reference, length);
    };
    // The file is to hold the texts at the solution file's precision, each
    // ending at ends[i] (the writer's own text is checked there). Each value
    // is checked at one more precision that the hash picks, a different one
    // for each next value.
    // Kept from one input to the next, as an allocation per input is costly
    // under ASan; what the product reads and writes is made afresh.
    static std::string expectedFile;
    static std::vector<std::size_t> ends;
    expectedFile.clear();
    ends.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const double v = valueAt(i);
        char reference[64];
        if (std::isfinite(v)) {
            const int precision = static_cast<int>((hash / 16 + i * 7) % 18);
            const std::string_view checked = checkedText(v, precision, reference);
            // The same digits give the same text: no second conversion.
            if (tarvex::SignificantDigits(precision) == tarvex::SignificantDigits(kRunPrecision))
                expectedFile += checked;
            else
                expectedFile.append(reference, WidenedG(v, tarvex::SignificantDigits(kRunPrecision), costly, reference));
        } else {
            expectedFile += literal::Text(v);
        }
        ends.push_back(expectedFile.size());
        expectedFile += "\r\n";
    }

    std::optional<fuzz::MemoryFile> file;
    std::string written;
    // One allocation for what the writer appends, not one per doubling.
    if (!costly)
        written.reserve(expectedFile.size());
    {
        std::optional<tarvex::NumberWriter> opened;
        if (costly)
            opened.emplace(file.emplace().Name());
        else
            opened.emplace(written);
        tarvex::NumberWriter& writer = *opened;
        writer.SetPrecision(kRunPrecision);
        for (std::size_t i = 0; i < count; ++i) {
            writer.Write(valueAt(i));
            writer.WriteText("\n");
        }
        writer.Close();
        FUZZ_CHECK(!writer.IsFailed(), "writing failed: %d", writer.ErrorNumber());
    }
    if (costly)
        written = file->Content();
    FUZZ_CHECK(written == expectedFile, "wrote \"%s\" instead of \"%s\"", fuzz::Printable(written).c_str(),
               fuzz::Printable(expectedFile).c_str());

    std::optional<tarvex::NumberReader> reader;
    if (costly)
        reader.emplace(file->Name());
    else
        reader.emplace(written.data(), written.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double v = valueAt(i);
        const std::size_t first = i == 0 ? 0 : ends[i - 1] + 2;
        // The text, and the same with a terminating zero for strtod.
        const std::string_view text(expectedFile.data() + first, ends[i] - first);
        char terminated[64] = {};
        text.copy(terminated, sizeof terminated - 1);
        double back = 0.0;
        const bool ok = reader->Read(back);
        if (!std::isfinite(v)) {
            // 1.#INF and the like read as their first digit, and the reader
            // then stops at the '#'.
            FUZZ_CHECK(ok && std::fabs(back) == 1.0, "%s read back as %.17g", terminated, back);
            FUZZ_CHECK(!reader->Read(back), "the '#' of %s read as a number", terminated);
            break;
        }
        double expected = std::strtod(terminated, nullptr);
        if (std::fabs(expected) < DBL_MIN)
            expected = std::copysign(0.0, expected);
        FUZZ_CHECK(ok && std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(expected),
                   "%s (of %a) read back as %a", terminated, v, back);
        if (std::fabs(back) < DBL_MIN || std::isinf(back))
            continue;
        // Half a unit of the 15th digit, and the rounding of the read.
        FUZZ_CHECK(std::fabs(back - v) <= std::fabs(v) * 5e-15 + std::fabs(back) * DBL_EPSILON, "%a read back as %a",
                   v, back);
        char again[tarvex::kMaxFormattedLength];
        const std::string_view rewritten(again, tarvex::FormatNumber(back, kRunPrecision, again));
        FUZZ_CHECK(rewritten == text, "%s read back as %a, which is written %.*s", terminated, back,
                   static_cast<int>(rewritten.size()), rewritten.data());
    }
    return 0;
}

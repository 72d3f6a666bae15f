// NumberReader::ReadMany over arbitrary bytes against the same reader's
// reads one at a time (which number_reader_fuzz holds to the reading
// rules): the same values to the bit, count, state, failure, line, quoted
// text and the failing word as a message describes it, and the same reads
// after it.
//
// Input: one byte of setup, then the file's bytes. The setup byte picks the
// bulk read's block size (16 to 256 bytes) and smallest piece (1 to 5
// bytes), so that blocks and pieces end at every offset of short inputs.
// The bytes come from memory or, for 1 input in 64 by a hash of all its
// bytes (system calls cost more than all the rest), from a file in memory
// (memfd), which the reader reads by its pieces side by side
// (run/side_by_side_read.h); both readers open the same file.
// One thread: waking others for each tiny block would cost more than all
// the rest (the reader's tests read such pieces on several threads).
#include "fuzz_support.h"
#include "run/number_reader.h"
#include "run/read_failure_text.h"

#include "core/thread_pool.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tarvex::NumberReader;

// Reads past the first failure that are still compared.
constexpr int kReadsPastTheEnd = 2;

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The reader on content, from memory or from a file in memory (its own
// open of it, so that its offset is its own).
class Opened {
public:
    Opened(std::string_view content, const fuzz::MemoryFile* file)
    {
        if (file != nullptr)
            m_reader.emplace(file->Name());
        else
            m_reader.emplace(content.data(), content.size());
    }
    NumberReader& Reader() { return *m_reader; }

private:
    std::optional<NumberReader> m_reader;
};

bool SameSite(const tarvex::ReadFailureSite& a, const tarvex::ReadFailureSite& b)
{
    return a.word == b.word && a.readStart == b.readStart && a.wordCutBefore == b.wordCutBefore &&
           a.wordCutAfter == b.wordCutAfter && a.following == b.following && a.startsLine == b.startsLine &&
           a.firstRead == b.firstRead;
}

std::string Described(const NumberReader& reader)
{
    const NumberReader::Failure failure = reader.GetFailure();
    return failure == NumberReader::Failure::NotANumber || failure == NumberReader::Failure::TooLong
               ? tarvex::DescribeFailedText(reader.FailureSite())
               : std::string();
}

// Whether the failing words are described alike. Equal sites are described
// alike; only sites that differ are worth describing (each description
// costs more than the rest of a short input's checks).
bool DescribedAlike(const NumberReader& a, const NumberReader& b)
{
    return (a.GetFailure() == b.GetFailure() && SameSite(a.FailureSite(), b.FailureSite())) ||
           Described(a) == Described(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const bool oneThread = [] {
        tarvex::SetMaxThreads(1);
        return true;
    }();
    (void)oneThread;
    const std::uint8_t setup = data[0];
    const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<fuzz::MemoryFile> file;
    if (fuzz::InputHash(data, size) % 64 == 0)
        file.emplace(content);
    const fuzz::MemoryFile* const source = file ? &*file : nullptr;

    // Kept from one input to the next: their memory is allocated once.
    static std::vector<double> values;
    static std::vector<double> got;

    // One at a time, to the first failure.
    Opened single(content, source);
    values.clear();
    for (double value = 0; single.Reader().Read(value);)
        values.push_back(value);

    Opened bulk(content, source);
    NumberReader::BulkOptions options;
    options.blockSize = 16 + setup % 31 * 8;
    options.minPiece = 1 + setup / 31 % 5;
    // One number more than there are, so that the bulk read meets the
    // failure too.
    got.assign(values.size() + 1, 42.0);
    const std::uint64_t read = bulk.Reader().ReadMany(got.data(), got.size(), options);
    FUZZ_CHECK(read == values.size(), "ReadMany read %llu numbers, Read %zu in \"%s\"",
               static_cast<unsigned long long>(read), values.size(), fuzz::Printable(content).c_str());
    for (std::size_t i = 0; i < values.size(); ++i)
        FUZZ_CHECK(Same(got[i], values[i]), "ReadMany gives %.17g as number %zu, Read %.17g in \"%s\"", got[i], i + 1,
                   values[i], fuzz::Printable(content).c_str());
    for (int past = 0; past < kReadsPastTheEnd; ++past) {
        double a = 42.0, b = 42.0;
        FUZZ_CHECK(bulk.Reader().Read(a) == single.Reader().Read(b) && Same(a, b), "a read after the end differs");
    }
    const NumberReader& s = single.Reader();
    const NumberReader& m = bulk.Reader();
    FUZZ_CHECK(m.GetState() == s.GetState() && m.GetFailure() == s.GetFailure() && m.NumbersRead() == s.NumbersRead(),
               "ReadMany ends in state %d with failure %d after %llu numbers, Read in %d with %d after %llu in \"%s\"",
               static_cast<int>(m.GetState()), static_cast<int>(m.GetFailure()),
               static_cast<unsigned long long>(m.NumbersRead()), static_cast<int>(s.GetState()),
               static_cast<int>(s.GetFailure()), static_cast<unsigned long long>(s.NumbersRead()),
               fuzz::Printable(content).c_str());
    FUZZ_CHECK(m.FailureLine() == s.FailureLine() && m.FailureText() == s.FailureText() &&
                   m.TextAfterEndByte() == s.TextAfterEndByte() && DescribedAlike(m, s),
               "ReadMany fails on line %llu at \"%s\" (%s), Read on line %llu at \"%s\" (%s) in \"%s\"",
               static_cast<unsigned long long>(m.FailureLine()), m.FailureText().c_str(), Described(m).c_str(),
               static_cast<unsigned long long>(s.FailureLine()), s.FailureText().c_str(), Described(s).c_str(),
               fuzz::Printable(content).c_str());
    return 0;
}

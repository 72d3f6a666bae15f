#include "run/solution_writing.h"

#include "run/npy_format.h"
#include "run/number_writer.h"
#include "run/run_failures.h"

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace tarvex {

namespace {

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The C form of an infinity or NaN.
const char* CText(double value)
{
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

void WriteSolution(const SolutionSink& sink, const Vector& x, RunObserver* observer, std::size_t j, std::size_t k,
                   InfNanForm infNan)
{
    const int n = x.m_count;
    const double values = static_cast<double>(n) * static_cast<double>(k);
    const std::unique_ptr<NumberWriter> writer = sink.Open();
    if (EndsWith(sink.Name(), ".npy")) {
        const std::string header = NpyHeader(static_cast<std::uint64_t>(n));
        writer->WriteBytes(header.data(), header.size());
        // Little-endian doubles, whatever the processor.
        static_assert(std::endian::native == std::endian::little, "the .npy writer writes the native doubles");
        writer->WriteBytes(reinterpret_cast<const char*>(x.m_data), sizeof(double) * static_cast<std::size_t>(n));
        if (observer && n > 0)
            observer->OnProgress(RunStage::Writing, static_cast<double>(j + 1) * static_cast<double>(n) / values);
        writer->Close();
        if (writer->IsFailed())
            ThrowWriteFailure(*writer, sink.Name());
        return;
    }
    writer->SetPrecision(16);
    for (int i = 0; i < n && !writer->IsFailed(); ++i) {
        const double value = x.GetAt(i);
        if (infNan == InfNanForm::C && !std::isfinite(value))
            writer->WriteText(CText(value));
        else
            writer->Write(value);
        writer->WriteText("\n");
        if (observer && ((i & 1023) == 1023 || i + 1 == n))
            observer->OnProgress(RunStage::Writing, (static_cast<double>(j) * static_cast<double>(n) + i + 1) / values);
    }
    writer->Close();
    if (writer->IsFailed())
        ThrowWriteFailure(*writer, sink.Name());
}

} // namespace tarvex

#include "run/solution_writing.h"

#include "run/number_writer.h"
#include "run/run_failures.h"

#include <memory>

namespace tarvex {

void WriteSolution(const SolutionSink& sink, const Vector& x, RunObserver* observer, std::size_t j, std::size_t k)
{
    const int n = x.m_count;
    const double values = static_cast<double>(n) * static_cast<double>(k);
    const std::unique_ptr<NumberWriter> writer = sink.Open();
    writer->SetPrecision(16);
    for (int i = 0; i < n && !writer->IsFailed(); ++i) {
        writer->Write(x.GetAt(i));
        writer->WriteText("\n");
        if (observer && ((i & 1023) == 1023 || i + 1 == n))
            observer->OnProgress(RunStage::Writing, (static_cast<double>(j) * static_cast<double>(n) + i + 1) / values);
    }
    writer->Close();
    if (writer->IsFailed())
        ThrowWriteFailure(*writer, sink.Name());
}

} // namespace tarvex

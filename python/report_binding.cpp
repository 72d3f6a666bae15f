#include "python/report_binding.h"

#include "run/number_format.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace py = pybind11;

namespace tarvex::python {

namespace {

// A step or position of the summary, None where there is none (-1).
py::object StepOrNone(long step) { return step < 0 ? py::none() : py::object(py::int_(step)); }

std::vector<std::string> WarningTexts(const RunReport& r)
{
    std::vector<std::string> texts;
    for (const RunWarning& warning : r.warnings)
        texts.push_back(warning.text);
    return texts;
}

} // namespace

void BindReport(py::module_& m)
{
    py::class_<RunReport>(m, "Report", R"(What a solve or a run found out about its answer.

The elimination's summary (the same for every right-hand side of one
elimination), the discrepancy and backward error of the solution, and the
warnings tarvex-solve would print for it, in plain words.)")
        .def_property_readonly(
            "order", [](const RunReport& r) { return r.order; }, "The order n of the system.")
        .def_property_readonly(
            "exchanges", [](const RunReport& r) { return r.elimination.exchanges; },
            "Rows exchanged, each at an exactly zero pivot.")
        .def_property_readonly(
            "zero_pivots", [](const RunReport& r) { return r.elimination.zeroPivots; },
            "Zero pivots left: columns with no row to exchange (or the last pivot, never tested).")
        .def_property_readonly(
            "first_zero_pivot", [](const RunReport& r) { return StepOrNone(r.elimination.firstZeroPivot); },
            "The step (column, from 0) of the first zero pivot left, or None.")
        .def_property_readonly(
            "smallest_pivot",
            [](const RunReport& r) {
                return r.elimination.smallestPivotStep < 0 ? py::none() : py::object(py::float_(r.elimination.smallestPivot));
            },
            "The smallest pivot magnitude |u(t, t)| (NaN pivots passed over), or None.")
        .def_property_readonly(
            "smallest_pivot_step", [](const RunReport& r) { return StepOrNone(r.elimination.smallestPivotStep); },
            "The step (from 0) of the smallest pivot, or None.")
        .def_property_readonly(
            "growth", [](const RunReport& r) { return r.elimination.Growth(); },
            "max|U| / max|A|: how much the elements grew in the elimination.")
        .def_property_readonly(
            "backward_error", [](const RunReport& r) { return r.backwardError; },
            "eta = ||A x - b|| / (||A|| ||x|| + ||b||) (2-norms, Frobenius norm of A); above about 1e-8 the "
            "solution is inaccurate.")
        .def_property_readonly(
            "discrepancy", [](const RunReport& r) { return static_cast<double>(r.discrepancy); },
            "The sum of squares of A x - b, rounded to a 32-bit float as tarvex-solve prints it.")
        .def_property_readonly(
            "solution_finite", [](const RunReport& r) { return r.solutionFinite; },
            "Whether every element of x is finite.")
        .def_property_readonly(
            "kernels", [](const RunReport& r) { return r.kernels; },
            "The name of the kernel set the elimination used, e.g. 'avx2-4x12-d1' (TARVEX_KERNELS narrows the "
            "choice); the same bits whichever set it is.")
        .def_property_readonly(
            "pivoting", [](const RunReport& r) { return r.pivoting == Pivoting::kPartial ? "partial" : "method"; },
            "The elimination used: 'method' (an exchange only at a zero pivot) or 'partial'.")
        .def_property_readonly(
            "condition",
            [](const RunReport& r) { return r.estimated ? py::object(py::float_(r.condition)) : py::none(); },
            "The 1-norm condition of A with its rows scaled to a largest element of 1, estimated from the "
            "elimination's factors (infinite when singular), or None where it was not estimated.")
        .def_property_readonly(
            "rcond", [](const RunReport& r) { return r.estimated ? py::object(py::float_(r.rcond)) : py::none(); },
            "1 / condition; below the machine epsilon the matrix is singular to working precision.")
        .def_property_readonly(
            "error_bound",
            [](const RunReport& r) { return r.estimated ? py::object(py::float_(r.errorBound)) : py::none(); },
            "A bound on ||x - x*||_1 / ||x||_1 for the exact solution x*; above 1e-6 a warning says from which "
            "significant digit x may be wrong.")
        .def_property_readonly(
            "refinement_steps",
            [](const RunReport& r) { return r.refined ? py::object(py::int_(r.refinementSteps)) : py::none(); },
            "The corrections iterative refinement added to x, or None without refine.")
        .def_property_readonly(
            "backward_error_before_refinement",
            [](const RunReport& r) {
                return r.refined ? py::object(py::float_(r.backwardErrorBeforeRefinement)) : py::none();
            },
            "eta of x before refinement, or None without refine.")
        .def_property_readonly("warnings", &WarningTexts,
                               "Why the answer cannot be trusted as it stands, one sentence each; empty when "
                               "nothing is wrong.")
        .def("__repr__", [](const RunReport& r) {
            return "<tarvex.Report order=" + std::to_string(r.order) +
                   " exchanges=" + std::to_string(r.elimination.exchanges) +
                   " zero_pivots=" + std::to_string(r.elimination.zeroPivots) +
                   " backward_error=" + FormatNumber(r.backwardError, 6) + " kernels=" + r.kernels +
                   " warnings=" + std::to_string(r.warnings.size()) + ">";
        });
}

} // namespace tarvex::python

// tarvex.solve and tarvex._reference_solve: the method on NumPy arrays.
#include "core/reference_elimination.h"
#include "python/array_conversion.h"
#include "python/bindings.h"
#include "python/python_words.h"
#include "python/stacked_solve.h"
#include "run/matrix_columns.h"
#include "run/run_computation.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace tarvex::python {

namespace {

// a and b checked and converted: a square, b with as many rows.
struct System {
    py::array a;
    py::array b;
};

System Prepare(py::handle aValue, py::handle bValue)
{
    System s{Float64Array(aValue, "a"), Float64Array(bValue, "b")};
    if (s.a.ndim() != 2 || s.a.shape(0) != s.a.shape(1))
        throw py::value_error("a must be a square 2-D array of shape (n, n); its shape is " + ShapeText(s.a));
    const py::ssize_t n = s.a.shape(0);
    if (s.b.ndim() != 1 && s.b.ndim() != 2)
        throw py::value_error("b must be a 1-D array of shape (n,) or a 2-D array of shape (n, k); its shape is " +
                              ShapeText(s.b));
    if (s.b.shape(0) != n)
        throw py::value_error("b must have as many rows as a, " + std::to_string(n) + "; its shape is " +
                              ShapeText(s.b));
    return s;
}

// Each warning of the reports as a tarvex.ResultWarning, at the caller of
// solve(); with several columns, those about the matrix once and the others
// naming their column. where names the system of a stack ("" for none).
void Warn(const std::vector<RunReport>& reports, bool columns, const std::string& system = std::string())
{
    const py::object warn = py::module_::import("warnings").attr("warn");
    const py::object category = py::module_::import("tarvex").attr("ResultWarning");
    for (std::size_t j = 0; j < reports.size(); ++j)
        for (const RunWarning& warning : reports[j].warnings) {
            if (warning.ofMatrixFile && j > 0)
                continue;
            const std::string where = columns && !warning.ofMatrixFile ? "column " + std::to_string(j) + ": " : "";
            warn(system + where + warning.text, category, 1); // at the caller of solve()
        }
}

// The fast method (the run over arrays) or the plain one, on the columns
// of b. Every fast solve is judged: its warnings are issued whether or not
// the report is asked for. Called without the interpreter lock.
// With workIn (a itself, a copy of elements: the caller's array,
// row-major), the elimination works in a and leaves it empty, and the
// residuals read elements.
RunResult SolveArrays(const Matrix& a, const Matrix& b, bool plain, Pivoting pivoting, bool refine,
                      Matrix* workIn = nullptr, const double* elements = nullptr)
{
    RunResult result;
    if (plain) {
        // The plain method knows one column at a time.
        for (int c = 0; c < b.m_columns; ++c)
            result.x.push_back(ReferenceComputeSolution(a, ColumnOf(b, c)));
        return result;
    }
    RunRequest request;
    request.inputs = RunArrays{&a, &b, workIn, elements};
    request.options.report = true;
    request.options.pivoting = pivoting;
    request.options.refine = refine;
    return Run(request);
}

// The reports of a result in Python's words: one for a vector b, a list for
// the columns of a matrix.
py::object Reports(RunResult& result, int n, bool columns)
{
    InSolveWords(result.reports, n, columns);
    if (!columns)
        return py::cast(result.reports.front());
    return py::cast(result.reports);
}

// solve on a system or a stack of them; the interpreter is free for other
// threads meanwhile. With report, also the report of each column: one for
// a vector, a list for the columns of a matrix (for a stack, a list of
// those).
py::object SolveSystem(py::handle aValue, py::handle bValue, bool plain, bool report,
                       const std::string& pivoting = "method", bool refine = false)
{
    const std::optional<Pivoting> method = PivotingOf(pivoting);
    if (!method)
        throw py::value_error(PivotingError(pivoting));
    if (IsStack(aValue)) {
        std::size_t system = 0;
        return SolveStack(
            aValue, bValue, report,
            [&](Matrix& a, const Matrix& b, const double* elements) {
                return SolveArrays(a, b, plain, *method, refine, plain ? nullptr : &a, elements);
            },
            [&](RunResult& result, bool columns) {
                if (plain)
                    return py::object(py::none());
                py::object reports = Reports(result, result.order, columns);
                Warn(result.reports, columns, "system " + std::to_string(system) + ": ");
                ++system;
                return reports;
            });
    }
    const System s = Prepare(aValue, bValue);
    // The elimination works in this copy; the residuals read the caller's
    // array (s.a, C-ordered float64 already or made so).
    Matrix a = ToMatrix(s.a);
    const int n = a.m_rows;
    const bool columns = s.b.ndim() == 2;
    const Matrix b = ToMatrix(s.b); // n x 1 for a 1-D b
    RunResult result;
    {
        py::gil_scoped_release unlocked;
        result = SolveArrays(a, b, plain, *method, refine, &a, static_cast<const double*>(s.a.data()));
    }
    py::array x = columns ? FromColumns(result.x, b.m_rows) : FromVector(result.x.front());
    if (plain)
        return x;
    const py::object reports = Reports(result, n, columns);
    Warn(result.reports, columns);
    if (!report)
        return x;
    return py::make_tuple(x, reports);
}

const char kSolveDoc[] = R"(solve(a, b, report=False, pivoting="method", refine=False) -> numpy.ndarray, or (x, report)

Solves a x = b by the method and returns x as a new float64 array.

pivoting="partial" chooses each step's pivot row by size (partial pivoting
as on the unscaled matrix), stable where the method breaks down, with the
same bits on every processor and thread count. refine=True refines x on the
elimination's factors with a double-double residual (each column on its
own). Without them x is bit for bit the method's.

Stacks of systems are taken as numpy.linalg.solve takes them: a of shape
(..., n, n) and b of shape (..., n) (one dimension fewer than a) or
(..., n, k), their leading dimensions broadcast together; each system of
the stack is solved bit for bit as alone, and many small systems are
spread over the threads. With report=True a stack gives a list of the
systems' reports, in C order.

a is an (n, n) array, b an (n,) array or an (n, k) array of k right-hand
sides (one elimination for all of them; column j of x is bit for bit the
solution for column j alone). Anything numpy.asarray takes will do; other
dtypes than float64 (booleans, integers, float16, float32) and any layout or
byte order are converted, complex numbers and floats wider than float64 are
refused with TypeError, and wrong shapes with ValueError. The inputs are not
changed. The interpreter lock is released while the system is solved, so
other Python threads run meanwhile (several solves at once share the
processors). A singular system is not an error: x then holds infinities or
NaNs, as tarvex-solve writes them; each warning tarvex-solve would print (a
singular or ill-conditioned matrix, "x may be wrong from its k-th
significant digit", the method's breakdown) is issued as a
tarvex.ResultWarning, with or without report.

With report=True the result is (x, report): a tarvex.Report for a 1-D b,
a list of one per column for a 2-D b, with the row exchanges, zero pivots
left, the smallest pivot, the growth, the backward error, the condition
estimate, the error bound, the refinement and the warnings.)";

const char kReferenceDoc[] = R"(_reference_solve(a, b) -> numpy.ndarray

The same solution as solve(a, b), computed by the plain transcription of the
method (about n**3 divisions on one thread): the yardstick the fast solve is
checked against. For tests.)";

} // namespace

void BindSolve(py::module_& m)
{
    m.def(
        "solve",
        [](py::handle a, py::handle b, bool report, const std::string& pivoting, bool refine) {
            return SolveSystem(a, b, false, report, pivoting, refine);
        },
        py::arg("a"), py::arg("b"), py::arg("report") = false, py::arg("pivoting") = "method",
        py::arg("refine") = false, kSolveDoc);
    m.def(
        "_reference_solve", [](py::handle a, py::handle b) { return SolveSystem(a, b, true, false); }, py::arg("a"),
        py::arg("b"), kReferenceDoc);
}

} // namespace tarvex::python

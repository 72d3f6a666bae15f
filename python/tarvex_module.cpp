// The Python module tarvex: the method's solutions on NumPy arrays, bit for
// bit what tarvex-solve computes from the same numbers.
#include "core/elimination.h"
#include "core/reference_elimination.h"
#include "python/array_conversion.h"
#include "run/run_computation.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace py = pybind11;

namespace {

using tarvex::Matrix;
using tarvex::Vector;
using tarvex::python::Float64Array;
using tarvex::python::ShapeText;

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

// The fast method (ComputeSolution) or the plain one, on a vector or on the
// columns of a matrix; the interpreter is free for other threads meanwhile.
py::array SolveSystem(py::handle aValue, py::handle bValue, bool plain)
{
    const System s = Prepare(aValue, bValue);
    const Matrix a = tarvex::python::ToMatrix(s.a);
    if (s.b.ndim() == 1) {
        const Vector b = tarvex::python::ToVector(s.b);
        Vector x(0);
        {
            py::gil_scoped_release unlocked;
            x = plain ? tarvex::ReferenceComputeSolution(a, b) : tarvex::ComputeSolution(a, b);
        }
        return tarvex::python::FromVector(x);
    }
    const Matrix b = tarvex::python::ToMatrix(s.b);
    std::optional<Matrix> x;
    {
        py::gil_scoped_release unlocked;
        if (!plain) {
            x.emplace(tarvex::ComputeSolution(a, b));
        } else {
            // The plain method knows one column at a time.
            x.emplace(b);
            for (int c = 0; c < b.m_columns; ++c) {
                Vector column(b.m_rows);
                for (int r = 0; r < b.m_rows; ++r)
                    column.SetAt(r, b.GetAt(r, c));
                const Vector solution = tarvex::ReferenceComputeSolution(a, column);
                for (int r = 0; r < b.m_rows; ++r)
                    x->SetAt(r, c, solution.GetAt(r));
            }
        }
    }
    return tarvex::python::FromMatrix(*x);
}

const char kModuleDoc[] = R"(Exact solutions of dense linear systems by Tarvex's one fixed method.

tarvex solves A x = b by Gaussian elimination with a row exchange only where
a diagonal element is exactly zero, rows cleared by dividing each row by its
own pivot-column element, and back substitution by reciprocals: every
element of x is bit for bit what that method gives in IEEE double, and so
what the tarvex-solve program writes for the same numbers, whatever the
processor and the number of threads (OMP_NUM_THREADS).

Unlike numpy.linalg.solve (LAPACK, partial pivoting), it does not exchange
rows to keep pivots large: a tiny pivot is used as it is, which can make x
inaccurate, and a singular system gives infinities or NaNs instead of an
exception. Check the discrepancy or the backward error where that matters.)";

const char kSolveDoc[] = R"(solve(a, b) -> numpy.ndarray

Solves a x = b by the method and returns x as a new float64 array.

a is an (n, n) array, b an (n,) array or an (n, k) array of k right-hand
sides (one elimination for all of them; column j of x is bit for bit the
solution for column j alone). Anything numpy.asarray takes will do; other
dtypes than float64 (booleans, integers, float16, float32) and any layout or
byte order are converted, complex numbers and floats wider than float64 are
refused with TypeError, and wrong shapes with ValueError. The inputs are not
changed. The interpreter lock is released while the system is solved, so
other Python threads run meanwhile (several solves at once share the
processors). A singular system is not an error: x then holds infinities or
NaNs, as tarvex-solve writes them.)";

const char kReferenceDoc[] = R"(_reference_solve(a, b) -> numpy.ndarray

The same solution as solve(a, b), computed by the plain transcription of the
method (about n**3 divisions on one thread): the yardstick the fast solve is
checked against. For tests.)";

} // namespace

PYBIND11_MODULE(tarvex, m)
{
    m.doc() = kModuleDoc;
    m.attr("__version__") = TARVEX_VERSION;

    m.def(
        "solve", [](py::handle a, py::handle b) { return SolveSystem(a, b, false); }, py::arg("a"), py::arg("b"),
        kSolveDoc);
    m.def(
        "_reference_solve", [](py::handle a, py::handle b) { return SolveSystem(a, b, true); }, py::arg("a"),
        py::arg("b"), kReferenceDoc);

    static py::exception<tarvex::DataFileError> dataFileError(m, "DataFileError", PyExc_OSError);
    dataFileError.attr("__doc__") =
        "A data file that cannot be opened, read or written, or holds what the order does not fit. The message "
        "names the file and says what is wrong, as tarvex-solve's does; the previous solution file is left as "
        "it was.";
}

// The Python module tarvex: the method's solutions on NumPy arrays, bit for
// bit what tarvex-solve computes from the same numbers.
#include "python/bindings.h"
#include "python/data_file_error.h"
#include "python/report_binding.h"
#include "run/run_computation.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {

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

} // namespace

PYBIND11_MODULE(tarvex, m)
{
    m.doc() = kModuleDoc;
    m.attr("__version__") = TARVEX_VERSION;

    tarvex::python::BindReport(m);
    tarvex::python::BindSolve(m);
    tarvex::python::BindFiles(m);
    tarvex::python::BindSolution(m);

    tarvex::python::BindDataFileError(m);
    m.attr("ResultWarning") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "tarvex.ResultWarning",
        "Issued by run() for each warning tarvex-solve prints: the solution cannot be trusted as it stands.",
        PyExc_RuntimeWarning, nullptr));
}

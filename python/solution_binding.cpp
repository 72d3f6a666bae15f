// tarvex.read_solution: a solution file read back, the original forms of
// infinities and NaNs included.
#include "python/array_conversion.h"
#include "python/bindings.h"
#include "run/solution_reading.h"

#include <pybind11/numpy.h>

#include <string>

namespace py = pybind11;

namespace tarvex::python {

namespace {

py::array ReadSolution(py::handle path)
{
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    const std::string name = encoded;
    if (name.find('\0') != std::string::npos)
        throw py::value_error("embedded null byte in the file name");
    Vector x(0);
    {
        py::gil_scoped_release unlocked;
        x = ReadSolutionFile(name.c_str());
    }
    return FromVector(x);
}

const char kReadSolutionDoc[] = R"(read_solution(path) -> numpy.ndarray

The solution file at path (str, bytes or os.PathLike) as a new 1-D float64
array: the text tarvex-solve writes, one number per line, with infinities
and NaNs in the original forms (1.#INF, -1.#INF, -1.#IND, 1.#QNAN, 1.#SNAN,
which numpy.loadtxt misreads) or in C's (inf, -inf, nan, from --inf-nan c),
or a .npy solution file. Each form reads as a value that write_solution
writes in the same form: -1.#IND is the NaN of 0/0 (sign and quiet bits
set), 1.#QNAN and -1.#QNAN other quiet NaNs, 1.#SNAN a signalling NaN.
Raises DataFileError (DataFileNotFoundError for a missing file) naming the
file and what is wrong.)";

} // namespace

void BindSolution(py::module_& m) { m.def("read_solution", &ReadSolution, py::arg("path"), kReadSolutionDoc); }

} // namespace tarvex::python

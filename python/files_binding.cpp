// tarvex.read_matrix, read_column, write_solution and run: the data files of
// tarvex-solve, read and written by the same code, with its messages.
#include "python/array_conversion.h"
#include "python/bindings.h"
#include "python/python_words.h"
#include "run/run_computation.h"
#include "run/run_warnings.h"
#include "run/same_file.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace tarvex::python {

namespace {

// A run over files stores its order in g_dimension, the module-level order
// of the original program: runs and file reads go one at a time for its
// sake, while the interpreter lock is free for the other threads.
std::mutex g_runs;

// A file name from str, bytes or os.PathLike, as the operating system takes
// it. A NUL byte would end the name early and so name another file.
std::string FileName(py::handle path)
{
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    std::string name = encoded;
    if (name.find('\0') != std::string::npos)
        throw py::value_error("embedded null byte in the file name");
    return name;
}

std::vector<std::string> FileNames(py::handle paths)
{
    std::vector<std::string> names;
    for (py::handle path : paths)
        names.push_back(FileName(path));
    return names;
}

// A str, bytes or os.PathLike object, not a sequence of them.
bool IsOnePath(py::handle value)
{
    return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
           py::hasattr(value, "__fspath__");
}

py::array ReadMatrix(py::handle path, int n)
{
    const std::string name = FileName(path);
    std::optional<Matrix> a;
    {
        py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> one(g_runs);
        a.emplace(ReadMatrixFile(name.c_str(), n));
    }
    return FromMatrix(*a);
}

py::array ReadColumn(py::handle path, int n)
{
    const std::string name = FileName(path);
    Vector b(0);
    {
        py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> one(g_runs);
        b = ReadColumnFile(name.c_str(), n);
    }
    return FromVector(b);
}

// The form of infinities and NaNs that inf_nan names.
InfNanForm InfNanOf(const std::string& infNan)
{
    if (infNan == "original")
        return InfNanForm::Original;
    if (infNan == "c")
        return InfNanForm::C;
    throw py::value_error("inf_nan must be \"original\" or \"c\", not \"" + infNan + "\"");
}

void WriteSolution(py::handle path, py::handle xValue, const std::string& infNan)
{
    const InfNanForm form = InfNanOf(infNan);
    const std::string name = FileName(path);
    const py::array array = Float64Array(xValue, "x");
    if (array.ndim() != 1)
        throw py::value_error("x must be a 1-D array of shape (n,); its shape is " + ShapeText(array));
    const Vector x = ToVector(array);
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> one(g_runs);
    WriteSolutionFile(name.c_str(), x, form);
}

// Each warning as a tarvex.ResultWarning; with several right-hand sides
// those about the matrix file once, the others naming their column file,
// as tarvex-solve prints them.
void Warn(const RunResult& result, const RunFiles& files)
{
    const py::object warn = py::module_::import("warnings").attr("warn");
    const py::object category = py::module_::import("tarvex").attr("ResultWarning");
    for (const ListedWarning& listed : ListWarnings(result.reports, files.columns))
        warn(listed.prefix + listed.warning->text, category, 1); // at the caller of run()
}

py::object Run(py::handle matrix, py::handle column, py::handle solution, std::optional<int> n, bool report,
               const std::string& pivoting, bool refine, const std::string& infNan)
{
    const InfNanForm form = InfNanOf(infNan);
    const std::optional<Pivoting> method = PivotingOf(pivoting);
    if (!method)
        throw py::value_error(PivotingError(pivoting));
    const std::string matrixName = FileName(matrix);
    const bool one = IsOnePath(column);
    if (one != IsOnePath(solution))
        throw py::type_error("column and solution must both be file names, or both sequences of file names");
    const std::vector<std::string> columns = one ? std::vector<std::string>{FileName(column)} : FileNames(column);
    const std::vector<std::string> solutions = one ? std::vector<std::string>{FileName(solution)} : FileNames(solution);
    if (columns.empty() || columns.size() != solutions.size())
        throw py::value_error(std::to_string(columns.size()) + " column files and " + std::to_string(solutions.size()) +
                              " solution files: give each column file its own solution file");
    // A solution written over another or over an input would lose it.
    if (const std::string clash = SolutionFileClash(matrixName, columns, solutions); !clash.empty())
        throw py::value_error(clash);
    RunFiles files{NumberSource(matrixName), {}};
    for (std::size_t j = 0; j < columns.size(); ++j)
        files.columns.push_back({NumberSource(columns[j]), SolutionSink(solutions[j])});

    RunRequest request;
    request.inputs = files;
    request.order = n ? RunOrder(*n) : RunOrder::FromColumnFile();
    request.options.pivoting = *method;
    request.options.refine = refine;
    request.options.infNan = form;
    RunResult result;
    {
        py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> exclusive(g_runs);
        try {
            result = tarvex::Run(request);
        } catch (const DataFileError& error) {
            // Python's words, the file and the errno kept.
            DataFileFailure failure(PythonFailureText(error.Failure()));
            failure.fileName = error.Failure().fileName;
            failure.errorNumber = error.Failure().errorNumber;
            throw DataFileError(failure);
        }
    }
    InFileRunWords(result.reports);
    Warn(result, files);
    std::vector<float> discrepancies;
    for (const RunReport& r : result.reports)
        discrepancies.push_back(r.discrepancy);
    py::object value = one ? py::object(py::float_(discrepancies.front())) : py::cast(discrepancies);
    if (!report)
        return value;
    return py::make_tuple(value, one ? py::cast(result.reports.front()) : py::cast(result.reports));
}

const char kReadMatrixDoc[] = R"(read_matrix(path, n) -> numpy.ndarray

The n x n matrix file at path (str, bytes or os.PathLike), read as
tarvex-solve reads it: decimal numbers separated by whitespace, row by row,
the point as decimal separator whatever the locale; numbers after the n * n
needed are ignored. Raises DataFileError with tarvex-solve's message when
the file cannot be read or holds too few numbers or text that is not a
number, ValueError for an order outside 0 to 1048576, and MemoryError
where the matrix does not fit.)";

const char kReadColumnDoc[] = R"(read_column(path, n) -> numpy.ndarray

The n elements of the column file at path, read as read_matrix reads.)";

const char kWriteSolutionDoc[] = R"(write_solution(path, x, inf_nan="original") -> None

Writes the 1-D array x to the solution file at path as tarvex-solve writes
it: one value per line with 15 significant digits, CR LF line ends,
infinities and NaNs as 1.#INF, -1.#IND and the like, or with inf_nan="c" as
inf, -inf and nan (what C's strtod, NumPy and Octave read back); a path
ending in .npy gets a .npy file of every bit of x. The previous file is
replaced only once the new one is complete; DataFileError where it cannot
be written.)";

const char kRunDoc[] = R"(run(matrix, column, solution, n=None, report=False, pivoting="method", refine=False) -> float

Does what tarvex-solve -m matrix -c column -s solution [-n n] does: reads
both files, solves, writes the solution file and returns the discrepancy
(the sum of squares of A x - b, as the 32-bit float the program prints).
Without n the order is the count of numbers in the column file, and the
matrix file must hold exactly its square; with n, a file holding more
numbers than the order uses gets a warning. column and solution may also
be equal-length sequences of file names: several right-hand sides with one
elimination, each solution file that of a run alone, and a list of
discrepancies returned. Read errors raise DataFileError with the program's
message, before any solution is written; a solution file named twice, or
under two names, or that is an input file raises ValueError, as the program
refuses it, before anything is read. Each warning the program prints
(a singular matrix, an input beyond the double range, an inaccurate or
non-finite solution, unused numbers, an ill-conditioned matrix, the
method's breakdown) is issued as a tarvex.ResultWarning. pivoting and
refine are tarvex-solve's --pivoting and --refine.
With report=True the result is (discrepancy, report), or (list, list).
inf_nan="c" writes infinities and NaNs as inf, -inf and nan, as
tarvex-solve --inf-nan c does.)";

} // namespace

void BindFiles(py::module_& m)
{
    m.def("read_matrix", &ReadMatrix, py::arg("path"), py::arg("n"), kReadMatrixDoc);
    m.def("read_column", &ReadColumn, py::arg("path"), py::arg("n"), kReadColumnDoc);
    m.def("write_solution", &WriteSolution, py::arg("path"), py::arg("x"), py::arg("inf_nan") = "original",
          kWriteSolutionDoc);
    m.def("run", &Run, py::arg("matrix"), py::arg("column"), py::arg("solution"), py::arg("n") = py::none(),
          py::arg("report") = false, py::arg("pivoting") = "method", py::arg("refine") = false,
          py::arg("inf_nan") = "original", kRunDoc);
}

} // namespace tarvex::python

#include "python/data_file_error.h"

#include "run/run_basics.h"

#include <pybind11/eval.h>

#include <cerrno>

namespace py = pybind11;

namespace tarvex::python {

namespace {

const char kClasses[] = R"(
class DataFileError(OSError):
    """A data file that cannot be opened, read or written, or holds what the
    order does not fit. str() is the message, which names the file and says
    what is wrong, as tarvex-solve's does; errno is that of the system call
    that failed (None when the file's content is at fault), filename the
    file's name. The previous solution file is left as it was."""

    def __str__(self):
        return self.strerror if self.strerror is not None else OSError.__str__(self)


class DataFileNotFoundError(DataFileError, FileNotFoundError):
    """A DataFileError for a data file that does not exist: also a
    FileNotFoundError."""
)";

// The classes, kept for the translator (the module lives as long as the
// interpreter).
PyObject* g_dataFileError = nullptr;
PyObject* g_notFound = nullptr;

} // namespace

void BindDataFileError(py::module_& m)
{
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "tarvex";
    py::exec(kClasses, scope);
    m.attr("DataFileError") = scope["DataFileError"];
    m.attr("DataFileNotFoundError") = scope["DataFileNotFoundError"];
    g_dataFileError = scope["DataFileError"].ptr();
    g_notFound = scope["DataFileNotFoundError"].ptr();
    Py_INCREF(g_dataFileError);
    Py_INCREF(g_notFound);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const DataFileError& error) {
            const DataFileFailure& failure = error.Failure();
            const py::object name = failure.fileName.empty()
                                        ? py::object(py::none())
                                        : py::module_::import("os").attr("fsdecode")(py::bytes(failure.fileName));
            const py::object number = failure.errorNumber != 0 ? py::object(py::int_(failure.errorNumber)) : py::none();
            PyObject* type = failure.errorNumber == ENOENT ? g_notFound : g_dataFileError;
            const py::object instance = py::reinterpret_borrow<py::object>(type)(number, error.what(), name);
            PyErr_SetObject(type, instance.ptr());
        }
    });
}

} // namespace tarvex::python

#include "python/array_conversion.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace py = pybind11;

namespace tarvex::python {

namespace {

std::string DtypeText(const py::array& array) { return py::str(array.dtype()).cast<std::string>(); }

// Rows or columns of one dimension as the core's int.
int Count(py::ssize_t extent)
{
    // The core counts in 32-bit ints; a dimension this large could not be
    // allocated anyway (2^31 rows of a square matrix).
    if (extent > 0x7FFFFFFF)
        throw py::value_error("an array dimension of " + std::to_string(extent) + " is too large");
    return static_cast<int>(extent);
}

} // namespace

py::array Float64Array(py::handle value, const char* name)
{
    const py::module_ numpy = py::module_::import("numpy");
    const py::array array = numpy.attr("asarray")(value);
    const char kind = array.dtype().kind();
    const std::string argument(name);
    if (kind == 'c')
        throw py::type_error(argument + " holds complex numbers (dtype " + DtypeText(array) +
                             "): tarvex solves real systems only");
    if (kind == 'f' && array.dtype().itemsize() > 8)
        throw py::type_error(argument + " has dtype " + DtypeText(array) +
                             ", wider than float64: converting it would round the system; convert it yourself "
                             "with .astype(numpy.float64) if that is what you want");
    if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
        throw py::type_error(argument + " must hold real numbers (float64, or integers, booleans, float16 or "
                             "float32, which are converted); its dtype is " +
                             DtypeText(array));
    // (ascontiguousarray would make a 0-d array 1-d.)
    return numpy.attr("asarray")(array, py::arg("dtype") = numpy.attr("float64"), py::arg("order") = "C");
}

std::string ShapeText(const py::array& array)
{
    std::string text = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(array.shape(i));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

Matrix ToMatrix(const py::array& array)
{
    const int rows = Count(array.shape(0));
    const int columns = array.ndim() == 2 ? Count(array.shape(1)) : 1;
    return Matrix(rows, columns, static_cast<const double*>(array.data()));
}

Vector ToVector(const py::array& array)
{
    Vector v(Count(array.shape(0)));
    const double* data = static_cast<const double*>(array.data());
    std::copy(data, data + v.m_count, v.m_data);
    return v;
}

py::array_t<double> FromVector(const Vector& v)
{
    py::array_t<double> result(v.m_count);
    std::copy(v.m_data, v.m_data + v.m_count, result.mutable_data());
    return result;
}

py::array_t<double> FromMatrix(const Matrix& m)
{
    py::array_t<double> result({static_cast<py::ssize_t>(m.m_rows), static_cast<py::ssize_t>(m.m_columns)});
    std::copy(m.m_data, m.m_data + static_cast<std::size_t>(m.m_rows) * static_cast<std::size_t>(m.m_columns),
              result.mutable_data());
    return result;
}

py::array_t<double> FromColumns(const std::vector<Vector>& columns, int rows)
{
    const py::ssize_t n = rows;
    const py::ssize_t k = static_cast<py::ssize_t>(columns.size());
    py::array_t<double> result({n, k});
    double* data = result.mutable_data();
    for (py::ssize_t j = 0; j < k; ++j)
        for (py::ssize_t r = 0; r < n; ++r)
            data[r * k + j] = columns[static_cast<std::size_t>(j)].m_data[r];
    return result;
}

} // namespace tarvex::python

// NumPy arrays to the core's values and back: which arrays tarvex.solve
// takes, how they are converted to float64, and the TypeError or ValueError
// for those it refuses.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <pybind11/numpy.h>

#include <string>
#include <vector>

namespace tarvex::python {

// `value` (an array, or anything numpy.asarray takes) as a C-contiguous
// float64 array: a copy where the dtype, byte order or layout differ, the
// array itself otherwise. Booleans, integers and floats up to 64 bits are
// converted as NumPy converts them; complex numbers, wider floats (rounding
// them would change the system), objects, strings and dates raise TypeError.
// `name` names the argument in the message.
pybind11::array Float64Array(pybind11::handle value, const char* name);

// "(3, 4)", as NumPy prints a shape.
std::string ShapeText(const pybind11::array& array);

// The elements of a C-contiguous float64 array of shape (n, n), (n,) or
// (n, k), copied into the core's values.
Matrix ToMatrix(const pybind11::array& array);
Vector ToVector(const pybind11::array& array);

// New NumPy arrays holding copies of the elements: of v, of m, and the
// (rows, k) array whose column j is columns[j].
pybind11::array_t<double> FromVector(const Vector& v);
pybind11::array_t<double> FromMatrix(const Matrix& m);
pybind11::array_t<double> FromColumns(const std::vector<Vector>& columns, int rows);

} // namespace tarvex::python

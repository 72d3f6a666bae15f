// The functions of the Python module tarvex, added to it by each file.
#pragma once

#include <pybind11/pybind11.h>

namespace tarvex::python {

// solve and _reference_solve (solve_binding.cpp).
void BindSolve(pybind11::module_& m);

// read_matrix, read_column, write_solution and run (files_binding.cpp).
void BindFiles(pybind11::module_& m);

// read_solution (solution_binding.cpp).
void BindSolution(pybind11::module_& m);

} // namespace tarvex::python

#include "python/stacked_solve.h"

#include "core/thread_pool.h"
#include "python/array_conversion.h"

#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

namespace py = pybind11;

namespace tarvex::python {

namespace {

std::vector<py::ssize_t> Shape(const py::array& array, py::ssize_t dropped)
{
    std::vector<py::ssize_t> shape(array.shape(), array.shape() + array.ndim() - dropped);
    return shape;
}

// Where each system's block (its last `block` dimensions, contiguous in a
// C-ordered array) starts in the data of view, a broadcast of such an array
// to the stack's shape: the elements of system s (in C order over the
// stack) from start[s]. A dimension that broadcasting repeats has stride 0,
// so that the caller's array is read where it lies, never copied whole.
std::vector<const double*> BlockStarts(const py::array& view, py::ssize_t block, py::ssize_t count)
{
    const py::ssize_t leading = view.ndim() - block;
    std::vector<const double*> start(static_cast<std::size_t>(count));
    const char* data = static_cast<const char*>(view.data());
    std::vector<py::ssize_t> index(static_cast<std::size_t>(leading), 0);
    for (py::ssize_t s = 0; s < count; ++s) {
        py::ssize_t offset = 0;
        for (py::ssize_t d = 0; d < leading; ++d)
            offset += index[static_cast<std::size_t>(d)] * view.strides(d);
        start[static_cast<std::size_t>(s)] = reinterpret_cast<const double*>(data + offset);
        for (py::ssize_t d = leading - 1; d >= 0; --d) {
            if (++index[static_cast<std::size_t>(d)] < view.shape(d))
                break;
            index[static_cast<std::size_t>(d)] = 0;
        }
    }
    return start;
}

// "of 3 dimensions or more", "of 2 or 3 dimensions, or 5 or more": the
// numbers of dimensions a stack of right-hand side matrices may have for a
// of `dimensions`: any from 2 but one fewer than a's, which makes b a stack
// of vectors.
std::string MatrixStackDimensions(py::ssize_t dimensions)
{
    std::string text = "of ";
    for (py::ssize_t d = 2; d < dimensions - 1; ++d)
        text += std::to_string(d) + (d + 1 == dimensions - 1   ? " dimensions, or "
                                     : d + 2 == dimensions - 1 ? " or "
                                                               : ", ");
    return text + std::to_string(dimensions) + (dimensions == 3 ? " dimensions or more" : " or more");
}

// What b may be for a stacked a (and n): one vector for each system, with
// a's leading dimensions, or a stack of n x k matrices.
std::string AcceptedRightHandSides(const py::array& a, py::ssize_t n)
{
    std::string vectors = "(";
    for (py::ssize_t i = 0; i + 2 < a.ndim(); ++i)
        vectors += std::to_string(a.shape(i)) + ", ";
    vectors += std::to_string(n) + ")";
    return vectors + ", a vector for each system (one dimension fewer than a, its leading dimensions broadcast " +
           "against a's), or (..., " + std::to_string(n) + ", k) " + MatrixStackDimensions(a.ndim()) +
           ", k right-hand sides for each system";
}

} // namespace

bool IsStack(py::handle a) { return py::module_::import("numpy").attr("ndim")(a).cast<int>() > 2; }

py::object SolveStack(py::handle aValue, py::handle bValue, bool report,
                      const std::function<RunResult(Matrix& a, const Matrix& b, const double* elements)>& solveOne,
                      const std::function<py::object(RunResult& result, bool columns)>& describe)
{
    const py::module_ numpy = py::module_::import("numpy");
    py::array a = Float64Array(aValue, "a");
    py::array b = Float64Array(bValue, "b");
    const py::ssize_t n = a.shape(a.ndim() - 1);
    if (a.shape(a.ndim() - 2) != n)
        throw py::value_error("a must be a stack of square matrices, of shape (..., n, n); its shape is " +
                              ShapeText(a));
    // As numpy.linalg.solve: b is a stack of vectors when it has one
    // dimension fewer than a, else of matrices of k right-hand sides.
    const bool vectors = b.ndim() == a.ndim() - 1;
    if (b.ndim() < 1 || (!vectors && b.ndim() < 2) || b.shape(b.ndim() - (vectors ? 1 : 2)) != n)
        throw py::value_error("b must be of shape " + AcceptedRightHandSides(a, n) + ", for a of shape " +
                              ShapeText(a) + "; its shape is " + ShapeText(b));
    const py::ssize_t k = vectors ? 1 : b.shape(b.ndim() - 1);
    std::vector<py::ssize_t> batch;
    try {
        batch = numpy
                    .attr("broadcast_shapes")(py::tuple(py::cast(Shape(a, 2))),
                                              py::tuple(py::cast(Shape(b, vectors ? 1 : 2))))
                    .cast<std::vector<py::ssize_t>>();
    } catch (const py::error_already_set&) {
        throw py::value_error("the stacks of a, shape " + ShapeText(a) + ", and of b, shape " + ShapeText(b) +
                              ", do not broadcast together");
    }
    std::vector<py::ssize_t> aShape = batch;
    aShape.insert(aShape.end(), {n, n});
    std::vector<py::ssize_t> bShape = batch;
    bShape.push_back(n);
    if (!vectors)
        bShape.push_back(k);
    // Views of a and b (C-ordered float64, Float64Array) with the stack's
    // shape: each system's matrix is read from the caller's array, into the
    // one copy the elimination works in, and its residuals from there.
    a = numpy.attr("broadcast_to")(a, py::tuple(py::cast(aShape)));
    b = numpy.attr("broadcast_to")(b, py::tuple(py::cast(bShape)));

    py::ssize_t count = 1;
    for (const py::ssize_t extent : batch)
        count *= extent;
    py::array_t<double> x(bShape);
    std::vector<RunResult> results(static_cast<std::size_t>(count));
    const std::vector<const double*> aStarts = BlockStarts(a, 2, count);
    const std::vector<const double*> bStarts = BlockStarts(b, vectors ? 1 : 2, count);
    double* xData = x.mutable_data();
    const std::size_t matrixSize = static_cast<std::size_t>(n * n);
    const std::size_t columnsSize = static_cast<std::size_t>(n * k);
    {
        py::gil_scoped_release unlocked;
        const auto solve = [&](long i) {
            const std::size_t s = static_cast<std::size_t>(i);
            Matrix ai(static_cast<int>(n), static_cast<int>(n), Matrix::Unset{});
            std::memcpy(ai.m_data, aStarts[s], matrixSize * sizeof(double));
            Matrix bi(static_cast<int>(n), static_cast<int>(k), Matrix::Unset{});
            std::memcpy(bi.m_data, bStarts[s], columnsSize * sizeof(double));
            results[s] = solveOne(ai, bi, aStarts[s]);
            // x[i] is n x k row by row, as b[i] is.
            double* xi = xData + s * columnsSize;
            for (py::ssize_t c = 0; c < k; ++c) {
                const Vector& column = results[s].x[static_cast<std::size_t>(c)];
                for (py::ssize_t r = 0; r < n; ++r)
                    xi[r * k + c] = column.m_data[r];
            }
            results[s].x.clear();
        };
        // Each system's solve is the same on any number of threads; a loop
        // started inside the stack's runs on its thread alone.
        if (count >= MaxThreads())
            ParallelFor(static_cast<long>(count), MaxThreads(), 1, solve);
        else
            for (long i = 0; i < static_cast<long>(count); ++i)
                solve(i);
    }
    py::list reports;
    for (RunResult& result : results)
        reports.append(describe(result, !vectors));
    if (!report)
        return std::move(x);
    return py::make_tuple(x, reports);
}

} // namespace tarvex::python

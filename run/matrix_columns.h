// The columns of an n x k block of right-hand sides or solutions as
// vectors, and back: how a run moves between one right-hand side (a Vector)
// and several carried through one elimination (a Matrix). Every element is
// copied unchanged.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <vector>

namespace tarvex {

// Column c of m.
Vector ColumnOf(const Matrix& m, int c);

// The n x k block whose column j is columns[j] (each of n elements, k >= 1).
Matrix BlockOf(const std::vector<Vector>& columns);

} // namespace tarvex

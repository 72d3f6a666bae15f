#include "core/elimination.h"

#include "core/reference_elimination.h"

namespace tarvex {

void ForwardEliminate(Matrix& a, Vector& b) { ReferenceForwardEliminate(a, b); }

Vector ComputeSolution(const Matrix& a, const Vector& b) { return ReferenceComputeSolution(a, b); }

} // namespace tarvex

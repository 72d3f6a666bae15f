// Row operations by true division, written as plain loops. Each kernel set
// includes this header after selecting its instruction set, so the compiler
// vectorises the loops for that set; the functions have internal linkage so
// that the copies compiled for different sets never stand in for one another.
// Division and subtraction are correctly rounded in every lane, so every copy
// gives the same bits.
#pragma once

namespace tarvex {
namespace {

void RowStep(double* __restrict a, const double* __restrict p, double e, int count)
{
    for (int k = 0; k < count; ++k)
        a[k] = a[k] / e - p[k];
}

void RowQuotients(double* __restrict q, const double* __restrict a, double d, int count)
{
    for (int k = 0; k < count; ++k)
        q[k] = a[k] / d;
}

} // namespace
} // namespace tarvex

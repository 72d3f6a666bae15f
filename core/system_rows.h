// The matrix and b under elimination as every stage of the blocked
// elimination reads them: n rows of n doubles one after the other, and b's
// n elements. A view: the caller's Matrix and Vector own them. Internal to
// the core.
#pragma once

#include <cstddef>

namespace tarvex {

struct SystemRows {
    double* a;
    double* b;
    int n;

    double* Row(int r) const { return a + static_cast<std::size_t>(r) * static_cast<std::size_t>(n); }
    double& At(int r, int c) const { return Row(r)[c]; }
};

} // namespace tarvex

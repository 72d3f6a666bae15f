// The factor that brings a row of A to a largest element of 1, for the
// measures taken of the row-scaled matrix D A (its 1-norm, on one process or
// on a grid). 1 / largest is that factor wherever it is finite; below about
// 2^-1024, a subnormal largest element, it overflows, and a row of tiny but
// perfectly usable elements would make D A infinite. There the scaling goes
// in two steps: first by a power of two, exact since it brings every
// element of the row up into the normal range, then by the reciprocal of
// the largest element brought up the same way. Where one step is enough the
// first is a multiplication by 1, so that the scaled elements are bit for
// bit those of the one step.
#pragma once

#include <cmath>

namespace tarvex {

struct RowScale {
    double power = 1.0;      // a power of two: 1 unless 1 / largest overflows
    double reciprocal = 1.0; // 1 / (largest * power)

    // |v| / largest for an element v of the row, rounded once.
    double Of(double v) const { return (std::fabs(v) * power) * reciprocal; }
};

// The scale of a row whose largest |element| is largest, finite and above 0.
inline RowScale RowScaleFor(double largest)
{
    RowScale s;
    s.reciprocal = 1.0 / largest;
    if (!std::isfinite(s.reciprocal)) {
        // largest below about 2^-1024: times 2^1022 it lies in [2^-52,
        // 2^-2), and every element of the row, at most largest, is brought
        // up exactly.
        s.power = std::ldexp(1.0, 1022);
        s.reciprocal = 1.0 / (largest * s.power);
    }
    return s;
}

} // namespace tarvex

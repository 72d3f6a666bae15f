// The row operations of the vector kernel sets, written once for any vector
// width: a row step a[k] = a[k] / e - p[k] and a row's quotients q[k] =
// a[k] / d, by the reciprocal and one correction (V::Quotient) where the
// divisor allows it, else by true division, with plain loops for the
// elements past the last whole vector. Every lane is correctly rounded, so
// the same bits as the plain loops whatever the width.
//
// The reciprocals of a column of divisors are here too, on the same
// vectors.
//
// V gives the vector type and its operations: Set, Load, Store, Sub, Div
// and Quotient, and kWidth; for the reciprocals its Mask of lanes and
// FastLanes, FastOrZero and ReciprocalOrOne. A kernel file includes this header between
// TARVEX_TARGET_REGION_BEGIN and TARVEX_TARGET_REGION_END of its
// instruction set (core/instruction_sets.h), so that the loops are compiled
// for it; the definitions have internal linkage, one copy per file.
#pragma once

#include "core/quotient_range.h"

namespace tarvex {
namespace {

// out[k] = a[k] / d, less p[k] for a row step (kStep), for k < count.
template <typename V, bool kStep>
void RowLoop(double* out, const double* a, const double* p, double d, int count)
{
    const auto finish = [&](int k, typename V::Vector quotient) {
        if constexpr (kStep)
            V::Store(out + k, V::Sub(quotient, V::Load(p + k)));
        else
            V::Store(out + k, quotient);
    };
    const typename V::Vector dv = V::Set(d);
    int k = 0;
    if (IsFastDivisor(d)) {
        const typename V::Vector yv = V::Set(1.0 / d);
        for (; k + V::kWidth <= count; k += V::kWidth)
            finish(k, V::Quotient(V::Load(a + k), dv, yv));
    }
    for (; k + V::kWidth <= count; k += V::kWidth)
        finish(k, V::Div(V::Load(a + k), dv));
    for (; k < count; ++k)
        out[k] = kStep ? a[k] / d - p[k] : a[k] / d;
}

// a[k] = a[k] / e - p[k] for k < count.
template <typename V>
void RowStepOf(double* a, const double* p, double e, int count)
{
    RowLoop<V, true>(a, a, p, e, count);
}

// q[k] = a[k] / d for k < count.
template <typename V>
void RowQuotientsOf(double* q, const double* a, double d, int count)
{
    RowLoop<V, false>(q, a, nullptr, d, count);
}

// y[m] = RN(1 / e[m]) where e[m] is a fast divisor (IsFastDivisor), else 1,
// for m < count; true when every e[m] is a fast divisor or zero.
template <typename V>
bool ReciprocalsOf(double* y, const double* e, int count)
{
    bool all = true;
    int m = 0;
    for (; m + V::kWidth <= count; m += V::kWidth) {
        const typename V::Vector ev = V::Load(e + m);
        const typename V::Mask fast = V::FastLanes(ev);
        all = V::FastOrZero(ev, fast) & all; // no branch on the divisors
        V::Store(y + m, V::ReciprocalOrOne(ev, fast));
    }
    for (; m < count; ++m) {
        const bool fast = IsFastDivisor(e[m]);
        y[m] = fast ? 1.0 / e[m] : 1.0;
        all = (fast || e[m] == 0.0) & all;
    }
    return all;
}

} // namespace
} // namespace tarvex

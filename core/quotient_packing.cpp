#include "core/quotient_packing.h"

#include <algorithm>

namespace tarvex {

QuotientPacking::QuotientPacking(int n, int steps)
    : packed_(NewLineArray(static_cast<std::size_t>(steps) *
                           static_cast<std::size_t>((n + kColumnUnit - 1) / kColumnUnit) * kColumnUnit))
{
}

void QuotientPacking::Pack(const PanelPlan& plan, int t0, int t1, int k0, int c0, int c1, int k1)
{
    const int steps = t1 - t0;
    for (int c = c0; c < c1;) {
        const int end = std::min(c1, k0 + ((c - k0) / kColumnUnit + 1) * kColumnUnit);
        for (int t = t0; t < t1; ++t)
            StoreInStrips(steps, k0, t - t0, c, plan.Quotients(t) + c, end - c);
        if (end == k1)
            PadUnit(steps, k0, end);
        c = end;
    }
}

// Puts the quotients of the update's step `step` at columns
// [c, c + count) of one unit, from values, where At places them.
void QuotientPacking::StoreInStrips(int steps, int k0, int step, int c, const double* values, int count)
{
    while (count > 0) {
        const int width = std::min(count, kStripColumns - (c - k0) % kStripColumns);
        std::copy(values, values + width, At(steps, k0, c) + step * kStripColumns);
        values += width;
        c += width;
        count -= width;
    }
}

void QuotientPacking::PadUnit(int steps, int k0, int end)
{
    const int width = (end - k0) % kColumnUnit;
    if (width == 0)
        return;
    const int unitEnd = end - width + kColumnUnit;
    for (int s = 0; s < steps; ++s) {
        const double last = At(steps, k0, end - 1)[s * kStripColumns];
        for (int c = end; c < unitEnd; ++c)
            At(steps, k0, c)[s * kStripColumns] = last;
    }
}

} // namespace tarvex

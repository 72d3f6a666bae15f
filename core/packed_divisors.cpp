#include "core/packed_divisors.h"

#include "core/quotient_range.h"

#include <algorithm>

namespace tarvex {

void PackedDivisors::Reserve(std::size_t entries, std::size_t rows)
{
    e_.reset(new double[entries]);
    y_.reset(new double[entries]);
    kind_.reset(new std::uint8_t[entries]);
    classes_.reset(new ClassLine[(rows + kBlockRows - 1) / kBlockRows]);
}

namespace {

// The entry of divisor v, and its class; reciprocal is RN(1 / v) where v
// is a fast divisor. Inline in both packing loops: a block's divisors are
// packed once a panel, n^2 / 2 of them in all, and a call and a class store
// apiece cost more than the entry itself.
inline std::uint8_t Entry(double v, double reciprocal, double& e, double& y, std::uint8_t& kind)
{
    if (v == 0.0) {
        kind = kStepSkip;
        e = 1.0;
        y = 1.0;
        return kDivisorsFastWithSkips;
    }
    e = v;
    if (IsFastDivisor(v)) {
        kind = kStepFast;
        y = reciprocal;
        return kDivisorsFast;
    }
    kind = kStepDivide;
    y = 1.0;
    return kDivisorsExact;
}

inline std::uint8_t Entry(double v, double& e, double& y, std::uint8_t& kind)
{
    return Entry(v, IsFastDivisor(v) ? 1.0 / v : 1.0, e, y, kind);
}

} // namespace

// Run by run, so that the entry of each row needs no division by the run:
// a sweep packs every step of every block this way.
void PackedDivisors::PackStep(const double* v, const double* y, int rows, int width, int run, int steps, int s,
                              std::size_t offset, std::size_t classRow)
{
    for (int first = 0; first < width; first += run) {
        const std::size_t at = offset + EntryOf(steps, run, s, first);
        for (int j = 0; j < run; ++j) {
            const int m = first + j;
            const int source = std::min(m, rows - 1);
            const std::uint8_t cls = Entry(v[source], y[source], e_[at + j], y_[at + j], kind_[at + j]);
            std::uint8_t& rowClass = ClassOfRow(classRow + static_cast<std::size_t>(m));
            rowClass = std::max(rowClass, cls);
        }
    }
}

void PackedDivisors::ClearClasses(std::size_t classRow, int rows)
{
    for (int m = 0; m < rows; ++m)
        ClassOfRow(classRow + static_cast<std::size_t>(m)) = kDivisorsFast;
}

void PackedDivisors::Pack(const double* first, long lda, int rows, int width, int run, int steps,
                          std::size_t offset, std::size_t classRow)
{
    for (int m = 0; m < width; ++m) {
        const double* row = first + std::min(m, rows - 1) * lda;
        std::uint8_t cls = kDivisorsFast;
        for (int s = 0; s < steps; ++s) {
            const std::size_t at = offset + EntryOf(steps, run, s, m);
            cls = std::max(cls, Entry(row[s], e_[at], y_[at], kind_[at]));
        }
        ClassOfRow(classRow + static_cast<std::size_t>(m)) = cls;
    }
}

std::uint8_t PackedDivisors::ClassOf(std::size_t classRow, int rows) const
{
    std::uint8_t cls = kDivisorsFast;
    for (int m = 0; m < rows; ++m)
        cls = std::max(cls, ClassOfRow(classRow + static_cast<std::size_t>(m)));
    return cls;
}

} // namespace tarvex

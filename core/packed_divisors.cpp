#include "core/packed_divisors.h"

#include "core/quotient_range.h"

#include <algorithm>

namespace tarvex {

void PackedDivisors::Reserve(std::size_t entries, std::size_t rows)
{
    e_.reset(new double[entries]);
    y_.reset(new double[entries]);
    kind_.reset(new std::uint8_t[entries]);
    class_.reset(new std::uint8_t[rows]);
}

void PackedDivisors::PackOne(double v, std::size_t i, std::size_t classRow)
{
    std::uint8_t cls;
    if (v == 0.0) {
        kind_[i] = kStepSkip;
        e_[i] = 1.0;
        y_[i] = 1.0;
        cls = kDivisorsFastWithSkips;
    } else if (IsFastDivisor(v)) {
        kind_[i] = kStepFast;
        e_[i] = v;
        y_[i] = 1.0 / v;
        cls = kDivisorsFast;
    } else {
        kind_[i] = kStepDivide;
        e_[i] = v;
        y_[i] = 1.0;
        cls = kDivisorsExact;
    }
    class_[classRow] = std::max(class_[classRow], cls);
}

void PackedDivisors::ClearClasses(std::size_t classRow, int rows)
{
    std::fill(class_.get() + classRow, class_.get() + classRow + static_cast<std::size_t>(rows),
              std::uint8_t{kDivisorsFast});
}

void PackedDivisors::Pack(const double* first, long lda, int rows, int width, int steps, std::size_t offset,
                          std::size_t classRow)
{
    ClearClasses(classRow, width);
    for (int m = 0; m < width; ++m) {
        const double* row = first + std::min(m, rows - 1) * lda;
        for (int s = 0; s < steps; ++s)
            PackOne(row[s], offset + static_cast<std::size_t>(s) * static_cast<std::size_t>(width) + static_cast<std::size_t>(m),
                    classRow + static_cast<std::size_t>(m));
    }
}

std::uint8_t PackedDivisors::ClassOf(std::size_t classRow, int rows) const
{
    std::uint8_t cls = kDivisorsFast;
    for (int m = 0; m < rows; ++m)
        cls = std::max(cls, class_[classRow + static_cast<std::size_t>(m)]);
    return cls;
}

} // namespace tarvex

#include "core/back_substitution.h"

namespace tarvex {

// Each sum starts from the x computed just before it, so the rows go one
// after the other; it is a small part of the work. Where the reciprocal and
// b(r) - s are both NaNs, the reciprocal's is passed on, as the plain
// method's compiled product does. IEEE 754 leaves that choice open and the
// processor takes the product's first operand, which the compiler may
// swap; so the choice is made here, whatever the compiler does.
void BackSubstitute(const Matrix& u, const Vector& b, Vector& x)
{
    const int n = x.m_count;
    for (int r = n - 1; r >= 0; --r) {
        const double* row = u.Row(r);
        double s = 0.0;
        for (int c = r + 1; c < n; ++c)
            s = s + row[c] * x.m_data[c];
        const double q = 1.0 / row[r];
        const double v = b.m_data[r] - s;
        x.m_data[r] = q != q ? q : v * q;
    }
}

} // namespace tarvex

#include "core/back_substitution.h"

namespace tarvex {

// Each sum starts from the x computed just before it, so the rows go one
// after the other; it is a small part of the work.
void BackSubstitute(const Matrix& u, const Vector& b, Vector& x)
{
    const int n = x.m_count;
    for (int r = n - 1; r >= 0; --r) {
        const double* row = u.Row(r);
        double s = 0.0;
        for (int c = r + 1; c < n; ++c)
            s = s + row[c] * x.m_data[c];
        const double q = 1.0 / row[r];
        x.m_data[r] = SolvedElement(b.m_data[r] - s, q);
    }
}

} // namespace tarvex

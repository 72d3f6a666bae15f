#include "mpi/distributed_factor_solves.h"

#include "core/back_substitution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarvex {

namespace {

using Index = std::int64_t;

// The core's rough solves (core/factorisation.cpp) group their rows and
// columns so: a row's back-substitution sum is made of parts of blocks of
// kBlock columns counted from the last column, for the blocks right of
// its group of kGroup rows (counted from the last row); the transposed
// solve takes L^T in blocks of kBlock rows from the last, the steps of a
// block for the rows below it in groups of kGroup. Their sums come out the
// same only with the same groups.
constexpr Index kGroup = 8;
constexpr Index kBlock = 64;

// The part of a row's sum over a block of kBlock columns: four interleaved
// sums, row[i] x[i] going to sum i mod 4, as the core takes a block.
double BlockPart(const double* row, const double* x)
{
    static_assert(kBlock % 4 == 0);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (Index c = 0; c < kBlock; c += 4) {
        s0 += row[c] * x[c];
        s1 += row[c + 1] * x[c + 1];
        s2 += row[c + 2] * x[c + 2];
        s3 += row[c + 3] * x[c + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

} // namespace

GridFactors::GridFactors(const ProcessGrid& grid, const DistributedSystem& system, const std::vector<int>& exchanges)
    : m_grid(grid), m_system(system), m_exchanges(exchanges)
{
    const Index n = system.order();
    const BlockCyclic& rows = system.rows();
    const BlockCyclic& columns = system.columns();
    // Each diagonal element lies on one process, zeros on the others: their
    // sum is the element.
    std::vector<double> mine(static_cast<std::size_t>(n), 0.0);
    for (Index lr = 0; lr < rows.LocalCount(); ++lr) {
        const Index g = rows.Global(lr);
        if (columns.Owner(g) == grid.myColumn())
            mine[static_cast<std::size_t>(g)] = system.Row(lr)[columns.Local(g)];
    }
    m_diagonal.assign(static_cast<std::size_t>(n), 0.0);
    MPI_Allreduce(mine.data(), m_diagonal.data(), static_cast<int>(n), MPI_DOUBLE, MPI_SUM, grid.world());
}

bool GridFactors::HasUnusablePivot() const
{
    for (const double d : m_diagonal)
        if (d == 0.0 || std::isnan(d))
            return true;
    return false;
}

int GridFactors::BandWorker(Index band) const
{
    return m_grid.RankOf(static_cast<int>(band % m_grid.rows()),
                         static_cast<int>((band / m_grid.rows()) % m_grid.columns()));
}

std::vector<double> GridFactors::Gather(Index r0, Index r1, Index c0, Index c1, int root) const
{
    const BlockCyclic& rows = m_system.rows();
    const BlockCyclic& columns = m_system.columns();
    const Index lr0 = rows.LocalBelow(r0);
    const Index lr1 = rows.LocalBelow(r1);
    const Index lc0 = columns.LocalBelow(c0);
    const Index lc1 = columns.LocalBelow(c1);
    const Index width = lc1 - lc0;
    std::vector<double> packed(static_cast<std::size_t>(std::max<Index>(1, (lr1 - lr0) * width)));
    for (Index lr = lr0; lr < lr1; ++lr)
        std::copy_n(m_system.Row(lr) + lc0, width, packed.data() + (lr - lr0) * width);
    const bool amRoot = m_grid.rank() == root;
    const int p = m_grid.size();
    std::vector<int> counts(amRoot ? static_cast<std::size_t>(p) : 0);
    std::vector<int> displacements(counts.size());
    int total = 0;
    if (amRoot)
        for (int q = 0; q < p; ++q) {
            BlockCyclic rowMap = rows;
            BlockCyclic columnMap = columns;
            rowMap.me = q / m_grid.columns();
            columnMap.me = q % m_grid.columns();
            counts[static_cast<std::size_t>(q)] =
                static_cast<int>((rowMap.LocalBelow(r1) - rowMap.LocalBelow(r0)) *
                                 (columnMap.LocalBelow(c1) - columnMap.LocalBelow(c0)));
            displacements[static_cast<std::size_t>(q)] = total;
            total += counts[static_cast<std::size_t>(q)];
        }
    std::vector<double> gathered(amRoot ? static_cast<std::size_t>(std::max(total, 1)) : 0);
    MPI_Gatherv(packed.data(), static_cast<int>((lr1 - lr0) * width), MPI_DOUBLE, gathered.data(), counts.data(),
                displacements.data(), MPI_DOUBLE, root, m_grid.world());
    if (!amRoot)
        return {};
    const Index regionWidth = c1 - c0;
    std::vector<double> region(static_cast<std::size_t>((r1 - r0) * regionWidth));
    for (int q = 0; q < p; ++q) {
        BlockCyclic rowMap = rows;
        BlockCyclic columnMap = columns;
        rowMap.me = q / m_grid.columns();
        columnMap.me = q % m_grid.columns();
        const Index qr0 = rowMap.LocalBelow(r0);
        const Index qr1 = rowMap.LocalBelow(r1);
        const Index qc0 = columnMap.LocalBelow(c0);
        const Index qw = columnMap.LocalBelow(c1) - qc0;
        const double* from = gathered.data() + displacements[static_cast<std::size_t>(q)];
        for (Index lr = qr0; lr < qr1; ++lr) {
            double* to = region.data() + (rowMap.Global(lr) - r0) * regionWidth - c0;
            for (Index lc = 0; lc < qw; ++lc)
                to[columnMap.Global(qc0 + lc)] = from[(lr - qr0) * qw + lc];
        }
    }
    return region;
}

// The exchanges, then each row through the steps before it in order, as
// the core's rough solve and its method's steps of b take them: w(r) / e -
// q(s) where row r's divisor e of step s is not zero, q(s) = w(s) / d(s).
template <int V>
void GridFactors::Forward(double* const* w) const
{
    const Index n = m_system.order();
    for (Index t = 0; t + 1 < n; ++t) {
        const Index j = m_exchanges[static_cast<std::size_t>(t)];
        if (j != t)
            for (int k = 0; k < V; ++k)
                std::swap(w[k][t], w[k][j]);
    }
    std::vector<double> quotients(static_cast<std::size_t>(V * n));
    double* q[V];
    for (int k = 0; k < V; ++k)
        q[k] = quotients.data() + k * n;
    const Index nb = m_system.blockSize();
    std::vector<double> out(static_cast<std::size_t>(2 * V * nb));
    for (Index band = 0; band * nb < n; ++band) {
        const Index r0 = band * nb;
        const Index r1 = std::min(n, r0 + nb);
        const int worker = BandWorker(band);
        const std::vector<double> region = Gather(r0, r1, 0, r1, worker);
        const Index height = r1 - r0;
        if (m_grid.rank() == worker)
            for (Index r = r0; r < r1; ++r) {
                const double* row = region.data() + (r - r0) * r1;
                for (int k = 0; k < V; ++k) {
                    double v = w[k][r];
                    for (Index s = 0; s < r; ++s)
                        if (row[s] != 0.0)
                            v = v / row[s] - q[k][s];
                    w[k][r] = v;
                    if (r < n - 1)
                        q[k][r] = v / row[r];
                    out[static_cast<std::size_t>(k * height + r - r0)] = v;
                    out[static_cast<std::size_t>((V + k) * height + r - r0)] = q[k][r];
                }
            }
        MPI_Bcast(out.data(), static_cast<int>(2 * V * height), MPI_DOUBLE, worker, m_grid.world());
        for (int k = 0; k < V; ++k) {
            std::copy_n(out.data() + k * height, height, w[k] + r0);
            std::copy_n(out.data() + (V + k) * height, height, q[k] + r0);
        }
    }
}

// x from the forward results w by back substitution, band after band from
// the last: rough, the core's rough solve's sums and division; otherwise
// the method's, term after term in ascending columns and the reciprocal.
template <int V>
void GridFactors::Back(const double* const* w, double* const* x, bool rough) const
{
    const Index n = m_system.order();
    const Index nb = m_system.blockSize();
    std::vector<double> out(static_cast<std::size_t>(V * nb));
    for (Index band = (n + nb - 1) / nb - 1; band >= 0; --band) {
        const Index r0 = band * nb;
        const Index r1 = std::min(n, r0 + nb);
        const Index width = n - r0;
        const int worker = BandWorker(band);
        const std::vector<double> region = Gather(r0, r1, r0, n, worker);
        const Index height = r1 - r0;
        if (m_grid.rank() == worker)
            for (Index r = r1 - 1; r >= r0; --r) {
                const double* row = region.data() + (r - r0) * width - r0; // row[c] is u(r, c) for c >= r0
                for (int k = 0; k < V; ++k) {
                    double value = 0.0;
                    if (rough) {
                        // Row r's group ends at groupEnd; the blocks right of
                        // the group's block give their parts first.
                        const Index groupEnd = n - ((n - 1 - r) / kGroup) * kGroup;
                        const Index blocksBelow = (n - groupEnd) / kBlock;
                        const Index ownEnd = n - blocksBelow * kBlock;
                        double sum = 0.0;
                        for (Index b = 0; b < blocksBelow; ++b) {
                            const Index c0 = n - (b + 1) * kBlock;
                            sum += BlockPart(row + c0, x[k] + c0);
                        }
                        for (Index c = r + 1; c < ownEnd; ++c)
                            sum += row[c] * x[k][c];
                        value = (w[k][r] - sum) / row[r];
                    } else {
                        double s = 0.0;
                        for (Index c = r + 1; c < n; ++c)
                            s = s + row[c] * x[k][c];
                        value = SolvedElement(w[k][r] - s, 1.0 / row[r]);
                    }
                    x[k][r] = value;
                    out[static_cast<std::size_t>(k * height + r - r0)] = value;
                }
            }
        MPI_Bcast(out.data(), static_cast<int>(V * height), MPI_DOUBLE, worker, m_grid.world());
        for (int k = 0; k < V; ++k)
            std::copy_n(out.data() + k * height, height, x[k] + r0);
    }
}

Vector GridFactors::Solve(const Vector& b) const
{
    Vector w(b);
    Vector x(Order());
    double* const ws[1] = {w.m_data};
    double* const xs[1] = {x.m_data};
    Forward<1>(ws);
    Back<1>(ws, xs, false);
    return x;
}

Vector GridFactors::SolveRoughly(const Vector& b) const
{
    Vector w(b);
    Vector x(Order());
    double* const ws[1] = {w.m_data};
    double* const xs[1] = {x.m_data};
    Forward<1>(ws);
    Back<1>(ws, xs, true);
    return x;
}

std::pair<Vector, Vector> GridFactors::SolveRoughly(const Vector& b, const Vector& c) const
{
    Vector wb(b), wc(c);
    std::pair<Vector, Vector> x{Vector(Order()), Vector(Order())};
    double* const ws[2] = {wb.m_data, wc.m_data};
    double* const xs[2] = {x.first.m_data, x.second.m_data};
    Forward<2>(ws);
    Back<2>(ws, xs, true);
    return x;
}

// U^T z = c, element r taking row s's term for s = 0, 1, ... in order and
// then its division; then L^T from the last rows: each row's value goes
// down through its steps (divided by each divisor that is not zero), and
// what it carries into step s is added to that step's sum, in the core's
// order: the groups of rows below the step's block first (each group's
// rows in order, the groups in order), then the rows of the block from its
// last; then the exchanges backwards.
Vector GridFactors::SolveTransposed(const Vector& c) const
{
    const Index n = m_system.order();
    const Index nb = m_system.blockSize();
    Vector z(c);
    double* w = z.m_data;
    for (Index band = 0; band * nb < n; ++band) {
        const Index r0 = band * nb;
        const Index r1 = std::min(n, r0 + nb);
        const Index width = n - r0;
        const int worker = BandWorker(band);
        const std::vector<double> region = Gather(r0, r1, r0, n, worker);
        if (m_grid.rank() == worker)
            for (Index s = r0; s < r1; ++s) {
                const double* row = region.data() + (s - r0) * width - r0;
                const double v = w[s] / row[s];
                w[s] = v;
                for (Index r = s + 1; r < n; ++r)
                    w[r] = w[r] - row[r] * v;
            }
        MPI_Bcast(w + r0, static_cast<int>(width), MPI_DOUBLE, worker, m_grid.world());
    }

    std::vector<double> sums(static_cast<std::size_t>(n), 0.0);
    double* acc = sums.data();
    std::vector<double> shares;
    Index round = 0;
    for (Index b1 = n; b1 > 0; b1 -= kBlock, ++round) {
        const Index b0 = std::max<Index>(b1 - kBlock, 0);
        const Index s0 = std::max<Index>(b0 - kBlock, 0);
        const int worker = BandWorker(round);
        // The block's own rows, one after the other from its last.
        const std::vector<double> block = Gather(b0, b1, b0, b1, worker);
        // The steps [s0, b0) of the rows [b0, n).
        const std::vector<double> below = b0 > 0 ? Gather(b0, n, s0, b0, worker) : std::vector<double>();
        if (m_grid.rank() == worker) {
            const Index side = b1 - b0;
            for (Index r = b1 - 1; r >= b0; --r) {
                const double* row = block.data() + (r - b0) * side - b0; // row[s] is l(r, s) for s >= b0
                double value = r < n - 1 ? w[r] - acc[r] / row[r] : w[r];
                for (Index s = r - 1; s >= b0; --s) {
                    const double e = row[s];
                    if (e == 0.0)
                        continue;
                    acc[s] = acc[s] + value;
                    value = value / e;
                }
                w[r] = value;
            }
            if (b0 > 0) {
                const Index width = b0 - s0;
                const Index groups = (n - b0 + kGroup - 1) / kGroup;
                shares.assign(static_cast<std::size_t>(groups * width), 0.0);
                for (Index g = 0; g < groups; ++g) {
                    const Index g0 = b0 + g * kGroup;
                    const Index m = std::min(kGroup, n - g0);
                    double* share = shares.data() + g * width;
                    double v[kGroup];
                    const double* rows[kGroup];
                    for (Index i = 0; i < m; ++i) {
                        v[i] = w[g0 + i];
                        rows[i] = below.data() + (g0 + i - b0) * width - s0;
                    }
                    if (m == kGroup) {
                        for (Index s = b0 - 1; s >= s0; --s) {
                            double sh = 0.0;
                            for (Index i = 0; i < kGroup; ++i) {
                                const double e = rows[i][s];
                                sh += e != 0.0 ? v[i] : 0.0;
                                const double divided = v[i] / e;
                                v[i] = e != 0.0 ? divided : v[i];
                            }
                            share[s - s0] = sh;
                        }
                    } else {
                        for (Index i = 0; i < m; ++i)
                            for (Index s = b0 - 1; s >= s0; --s) {
                                const double e = rows[i][s];
                                if (e == 0.0)
                                    continue;
                                share[s - s0] += v[i];
                                v[i] = v[i] / e;
                            }
                    }
                    for (Index i = 0; i < m; ++i)
                        w[g0 + i] = v[i];
                }
                for (Index g = 0; g < groups; ++g)
                    for (Index s = s0; s < b0; ++s)
                        acc[s] += shares[static_cast<std::size_t>(g * width + s - s0)];
            }
        }
        MPI_Bcast(w + b0, static_cast<int>(n - b0), MPI_DOUBLE, worker, m_grid.world());
        MPI_Bcast(acc + s0, static_cast<int>(b1 - s0), MPI_DOUBLE, worker, m_grid.world());
    }
    for (Index t = n - 2; t >= 0; --t) {
        const Index j = m_exchanges[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap(w[t], w[j]);
    }
    return z;
}

} // namespace tarvex

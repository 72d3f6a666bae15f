#include "mpi/distributed_factor_solves.h"

#include "core/back_substitution.h"
#include "core/factor_solve_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace tarvex {

namespace {

using Index = std::int64_t;

// The core's rough solves (core/factorisation.cpp) group their rows and
// columns so: a row's back-substitution sum is made of parts of blocks of
// kBlock columns counted from the last column, for the blocks right of
// its own; the transposed solve takes L^T in blocks of kBlock rows from the
// last, the steps of a block for the rows below it in groups of kGroup
// rows counted from the block's end. Their sums come out the same only with
// the same blocks and groups, and with the core's kernels for the groups.
constexpr Index kGroup = kSolveRows;
constexpr Index kBlock = kSumBlock;
static_assert(kBlock % kGroup == 0);

// Process q's part of the rows [r0, r1) of A in the system's blocks: its
// local rows there and its local columns of A.
struct RowsPart {
    Index lr0 = 0, lr1 = 0, width = 0;
    BlockCyclic rowMap, columnMap;

    Index Size() const { return (lr1 - lr0) * width; }
};

RowsPart PartOf(const ProcessGrid& grid, const DistributedSystem& system, int q, Index r0, Index r1)
{
    RowsPart part;
    part.rowMap = system.rows();
    part.columnMap = system.columns();
    part.rowMap.me = q / grid.columns();
    part.columnMap.me = q % grid.columns();
    part.lr0 = part.rowMap.LocalBelow(r0);
    part.lr1 = part.rowMap.LocalBelow(r1);
    part.width = part.columnMap.LocalBelow(system.order());
    return part;
}

// The rows of `part` (local row lr's elements at rowOf(lr)) into their
// places in rows [r0, ...) of n elements at `to`, by runs of local columns
// that are consecutive there (a block's columns).
template <typename RowOf>
void Place(const RowsPart& part, const RowOf& rowOf, Index r0, Index n, double* to)
{
    std::vector<Index> runs; // from, to, count
    for (Index lc = 0; lc < part.width; ++lc) {
        const Index at = part.columnMap.Global(lc);
        if (!runs.empty() && runs[runs.size() - 2] + runs.back() == at)
            ++runs.back();
        else
            runs.insert(runs.end(), {lc, at, 1});
    }
    for (Index lr = part.lr0; lr < part.lr1; ++lr) {
        double* row = to + (part.rowMap.Global(lr) - r0) * n;
        const double* in = rowOf(lr);
        for (std::size_t i = 0; i < runs.size(); i += 3)
            std::copy_n(in + runs[i], runs[i + 2], row + runs[i + 1]);
    }
}

} // namespace

GridFactors::GridFactors(const ProcessGrid& grid, DistributedSystem& system, const std::vector<int>& exchanges)
    : m_grid(grid), m_order(system.order()), m_exchanges(exchanges)
{
    const Index n = m_order;
    m_lead = n % kBlock == 0 ? std::min(n, kBlock) : n % kBlock;
    m_bands = n == 0 ? 0 : 1 + (n - m_lead) / kBlock;
    m_diagonal.assign(static_cast<std::size_t>(n), 0.0);
    if (grid.size() == 1) {
        // One process holds every row whole already: its rows serve.
        m_whole = &system;
        for (Index r = 0; r < n; ++r)
            m_diagonal[static_cast<std::size_t>(r)] = Row(r)[r];
        return;
    }
    // Room for this process's bands first, every process told whether all
    // have it, so that none waits for one that has failed.
    bool room = true;
    try {
        m_offsets.assign(static_cast<std::size_t>(m_bands), -1);
        Index held = 0;
        for (Index band = 0; band < m_bands; ++band)
            if (Mine(band)) {
                m_offsets[static_cast<std::size_t>(band)] = held;
                held += (BandEnd(band) - BandFirst(band)) * n;
            }
        // Not set here: each page is had as its band is filled, while the
        // system's rows above it go.
        m_rows.reset(new double[static_cast<std::size_t>(std::max<Index>(1, held))]);
    } catch (const std::bad_alloc&) {
        room = false;
    }
    RequireRoomEverywhere(grid, room);
    // P bands at a time from the first, one for each process, every part to
    // its band's process at once; the system's rows above the bands' end
    // are no longer needed by any process once they are copied.
    const int p = grid.size();
    const int me = grid.rank();
    std::vector<int> sendCounts(static_cast<std::size_t>(p)), sendAt(sendCounts.size());
    std::vector<int> receiveCounts(sendCounts.size()), receiveAt(sendCounts.size());
    std::vector<double> sent;
    std::vector<double> received;
    for (Index chunk = 0; chunk < m_bands; chunk += p) {
        const Index chunkEnd = std::min(m_bands, chunk + p);
        int total = 0;
        for (int q = 0; q < p; ++q) {
            const Index band = chunk + q; // Owner(band) == q
            const int count = band < chunkEnd && q != me
                                  ? static_cast<int>(PartOf(grid, system, me, BandFirst(band), BandEnd(band)).Size())
                                  : 0;
            sendCounts[static_cast<std::size_t>(q)] = count;
            sendAt[static_cast<std::size_t>(q)] = total;
            total += count;
        }
        sent.resize(static_cast<std::size_t>(std::max(total, 1)));
        for (int q = 0; q < p; ++q) {
            if (sendCounts[static_cast<std::size_t>(q)] == 0)
                continue;
            const Index band = chunk + q;
            const RowsPart part = PartOf(grid, system, me, BandFirst(band), BandEnd(band));
            double* out = sent.data() + sendAt[static_cast<std::size_t>(q)];
            for (Index lr = part.lr0; lr < part.lr1; ++lr)
                std::copy_n(system.Row(lr), part.width, out + (lr - part.lr0) * part.width);
        }
        const Index myBand = chunk + me;
        const bool have = myBand < chunkEnd;
        total = 0;
        for (int q = 0; q < p; ++q) {
            const int count = have && q != me
                                  ? static_cast<int>(PartOf(grid, system, q, BandFirst(myBand), BandEnd(myBand)).Size())
                                  : 0;
            receiveCounts[static_cast<std::size_t>(q)] = count;
            receiveAt[static_cast<std::size_t>(q)] = total;
            total += count;
        }
        received.resize(static_cast<std::size_t>(std::max(total, 1)));
        MPI_Alltoallv(sent.data(), sendCounts.data(), sendAt.data(), MPI_DOUBLE, received.data(), receiveCounts.data(),
                      receiveAt.data(), MPI_DOUBLE, grid.world());
        if (have) {
            const Index r0 = BandFirst(myBand);
            const Index r1 = BandEnd(myBand);
            double* to = m_rows.get() + m_offsets[static_cast<std::size_t>(myBand)];
            const RowsPart mine = PartOf(grid, system, me, r0, r1);
            Place(
                mine, [&](Index lr) { return system.Row(lr); }, r0, n, to);
            for (int q = 0; q < p; ++q)
                if (q != me) {
                    const RowsPart part = PartOf(grid, system, q, r0, r1);
                    const double* from = received.data() + receiveAt[static_cast<std::size_t>(q)];
                    Place(
                        part, [&](Index lr) { return from + (lr - part.lr0) * part.width; }, r0, n, to);
                }
        }
        system.ReleaseRowsAbove(BandEnd(chunkEnd - 1));
    }
    // Each diagonal element lies on one process, zeros on the others: their
    // sum is the element.
    std::vector<double> mine(static_cast<std::size_t>(n), 0.0);
    for (Index band = 0; band < m_bands; ++band)
        if (Mine(band))
            for (Index r = BandFirst(band); r < BandEnd(band); ++r)
                mine[static_cast<std::size_t>(r)] = Row(r)[r];
    MPI_Allreduce(mine.data(), m_diagonal.data(), static_cast<int>(n), MPI_DOUBLE, MPI_SUM, grid.world());
}

Index GridFactors::BandFirst(Index band) const
{
    return band == 0 ? 0 : std::min(m_order, m_lead + (band - 1) * kBlock);
}

const double* GridFactors::Row(Index r) const
{
    if (m_whole != nullptr)
        return m_whole->Row(r);
    const Index band = r < m_lead ? 0 : 1 + (r - m_lead) / kBlock;
    return m_rows.get() + m_offsets[static_cast<std::size_t>(band)] + (r - BandFirst(band)) * m_order;
}

bool GridFactors::HasUnusablePivot() const
{
    for (const double d : m_diagonal)
        if (d == 0.0 || std::isnan(d))
            return true;
    return false;
}

// The exchanges, then each row through the steps before it in order, as
// the core's rough solve and its method's steps of b take them: w(r) / e -
// q(s) where row r's divisor e of step s is not zero, q(s) = w(s) / d(s).
// Band after band from the first: its process takes its rows through the
// steps inside it and puts out their quotients; then every process takes
// its rows below through those steps (the next band's process its next band
// first, the rest later, each row's steps in order all the same).
template <int V>
void GridFactors::Forward(double* const* w) const
{
    const Index n = m_order;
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
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    // For each band of this process, the bands whose steps its rows have taken.
    std::vector<Index> stepsTaken(static_cast<std::size_t>(m_bands), 0);
    const auto takeSteps = [&](Index band, Index upTo) {
        Index& taken = stepsTaken[static_cast<std::size_t>(band)];
        const Index t0 = BandFirst(taken);
        const Index t1 = BandFirst(upTo);
        taken = std::max(taken, upTo);
        if (t1 <= t0)
            return;
        Index r = BandFirst(band);
        const Index end = BandEnd(band);
        constexpr Index kMostRows = kMostGroups * kGroup;
        for (; r + kGroup <= end; r += kMostRows) {
            const Index groups = std::min<Index>(kMostGroups, (end - r) / kGroup);
            double v[V * kMostRows];
            const double* rows[kMostRows];
            for (Index g = 0; g < groups; ++g)
                for (Index i = 0; i < kGroup; ++i) {
                    rows[g * kGroup + i] = Row(r + g * kGroup + i);
                    for (int k = 0; k < V; ++k)
                        v[(g * V + k) * kGroup + i] = w[k][r + g * kGroup + i];
                }
            kernels.forwardSteps(rows, static_cast<int>(groups), v, q, V, static_cast<int>(t0), static_cast<int>(t1));
            for (Index g = 0; g < groups; ++g)
                for (Index i = 0; i < kGroup; ++i)
                    for (int k = 0; k < V; ++k)
                        w[k][r + g * kGroup + i] = v[(g * V + k) * kGroup + i];
            if (groups < kMostGroups) {
                r += groups * kGroup;
                break;
            }
        }
        for (; r < end; ++r) {
            const double* row = Row(r);
            for (int k = 0; k < V; ++k) {
                double v = w[k][r];
                for (Index s = t0; s < t1; ++s)
                    if (row[s] != 0.0)
                        v = v / row[s] - q[k][s];
                w[k][r] = v;
            }
        }
    };
    std::vector<double> out(static_cast<std::size_t>(V * kBlock));
    for (Index band = 0; band < m_bands; ++band) {
        const Index r0 = BandFirst(band);
        const Index r1 = BandEnd(band);
        const Index height = r1 - r0;
        if (Mine(band)) {
            takeSteps(band, band);
            for (Index r = r0; r < r1; ++r) {
                const double* row = Row(r);
                for (int k = 0; k < V; ++k) {
                    double v = w[k][r];
                    for (Index s = r0; s < r; ++s)
                        if (row[s] != 0.0)
                            v = v / row[s] - q[k][s];
                    w[k][r] = v;
                    if (r < n - 1)
                        q[k][r] = v / row[r];
                    out[static_cast<std::size_t>(k * height + r - r0)] = q[k][r];
                }
            }
        }
        MPI_Bcast(out.data(), static_cast<int>(V * height), MPI_DOUBLE, Owner(band), m_grid.world());
        for (int k = 0; k < V; ++k)
            std::copy_n(out.data() + k * height, height, q[k] + r0);
        const bool nextIsMine = band + 1 < m_bands && Mine(band + 1);
        for (Index later = band + 1; later < m_bands; ++later)
            if (Mine(later) && (later == band + 1 || !nextIsMine))
                takeSteps(later, band + 1);
    }
    // Each row's result is on its band's process: to every process.
    std::vector<double> all(static_cast<std::size_t>(V * n));
    for (Index band = 0; band < m_bands; ++band) {
        const Index r0 = BandFirst(band);
        const Index height = BandEnd(band) - r0;
        if (Mine(band))
            for (int k = 0; k < V; ++k)
                std::copy_n(w[k] + r0, height, out.data() + k * height);
        MPI_Bcast(out.data(), static_cast<int>(V * height), MPI_DOUBLE, Owner(band), m_grid.world());
        for (int k = 0; k < V; ++k)
            std::copy_n(out.data() + k * height, height, w[k] + r0);
    }
}

// x from the forward results w as the core's rough solve takes it, band
// after band from the last: each row's sum of the parts of the blocks
// right of its band, from the last, each part in four interleaved sums,
// then its own band's terms one after the other; then (w - sum) / u(r, r).
// Once a band's x are out, every process adds that block's part to its
// rows above (the next band's process to its next band first).
template <int V>
void GridFactors::BackRoughly(const double* const* w, double* const* x) const
{
    const Index n = m_order;
    std::vector<double> partSums(static_cast<std::size_t>(V * n), 0.0);
    double* sums[V];
    for (int k = 0; k < V; ++k)
        sums[k] = partSums.data() + k * n;
    // For each band of this process, the first block whose part its rows have.
    std::vector<Index> partsFrom(static_cast<std::size_t>(m_bands), m_bands);
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    const auto addParts = [&](Index band, Index downTo) {
        Index& from = partsFrom[static_cast<std::size_t>(band)];
        if (downTo < from) {
            // The blocks from - 1 down to downTo (every one kBlock wide: the
            // first band never gives a part), from the last.
            const int c0 = static_cast<int>(BandFirst(downTo));
            const int c1 = static_cast<int>(BandFirst(from));
            for (Index g0 = BandFirst(band); g0 < BandEnd(band); g0 += kGroup) {
                const Index count = std::min(kGroup, BandEnd(band) - g0);
                const double* rows[kGroup];
                double part[V * kGroup];
                for (Index i = 0; i < count; ++i) {
                    rows[i] = Row(g0 + i);
                    for (int k = 0; k < V; ++k)
                        part[k * count + i] = sums[k][g0 + i];
                }
                kernels.blockParts(rows, static_cast<int>(count), x, V, part, c0, c1);
                for (Index i = 0; i < count; ++i)
                    for (int k = 0; k < V; ++k)
                        sums[k][g0 + i] = part[k * count + i];
            }
        }
        from = std::min(from, downTo);
    };
    std::vector<double> out(static_cast<std::size_t>(V * kBlock));
    for (Index band = m_bands - 1; band >= 0; --band) {
        const Index r0 = BandFirst(band);
        const Index r1 = BandEnd(band);
        const Index height = r1 - r0;
        if (Mine(band)) {
            addParts(band, band + 1);
            for (Index r = r1 - 1; r >= r0; --r) {
                const double* row = Row(r);
                for (int k = 0; k < V; ++k) {
                    double sum = sums[k][r];
                    for (Index c = r + 1; c < r1; ++c)
                        sum += row[c] * x[k][c];
                    x[k][r] = (w[k][r] - sum) / row[r];
                    out[static_cast<std::size_t>(k * height + r - r0)] = x[k][r];
                }
            }
        }
        MPI_Bcast(out.data(), static_cast<int>(V * height), MPI_DOUBLE, Owner(band), m_grid.world());
        for (int k = 0; k < V; ++k)
            std::copy_n(out.data() + k * height, height, x[k] + r0);
        const bool nextIsMine = band > 0 && Mine(band - 1);
        for (Index earlier = band - 1; earlier >= 0; --earlier)
            if (Mine(earlier) && (earlier == band - 1 || !nextIsMine))
                addParts(earlier, band);
    }
}

// The method's back substitution: each row's sum term after term in
// ascending columns, which needs every x right of it, so the bands go one
// after the other from the last.
void GridFactors::Back(const double* w, double* x) const
{
    const Index n = m_order;
    for (Index band = m_bands - 1; band >= 0; --band) {
        const Index r0 = BandFirst(band);
        const Index r1 = BandEnd(band);
        if (Mine(band))
            for (Index r = r1 - 1; r >= r0; --r) {
                const double* row = Row(r);
                double s = 0.0;
                for (Index c = r + 1; c < n; ++c)
                    s = s + row[c] * x[c];
                x[r] = SolvedElement(w[r] - s, 1.0 / row[r]);
            }
        MPI_Bcast(x + r0, static_cast<int>(r1 - r0), MPI_DOUBLE, Owner(band), m_grid.world());
    }
}

Vector GridFactors::Solve(const Vector& b) const
{
    Vector w(b);
    Vector x(Order());
    double* const ws[1] = {w.m_data};
    Forward<1>(ws);
    Back(w.m_data, x.m_data);
    return x;
}

Vector GridFactors::SolveRoughly(const Vector& b) const
{
    Vector w(b);
    Vector x(Order());
    double* const ws[1] = {w.m_data};
    double* const xs[1] = {x.m_data};
    Forward<1>(ws);
    BackRoughly<1>(ws, xs);
    return x;
}

std::pair<Vector, Vector> GridFactors::SolveRoughly(const Vector& b, const Vector& c) const
{
    Vector wb(b), wc(c);
    std::pair<Vector, Vector> x{Vector(Order()), Vector(Order())};
    double* const ws[2] = {wb.m_data, wc.m_data};
    double* const xs[2] = {x.first.m_data, x.second.m_data};
    Forward<2>(ws);
    BackRoughly<2>(ws, xs);
    return x;
}

// U^T z = c, element r taking row s's term for s = 0, 1, ... in order and
// then its division (band after band, each band's process taking its rows
// one after the other). Then L^T from the last band: each row's value goes
// down through its steps (divided by each divisor that is not zero), and
// what it carries into step s is added to that step's sum in the core's
// order: the groups of rows below the step's band first (each group's rows
// in order, the groups in order), then the rows of the band from its last.
// The band's process takes its own rows; every process takes its rows below
// through the steps of the band above, and their groups' sums gather on that
// band's process. Then the exchanges backwards.
Vector GridFactors::SolveTransposed(const Vector& c) const
{
    const Index n = m_order;
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    Vector z(c);
    double* w = z.m_data;
    for (Index band = 0; band < m_bands; ++band) {
        const Index r0 = BandFirst(band);
        if (Mine(band))
            for (Index g0 = r0; g0 < BandEnd(band); g0 += kGroup) {
                // A group's rows one after the other on its own elements,
                // then their terms for the elements after it together.
                const Index g1 = std::min(g0 + kGroup, BandEnd(band));
                const double* rows[kGroup];
                double v[kGroup];
                for (Index s = g0; s < g1; ++s) {
                    const double* row = Row(s);
                    rows[s - g0] = row;
                    v[s - g0] = w[s] / row[s];
                    w[s] = v[s - g0];
                    for (Index r = s + 1; r < g1; ++r)
                        w[r] = w[r] - row[r] * v[s - g0];
                }
                kernels.subtractRows(rows, v, static_cast<int>(g1 - g0), w, static_cast<int>(g1), static_cast<int>(n));
            }
        MPI_Bcast(w + r0, static_cast<int>(n - r0), MPI_DOUBLE, Owner(band), m_grid.world());
    }

    std::vector<double> acc(static_cast<std::size_t>(n), 0.0);
    std::vector<double> shares;
    std::vector<double> gathered;
    for (Index band = m_bands - 1; band >= 0; --band) {
        const Index b0 = BandFirst(band);
        const Index b1 = BandEnd(band);
        if (Mine(band))
            for (Index r = b1 - 1; r >= b0; --r) {
                const double* row = Row(r);
                double value = r < n - 1 ? w[r] - acc[static_cast<std::size_t>(r)] / row[r] : w[r];
                for (Index s = r - 1; s >= b0; --s) {
                    const double e = row[s];
                    if (e == 0.0)
                        continue;
                    acc[static_cast<std::size_t>(s)] = acc[static_cast<std::size_t>(s)] + value;
                    value = value / e;
                }
                w[r] = value;
            }
        if (band == 0)
            break;
        // The steps [s0, b0) of this process's rows from b0 on, in groups of
        // kGroup rows (every band below the first is whole groups).
        const Index s0 = BandFirst(band - 1);
        const Index width = b0 - s0;
        shares.clear();
        for (Index below = band; below < m_bands; ++below) {
            if (!Mine(below))
                continue;
            // The band's groups, kMostGroups at a time, their sums one after
            // the other in the groups' order.
            const Index b = BandFirst(below);
            const Index groups = (BandEnd(below) - b) / kGroup;
            for (Index g = 0; g < groups; g += kMostGroups) {
                const Index together = std::min<Index>(kMostGroups, groups - g);
                double v[kMostGroups * kGroup];
                const double* rows[kMostGroups * kGroup];
                const Index r0 = b + g * kGroup;
                for (Index i = 0; i < together * kGroup; ++i) {
                    v[i] = w[r0 + i];
                    rows[i] = Row(r0 + i);
                }
                const std::size_t at = shares.size();
                shares.resize(at + static_cast<std::size_t>(together * width));
                kernels.transposedSteps(rows, static_cast<int>(together), v, shares.data() + at,
                                        static_cast<long>(width), static_cast<int>(s0), static_cast<int>(b0));
                for (Index i = 0; i < together * kGroup; ++i)
                    w[r0 + i] = v[i];
            }
        }
        // Every group's sums to the band above's process, added there in the
        // groups' order.
        const int root = Owner(band - 1);
        const bool amRoot = m_grid.rank() == root;
        std::vector<int> counts(amRoot ? static_cast<std::size_t>(m_grid.size()) : 0, 0);
        std::vector<int> displacements(counts.size(), 0);
        int total = 0;
        if (amRoot) {
            for (Index below = band; below < m_bands; ++below)
                counts[static_cast<std::size_t>(Owner(below))] += static_cast<int>(BandEnd(below) - BandFirst(below)) /
                                                                  static_cast<int>(kGroup) * static_cast<int>(width);
            for (int q = 0; q < m_grid.size(); ++q) {
                displacements[static_cast<std::size_t>(q)] = total;
                total += counts[static_cast<std::size_t>(q)];
            }
        }
        gathered.resize(static_cast<std::size_t>(std::max(total, 1)));
        MPI_Gatherv(shares.data(), static_cast<int>(shares.size()), MPI_DOUBLE, gathered.data(), counts.data(),
                    displacements.data(), MPI_DOUBLE, root, m_grid.world());
        if (amRoot) {
            std::vector<int> next(displacements);
            for (Index below = band; below < m_bands; ++below) {
                int& from = next[static_cast<std::size_t>(Owner(below))];
                for (Index g0 = BandFirst(below); g0 < BandEnd(below); g0 += kGroup) {
                    for (Index s = s0; s < b0; ++s)
                        acc[static_cast<std::size_t>(s)] += gathered[static_cast<std::size_t>(from + (s - s0))];
                    from += static_cast<int>(width);
                }
            }
        }
    }
    // Each row's value is on its band's process: to every process.
    std::vector<double> out(static_cast<std::size_t>(kBlock));
    for (Index band = 0; band < m_bands; ++band) {
        const Index r0 = BandFirst(band);
        const Index height = BandEnd(band) - r0;
        if (Mine(band))
            std::copy_n(w + r0, height, out.data());
        MPI_Bcast(out.data(), static_cast<int>(height), MPI_DOUBLE, Owner(band), m_grid.world());
        std::copy_n(out.data(), height, w + r0);
    }
    for (Index t = n - 2; t >= 0; --t) {
        const Index j = m_exchanges[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap(w[t], w[j]);
    }
    return z;
}

} // namespace tarvex

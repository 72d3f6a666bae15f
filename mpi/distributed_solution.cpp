#include "mpi/distributed_solution.h"

#include "core/back_substitution.h"
#include "core/extended_residual.h"
#include "core/higham_estimate.h"
#include "core/row_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvex {

namespace {

using Index = std::int64_t;

// The process column that gathers block row ib: the block rows of a process
// row go round its processes.
int GatheringColumn(const ProcessGrid& grid, Index ib) { return static_cast<int>((ib / grid.rows()) % grid.columns()); }

// Rows [r0, r1) (local rows of this process row), the columns from
// firstColumn (global) to the end of the local matrix given by `row`,
// gathered whole on root of the process row: returns there rows of
// `width` = count - firstColumn elements, column firstColumn first.
template <typename RowOf>
std::vector<double> GatherRows(const ProcessGrid& grid, const BlockCyclic& columns, Index localColumnEnd,
                               Index firstColumn, Index count, Index lr0, Index lr1, int root, RowOf rowOf)
{
    const Index height = lr1 - lr0;
    const Index c0 = columns.LocalBelow(firstColumn);
    const Index mine = std::max<Index>(0, localColumnEnd - c0);
    std::vector<double> packed(static_cast<std::size_t>(height * mine));
    for (Index r = 0; r < height; ++r)
        std::copy_n(rowOf(lr0 + r) + c0, mine, packed.data() + r * mine);
    const int pc = grid.columns();
    std::vector<int> counts(static_cast<std::size_t>(pc));
    std::vector<int> displacements(static_cast<std::size_t>(pc));
    std::vector<BlockCyclic> maps;
    int total = 0;
    for (int q = 0; q < pc; ++q) {
        BlockCyclic map = columns;
        map.me = q;
        const Index below = map.LocalBelow(firstColumn);
        const Index end = std::min(map.LocalCount(), map.LocalBelow(count));
        counts[static_cast<std::size_t>(q)] = static_cast<int>(height * std::max<Index>(0, end - below));
        displacements[static_cast<std::size_t>(q)] = total;
        total += counts[static_cast<std::size_t>(q)];
        maps.push_back(map);
    }
    const bool amRoot = grid.myColumn() == root;
    std::vector<double> gathered(amRoot ? static_cast<std::size_t>(total) : 0);
    MPI_Gatherv(packed.data(), static_cast<int>(packed.size()), MPI_DOUBLE, gathered.data(), counts.data(),
                displacements.data(), MPI_DOUBLE, root, grid.rowComm());
    if (!amRoot)
        return {};
    const Index width = count - firstColumn;
    std::vector<double> rows(static_cast<std::size_t>(height * width));
    for (int q = 0; q < pc; ++q) {
        const BlockCyclic& map = maps[static_cast<std::size_t>(q)];
        const Index below = map.LocalBelow(firstColumn);
        const Index theirs = counts[static_cast<std::size_t>(q)] / std::max<Index>(1, height);
        const double* from = gathered.data() + displacements[static_cast<std::size_t>(q)];
        for (Index r = 0; r < height; ++r)
            for (Index c = 0; c < theirs; ++c)
                rows[static_cast<std::size_t>(r * width + map.Global(below + c) - firstColumn)] = from[r * theirs + c];
    }
    return rows;
}

} // namespace

std::vector<double> RowLargestDistributed(const ProcessGrid& grid, const DistributedSystem& system)
{
    const Index n = system.order();
    const BlockCyclic& rows = system.rows();
    // Each process's share of each row: its largest and whether a NaN is
    // there; the largest of the shares is the row's (a maximum does not
    // depend on the order it is taken in).
    std::vector<double> mine(static_cast<std::size_t>(2 * n), 0.0);
    for (Index r = 0; r < rows.LocalCount(); ++r) {
        bool nan = false;
        const Index g = rows.Global(r);
        mine[static_cast<std::size_t>(2 * g)] =
            LargestMagnitude(system.Row(r), static_cast<long>(system.localColumnsOfA()), nan);
        mine[static_cast<std::size_t>(2 * g + 1)] = nan ? 1.0 : 0.0;
    }
    std::vector<double> all(mine.size());
    MPI_Allreduce(mine.data(), all.data(), static_cast<int>(mine.size()), MPI_DOUBLE, MPI_MAX, grid.world());
    std::vector<double> largest(static_cast<std::size_t>(n));
    for (Index g = 0; g < n; ++g)
        largest[static_cast<std::size_t>(g)] = all[static_cast<std::size_t>(2 * g + 1)] != 0.0
                                                   ? std::numeric_limits<double>::quiet_NaN()
                                                   : all[static_cast<std::size_t>(2 * g)];
    return largest;
}

double ScaledOneNormDistributed(const ProcessGrid& grid, const DistributedSystem& system,
                                const std::vector<double>& rowLargest)
{
    const Index n = system.order();
    if (n == 0 || !higham_estimate::Scalable(rowLargest))
        return 0.0;
    const BlockCyclic& rows = system.rows();
    const Index nb = system.blockSize();
    const Index width = system.localColumnsOfA();
    std::vector<double> sums(static_cast<std::size_t>(std::max<Index>(1, width)), 0.0);
    for (Index band = 0; band * nb < n; ++band) {
        const int owner = static_cast<int>(band % grid.rows());
        if (grid.myRow() == owner) {
            const Index lr0 = rows.Local(band * nb);
            const Index lr1 = lr0 + std::min(nb, n - band * nb);
            for (Index lr = lr0; lr < lr1; ++lr) {
                const double* row = system.Row(lr);
                const RowScale scale = RowScaleFor(rowLargest[static_cast<std::size_t>(rows.Global(lr))]);
                for (Index c = 0; c < width; ++c)
                    sums[static_cast<std::size_t>(c)] += scale.Of(row[c]);
            }
        }
        if (grid.rows() > 1)
            MPI_Bcast(sums.data(), static_cast<int>(width), MPI_DOUBLE, owner, grid.columnComm());
    }
    double mine = 0.0;
    for (Index c = 0; c < width; ++c)
        mine = std::fmax(mine, sums[static_cast<std::size_t>(c)]);
    double norm = 0.0;
    MPI_Allreduce(&mine, &norm, 1, MPI_DOUBLE, MPI_MAX, grid.world());
    return norm;
}

std::vector<Vector> BackSubstituteDistributed(const ProcessGrid& grid, const DistributedSystem& system,
                                              const std::vector<int>& exchanges, const std::vector<double>& rowLargest,
                                              std::vector<ReducedRow>* reducedRows)
{
    const Index n = system.order();
    const int k = system.rightHandSides();
    const Index nb = system.blockSize();
    const Index total = n + k;
    EliminationTrace trace;
    trace.exchangedWith = exchanges;
    const std::vector<int> origin = RowOrigins(trace, static_cast<int>(n));
    std::vector<Vector> x(static_cast<std::size_t>(k), Vector(static_cast<int>(n)));
    // Per row: its scan's largest, non-finite, growth, pivot and zero pivot.
    constexpr Index kFields = 5;
    std::vector<double> scans(static_cast<std::size_t>(kFields * n), 0.0);
    std::vector<double> block(static_cast<std::size_t>(k * nb));
    const BlockCyclic& rows = system.rows();
    for (Index ib = (n + nb - 1) / nb - 1; ib >= 0; --ib) {
        const Index r0 = ib * nb;
        const Index r1 = std::min(n, r0 + nb);
        const int processRow = static_cast<int>(ib % grid.rows());
        const int column = GatheringColumn(grid, ib);
        if (grid.myRow() == processRow) {
            // Whole rows: the summary reads the divisors left of the diagonal.
            const std::vector<double> u =
                GatherRows(grid, system.columns(), system.columns().LocalCount(), 0, total, rows.Local(r0),
                           rows.Local(r0) + (r1 - r0), column, [&](Index r) { return system.Row(r); });
            if (grid.myColumn() == column) {
                for (int j = 0; j < k; ++j) {
                    double* xj = x[static_cast<std::size_t>(j)].m_data;
                    for (Index r = r1 - 1; r >= r0; --r) {
                        const double* row = u.data() + (r - r0) * total; // row[c] is u(r, c)
                        double s = 0.0;
                        for (Index c = r + 1; c < n; ++c)
                            s = s + row[c] * xj[c];
                        const double q = 1.0 / row[r];
                        xj[r] = SolvedElement(row[n + j] - s, q);
                    }
                    std::copy(xj + r0, xj + r1, block.data() + j * (r1 - r0));
                }
                for (Index r = r0; r < r1; ++r) {
                    const ReducedRow scan =
                        ScanReducedRow(u.data() + (r - r0) * total, static_cast<int>(r), static_cast<int>(n),
                                       rowLargest[static_cast<std::size_t>(origin[static_cast<std::size_t>(r)])]);
                    double* out = scans.data() + kFields * r;
                    out[0] = scan.largest;
                    out[1] = scan.nonFinite ? 1.0 : 0.0;
                    out[2] = scan.growth;
                    out[3] = scan.pivot;
                    out[4] = scan.zeroPivot ? 1.0 : 0.0;
                }
            }
        }
        MPI_Bcast(block.data(), static_cast<int>(k * (r1 - r0)), MPI_DOUBLE, grid.RankOf(processRow, column),
                  grid.world());
        for (int j = 0; j < k; ++j)
            std::copy_n(block.data() + j * (r1 - r0), r1 - r0, x[static_cast<std::size_t>(j)].m_data + r0);
    }
    // Each row's scan is on one process, zeros elsewhere: the sum is it.
    std::vector<double> all(grid.rank() == 0 ? scans.size() : 0);
    MPI_Reduce(scans.data(), all.data(), static_cast<int>(scans.size()), MPI_DOUBLE, MPI_SUM, 0, grid.world());
    if (grid.rank() == 0 && reducedRows) {
        reducedRows->assign(static_cast<std::size_t>(n), ReducedRow{});
        for (Index r = 0; r < n; ++r) {
            const double* in = all.data() + kFields * r;
            (*reducedRows)[static_cast<std::size_t>(r)] = {in[0], in[1] != 0.0, in[2], in[3], in[4] != 0.0};
        }
    }
    return x;
}

GridResidual ResidualDistributed(const ProcessGrid& grid, const DistributedSystem& system,
                                 const MatrixFileBlocks* blocks, const std::vector<Vector>& columns,
                                 const std::vector<Vector>& solutions, const Vector* tail)
{
    bool changed = false;
    std::vector<double> again;
    const Index n = system.order();
    const int k = static_cast<int>(columns.size());
    const Index nb = system.blockSize();
    const BlockCyclic& rows = system.rows();
    // Per row: k residuals, then largest, first non-finite + 1, scale, sum
    // and the value there, then the k extended residuals; -0.0 on the
    // processes that do not sum it: adding -0.0 changes no value, not even
    // a zero's sign, which a refinement's correction keeps.
    const Index fields = 2 * k + 5;
    std::vector<double> mine(static_cast<std::size_t>(fields * n), -0.0);
    const Index localRows = rows.LocalCount();
    for (Index lr0 = 0; lr0 < localRows; lr0 += nb) {
        const Index lr1 = std::min(localRows, lr0 + nb);
        const Index ib = rows.Global(lr0) / nb;
        const int column = GatheringColumn(grid, ib);
        // The band's rows from the file once more (zeros where that fails:
        // the gather goes on, and the failure is told after the loop).
        if (blocks != nullptr && !ReadBlockRowsAgain(*blocks, system, lr0, lr1, again)) {
            changed = true;
            std::fill(again.begin(), again.end(), 0.0);
        }
        const Index width = system.localColumnsOfA();
        const std::vector<double> a = GatherRows(grid, system.columns(), width, 0, n, lr0, lr1, column, [&](Index r) {
            return blocks != nullptr ? again.data() + (r - lr0) * width : system.OriginalRow(r);
        });
        if (grid.myColumn() != column)
            continue;
        // Each row's double-double sum by itself, whatever rows are beside it.
        const Matrix band(static_cast<int>(lr1 - lr0), static_cast<int>(n), a.data());
        std::vector<Vector> extended;
        for (int j = 0; j < k; ++j) {
            Vector b(static_cast<int>(lr1 - lr0));
            for (Index lr = lr0; lr < lr1; ++lr)
                b.m_data[lr - lr0] = columns[static_cast<std::size_t>(j)].m_data[rows.Global(lr)];
            extended.push_back(ExtendedResidual(band, solutions[static_cast<std::size_t>(j)], tail, b));
        }
        for (Index lr = lr0; lr < lr1; ++lr) {
            const Index r = rows.Global(lr);
            const double* row = a.data() + (lr - lr0) * n;
            double* out = mine.data() + r * fields;
            for (int j = 0; j < k; ++j) {
                const double* x = solutions[static_cast<std::size_t>(j)].m_data;
                double s = 0.0;
                for (Index c = 0; c < n; ++c)
                    s = s + x[c] * row[c];
                out[j] = s - columns[static_cast<std::size_t>(j)].m_data[r];
            }
            const RowMagnitudes m = MeasureRow(row, static_cast<long>(n));
            out[k] = m.largest;
            out[k + 1] = static_cast<double>(m.firstNonFinite + 1);
            out[k + 2] = m.scale;
            out[k + 3] = m.sum;
            out[k + 4] = m.firstNonFinite >= 0 ? row[m.firstNonFinite] : 0.0;
            for (int j = 0; j < k; ++j)
                out[k + 5 + j] = extended[static_cast<std::size_t>(j)].m_data[lr - lr0];
        }
    }
    std::vector<double> all(grid.rank() == 0 ? mine.size() : 0);
    MPI_Reduce(mine.data(), all.data(), static_cast<int>(mine.size()), MPI_DOUBLE, MPI_SUM, 0, grid.world());
    GridResidual result;
    int changedHere = changed ? 1 : 0;
    int changedAnywhere = 0;
    MPI_Allreduce(&changedHere, &changedAnywhere, 1, MPI_INT, MPI_MAX, grid.world());
    result.fileChanged = changedAnywhere != 0;
    if (grid.rank() != 0 || result.fileChanged)
        return result;
    result.residuals.assign(static_cast<std::size_t>(k), Vector(static_cast<int>(n)));
    result.extended.assign(static_cast<std::size_t>(k), Vector(static_cast<int>(n)));
    result.rows.resize(static_cast<std::size_t>(n));
    result.firstNonFinite.resize(static_cast<std::size_t>(n));
    for (Index r = 0; r < n; ++r) {
        const double* in = all.data() + r * fields;
        for (int j = 0; j < k; ++j)
            result.residuals[static_cast<std::size_t>(j)].m_data[r] = in[j];
        RowMagnitudes& m = result.rows[static_cast<std::size_t>(r)];
        m.largest = in[k];
        m.firstNonFinite = static_cast<long>(in[k + 1]) - 1;
        m.scale = in[k + 2];
        m.sum = in[k + 3];
        result.firstNonFinite[static_cast<std::size_t>(r)] = in[k + 4];
        for (int j = 0; j < k; ++j)
            result.extended[static_cast<std::size_t>(j)].m_data[r] = in[k + 5 + j];
    }
    return result;
}

} // namespace tarvex

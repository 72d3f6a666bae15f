#include "mpi/distributed_elimination.h"

#include "core/elimination_kernels.h"
#include "core/kernel_registry.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <vector>

namespace tarvex {

namespace {

using Index = std::int64_t;

// Columns of the trailing update worked on at a time: a row's piece and the
// quotients of a panel's steps stay in the caches while every row passes.
constexpr Index kColumnChunk = 512;

// Rows t and p (global) over the local columns [first, last): swapped in
// place, or with the process row that holds the other one.
void ExchangeRows(const ProcessGrid& grid, DistributedSystem& system, Index t, Index p, Index first, Index last)
{
    if (first >= last)
        return;
    const BlockCyclic& rows = system.rows();
    const int ownerT = rows.Owner(t);
    const int ownerP = rows.Owner(p);
    const int me = grid.myRow();
    const int count = static_cast<int>(last - first);
    if (ownerT == me && ownerP == me) {
        std::swap_ranges(system.Row(rows.Local(t)) + first, system.Row(rows.Local(t)) + last,
                         system.Row(rows.Local(p)) + first);
    } else if (ownerT == me) {
        MPI_Sendrecv_replace(system.Row(rows.Local(t)) + first, count, MPI_DOUBLE, ownerP, 0, ownerP, 0,
                             grid.columnComm(), MPI_STATUS_IGNORE);
    } else if (ownerP == me) {
        MPI_Sendrecv_replace(system.Row(rows.Local(p)) + first, count, MPI_DOUBLE, ownerT, 0, ownerT, 0,
                             grid.columnComm(), MPI_STATUS_IGNORE);
    }
}

// A row's scale as two words for a message: the mantissa's bits and the
// exponent.
void PackScale(const DivisorScale& scale, std::uint64_t* words)
{
    words[0] = std::bit_cast<std::uint64_t>(scale.mantissa);
    words[1] = static_cast<std::uint64_t>(scale.exponent);
}

DivisorScale UnpackScale(const std::uint64_t* words)
{
    return {std::bit_cast<double>(words[0]), static_cast<std::int64_t>(words[1])};
}

// The scales of rows t and p (global), as ExchangeRows moves the rows.
void ExchangeScales(const ProcessGrid& grid, const BlockCyclic& rows, std::vector<DivisorScale>& scales, Index t,
                    Index p)
{
    const int ownerT = rows.Owner(t);
    const int ownerP = rows.Owner(p);
    const int me = grid.myRow();
    if (ownerT == me && ownerP == me) {
        std::swap(scales[static_cast<std::size_t>(rows.Local(t))], scales[static_cast<std::size_t>(rows.Local(p))]);
        return;
    }
    if (ownerT != me && ownerP != me)
        return;
    const Index mine = ownerT == me ? t : p;
    const int other = ownerT == me ? ownerP : ownerT;
    DivisorScale& scale = scales[static_cast<std::size_t>(rows.Local(mine))];
    std::uint64_t words[2];
    PackScale(scale, words);
    MPI_Sendrecv_replace(words, 2, MPI_UINT64_T, other, 1, other, 1, grid.columnComm(), MPI_STATUS_IGNORE);
    scale = UnpackScale(words);
}

// One process's best candidate for a pivot chosen by size: its size and
// global row, as words for the reduction down the process column (a row
// of -1 where the process holds none of the candidates).
struct PivotCandidate {
    PivotSize size;
    std::int64_t row = -1;
};

constexpr int kCandidateWords = 4;

void PackCandidate(const PivotCandidate& c, std::int64_t* words)
{
    words[0] = c.size.kind;
    words[1] = c.size.exponent;
    words[2] = std::bit_cast<std::int64_t>(c.size.mantissa);
    words[3] = c.row;
}

PivotCandidate UnpackCandidate(const std::int64_t* words)
{
    PivotCandidate c;
    c.size.kind = static_cast<int>(words[0]);
    c.size.exponent = words[1];
    c.size.mantissa = std::bit_cast<double>(words[2]);
    c.row = words[3];
    return c;
}

// The pivot row of step i chosen by size over the process column: each
// process's largest candidate (the lowest of its equal ones), then the
// largest of those, the lowest row among equal ones. Candidates of equal
// size compare as equal whichever process holds them, so the choice is the
// one a single scan from row i down makes: the first row of largest size,
// row i itself where none is larger than its own. divided receives each
// local row's scale once divided by its candidate, for the step's update.
Index ChoosePivotBySize(const ProcessGrid& grid, const DistributedSystem& system,
                        const std::vector<DivisorScale>& scales, Index i, Index ci, std::vector<DivisorScale>& divided)
{
    const BlockCyclic& rows = system.rows();
    PivotCandidate best;
    for (Index r = rows.LocalBelow(i); r < rows.LocalCount(); ++r) {
        const PivotSize size =
            CandidateSize(system.Row(r)[ci], scales[static_cast<std::size_t>(r)], divided[static_cast<std::size_t>(r)]);
        if (best.row < 0 || size > best.size) {
            best.size = size;
            best.row = rows.Global(r);
        }
    }
    std::int64_t mine[kCandidateWords];
    PackCandidate(best, mine);
    std::vector<std::int64_t> all(static_cast<std::size_t>(kCandidateWords * grid.rows()));
    MPI_Allgather(mine, kCandidateWords, MPI_INT64_T, all.data(), kCandidateWords, MPI_INT64_T, grid.columnComm());
    PivotCandidate chosen;
    for (int q = 0; q < grid.rows(); ++q) {
        const PivotCandidate c = UnpackCandidate(all.data() + kCandidateWords * q);
        if (c.row < 0)
            continue;
        if (chosen.row < 0 || c.size > chosen.size || (!(chosen.size > c.size) && c.row < chosen.row))
            chosen = c;
    }
    return chosen.row < 0 ? i : chosen.row;
}

class PanelStep {
public:
    PanelStep(const ProcessGrid& grid, DistributedSystem& system, const EliminationKernels& kernels, Pivoting pivoting)
        : m_grid(grid), m_system(system), m_kernels(kernels), m_pivoting(pivoting)
    {
        if (pivoting == Pivoting::kPartial) {
            m_scales.assign(static_cast<std::size_t>(system.rows().LocalCount()), DivisorScale{});
            m_divided = m_scales;
        }
    }

    // Panel kb: factored by its process column, then carried to the rest.
    void Run(Index kb, std::vector<int>& exchanges)
    {
        const Index n = m_system.order();
        const Index nb = m_system.blockSize();
        m_first = kb * nb;
        m_stepEnd = std::min(m_first + nb, n - 1);
        m_steps = static_cast<int>(m_stepEnd - m_first);
        m_columnEnd = std::min(m_first + nb, n + m_system.rightHandSides());
        const int panelColumn = static_cast<int>(kb % m_grid.columns());
        m_pivots.assign(static_cast<std::size_t>(m_steps), 0);
        m_divisors.assign(static_cast<std::size_t>(m_steps), 0.0);
        if (m_grid.myColumn() == panelColumn)
            Factor();
        ShareDivisors(panelColumn);
        for (int s = 0; s < m_steps; ++s)
            exchanges[static_cast<std::size_t>(m_first + s)] = static_cast<int>(m_pivots[static_cast<std::size_t>(s)]);
        UpdateTrailing(static_cast<int>(kb % m_grid.rows()));
    }

private:
    // The panel's steps on its own columns, in the process column that
    // holds them. Each row keeps e, its element in the pivot column, there.
    void Factor()
    {
        const BlockCyclic& rows = m_system.rows();
        const Index localRows = rows.LocalCount();
        const Index c0 = m_system.columns().Local(m_first);
        const Index width = m_columnEnd - m_first;
        std::vector<double> pivotRow(static_cast<std::size_t>(width));
        std::vector<double> quotients(static_cast<std::size_t>(width));
        for (int s = 0; s < m_steps; ++s) {
            const Index i = m_first + s;
            const Index ci = c0 + s;
            const Index p = m_pivoting == Pivoting::kPartial
                                ? ChoosePivotBySize(m_grid, m_system, m_scales, i, ci, m_divided)
                                : FirstNonZeroPivot(i, ci);
            if (p != i) {
                ExchangeRows(m_grid, m_system, i, p, c0, c0 + width);
                if (m_pivoting == Pivoting::kPartial) {
                    ExchangeScales(m_grid, rows, m_scales, i, p);
                    // Row i's old place holds another row now.
                    if (rows.Owner(p) == m_grid.myRow()) {
                        const std::size_t r = static_cast<std::size_t>(rows.Local(p));
                        CandidateSize(m_system.Row(rows.Local(p))[ci], m_scales[r], m_divided[r]);
                    }
                }
            }
            m_pivots[static_cast<std::size_t>(s)] = p;

            // Row i from the pivot on, to every process of the column.
            const int owner = rows.Owner(i);
            const Index count = m_columnEnd - i;
            if (owner == m_grid.myRow())
                std::copy_n(m_system.Row(rows.Local(i)) + ci, count, pivotRow.data());
            MPI_Bcast(pivotRow.data(), static_cast<int>(count), MPI_DOUBLE, owner, m_grid.columnComm());
            const double d = pivotRow[0];
            m_divisors[static_cast<std::size_t>(s)] = d;
            const int rest = static_cast<int>(count - 1);
            if (rest > 0)
                m_kernels.rowQuotients(quotients.data(), pivotRow.data() + 1, d, rest);
            for (Index r = rows.LocalBelow(i + 1); r < localRows; ++r) {
                double* row = m_system.Row(r);
                const double e = row[ci];
                if (e != 0.0 && rest > 0)
                    m_kernels.rowStep(row + ci + 1, quotients.data(), e, rest);
                // The row is divided by e: its scale takes e in (and stays
                // where e is zero), as the search worked it out.
                if (m_pivoting == Pivoting::kPartial)
                    m_scales[static_cast<std::size_t>(r)] = m_divided[static_cast<std::size_t>(r)];
            }
        }
    }

    // The method's pivot row of step i: the first row from i down with a
    // non-zero element in column i, i itself unless a(i, i) is zero (a NaN
    // is not).
    Index FirstNonZeroPivot(Index i, Index ci) const
    {
        const BlockCyclic& rows = m_system.rows();
        long candidate = LONG_MAX;
        for (Index r = rows.LocalBelow(i); r < rows.LocalCount(); ++r)
            if (m_system.Row(r)[ci] != 0.0) {
                candidate = static_cast<long>(rows.Global(r));
                break;
            }
        long found = LONG_MAX;
        MPI_Allreduce(&candidate, &found, 1, MPI_LONG, MPI_MIN, m_grid.columnComm());
        return found == LONG_MAX ? i : found;
    }

    // The exchanges and pivots from the panel's process column to the
    // others, and each row's divisors along its process row.
    void ShareDivisors(int panelColumn)
    {
        const BlockCyclic& rows = m_system.rows();
        m_divisorRow0 = rows.LocalBelow(m_first + 1);
        const Index count = rows.LocalCount() - m_divisorRow0;
        m_rowDivisors.assign(static_cast<std::size_t>(std::max<Index>(0, count) * m_steps), 0.0);
        if (m_grid.myColumn() == panelColumn) {
            const Index c0 = m_system.columns().Local(m_first);
            for (Index r = 0; r < count; ++r)
                std::copy_n(m_system.Row(m_divisorRow0 + r) + c0, m_steps, m_rowDivisors.data() + r * m_steps);
        }
        MPI_Bcast(m_pivots.data(), m_steps, MPI_INT64_T, panelColumn, m_grid.rowComm());
        MPI_Bcast(m_divisors.data(), m_steps, MPI_DOUBLE, panelColumn, m_grid.rowComm());
        if (!m_rowDivisors.empty())
            MPI_Bcast(m_rowDivisors.data(), static_cast<int>(m_rowDivisors.size()), MPI_DOUBLE, panelColumn,
                      m_grid.rowComm());
        if (m_pivoting == Pivoting::kPartial)
            ShareScales(panelColumn);
    }

    // The scales of the rows from the panel's first down, as the panel left
    // them, from its process column to the rest of each process row (the
    // rows above keep theirs from now on).
    void ShareScales(int panelColumn)
    {
        const Index r0 = m_system.rows().LocalBelow(m_first);
        const Index count = m_system.rows().LocalCount() - r0;
        if (count <= 0)
            return;
        std::vector<std::uint64_t> words(static_cast<std::size_t>(2 * count));
        if (m_grid.myColumn() == panelColumn)
            for (Index r = 0; r < count; ++r)
                PackScale(m_scales[static_cast<std::size_t>(r0 + r)], words.data() + 2 * r);
        MPI_Bcast(words.data(), static_cast<int>(words.size()), MPI_UINT64_T, panelColumn, m_grid.rowComm());
        if (m_grid.myColumn() != panelColumn)
            for (Index r = 0; r < count; ++r)
                m_scales[static_cast<std::size_t>(r0 + r)] = UnpackScale(words.data() + 2 * r);
    }

    double Divisor(Index localRow, int step) const
    {
        return m_rowDivisors[static_cast<std::size_t>((localRow - m_divisorRow0) * m_steps + step)];
    }

    // The columns right of the panel: the exchanges in order, the panel's
    // own rows step by step in their process row, and then every row below
    // through all the panel's steps with the pivot rows' quotients.
    void UpdateTrailing(int panelRow)
    {
        const BlockCyclic& rows = m_system.rows();
        const Index c0 = m_system.columns().LocalBelow(m_columnEnd);
        const Index c1 = m_system.columns().LocalCount();
        const Index width = c1 - c0;
        // Whole rows change places, the divisors kept left of the panel
        // with them: the summary reads each row's divisors.
        const Index left = m_system.columns().LocalBelow(m_first);
        for (int s = 0; s < m_steps; ++s) {
            const Index t = m_first + s;
            const Index p = m_pivots[static_cast<std::size_t>(s)];
            if (p != t) {
                ExchangeRows(m_grid, m_system, t, p, 0, left);
                ExchangeRows(m_grid, m_system, t, p, c0, c1);
            }
        }
        if (width <= 0)
            return;

        // Quotients a(t, k) / d of each step's pivot row, worked out where
        // the rows of the panel's block lie.
        const Index n = m_system.order();
        const Index blockEnd = std::min(m_first + m_system.blockSize(), n);
        std::vector<double> quotients(static_cast<std::size_t>(width * m_steps));
        if (m_grid.myRow() == panelRow) {
            for (int s = 0; s < m_steps; ++s) {
                const Index t = m_first + s;
                double* q = quotients.data() + s * width;
                m_kernels.rowQuotients(q, m_system.Row(rows.Local(t)) + c0, m_divisors[static_cast<std::size_t>(s)],
                                       static_cast<int>(width));
                for (Index j = t + 1; j < blockEnd; ++j) {
                    const Index r = rows.Local(j);
                    const double e = Divisor(r, s);
                    if (e != 0.0)
                        m_kernels.rowStep(m_system.Row(r) + c0, q, e, static_cast<int>(width));
                }
            }
        }
        MPI_Bcast(quotients.data(), static_cast<int>(quotients.size()), MPI_DOUBLE, panelRow, m_grid.columnComm());

        const Index r0 = rows.LocalBelow(blockEnd);
        const Index localRows = rows.LocalCount();
        for (Index k0 = 0; k0 < width; k0 += kColumnChunk) {
            const int count = static_cast<int>(std::min(kColumnChunk, width - k0));
            for (Index r = r0; r < localRows; ++r) {
                double* row = m_system.Row(r) + c0 + k0;
                for (int s = 0; s < m_steps; ++s) {
                    const double e = Divisor(r, s);
                    if (e != 0.0)
                        m_kernels.rowStep(row, quotients.data() + s * width + k0, e, count);
                }
            }
        }
    }

    const ProcessGrid& m_grid;
    DistributedSystem& m_system;
    const EliminationKernels& m_kernels;
    Pivoting m_pivoting;
    // Pivot rows chosen by size: the scale of each local row's divisors.
    std::vector<DivisorScale> m_scales;
    std::vector<DivisorScale> m_divided; // each one's scale once divided at the step
    Index m_first = 0;                   // the panel's first column and step
    Index m_stepEnd = 0;                 // one past its last step
    int m_steps = 0;
    Index m_columnEnd = 0;              // one past its last column
    std::vector<std::int64_t> m_pivots; // the row exchanged with row m_first + s
    std::vector<double> m_divisors;     // the pivot d of each step
    Index m_divisorRow0 = 0;            // the first local row below the panel's first step
    std::vector<double> m_rowDivisors;  // each such row's e of each step
};

} // namespace

const EliminationKernels& DistributedKernels() { return DefaultKernels(); }

std::vector<int> EliminateDistributed(const ProcessGrid& grid, DistributedSystem& system, Pivoting pivoting,
                                      const std::function<void(double)>& progress)
{
    const Index n = system.order();
    std::vector<int> exchanges(static_cast<std::size_t>(std::max<Index>(0, n - 1)));
    if (n < 2)
        return exchanges;
    PanelStep step(grid, system, DistributedKernels(), pivoting);
    const Index nb = system.blockSize();
    for (Index kb = 0; kb * nb < n - 1; ++kb) {
        step.Run(kb, exchanges);
        if (progress && grid.rank() == 0) {
            const double left = static_cast<double>(std::max<Index>(0, n - (kb + 1) * nb)) / static_cast<double>(n);
            progress(1.0 - left * left * left);
        }
    }
    return exchanges;
}

} // namespace tarvex

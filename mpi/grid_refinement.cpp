#include "mpi/grid_refinement.h"

#include "core/norms.h"
#include "mpi/distributed_solution.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace tarvex {

namespace {

// Thrown on every process at once (each learns of it from the same pass)
// where the file changed: the refinement stops there everywhere.
struct FileChanged {};

// The pass's double-double residuals, from rank 0 to every process.
std::vector<Vector> SharedResiduals(const ProcessGrid& grid, const GridResidual& pass, std::size_t count, int n)
{
    std::vector<Vector> residuals = grid.rank() == 0 ? pass.extended : std::vector<Vector>(count, Vector(n));
    for (Vector& r : residuals)
        MPI_Bcast(r.m_data, n, MPI_DOUBLE, 0, grid.world());
    return residuals;
}

bool SameBits(const Vector& u, const Vector& v)
{
    return u.m_count == v.m_count &&
           std::memcmp(u.m_data, v.m_data, static_cast<std::size_t>(u.m_count) * sizeof(double)) == 0;
}

} // namespace

std::optional<std::vector<Refinement>> RefineOnGrid(const ProcessGrid& grid, const DistributedSystem& system,
                                                    const MatrixFileBlocks* blocks, const GridFactors& factors,
                                                    const std::vector<Vector>& columns, std::vector<Vector>& solutions)
{
    const int n = static_cast<int>(system.order());
    // The first pass: every x's residual, and the rows of A measured for
    // ||A||_F, which the backward errors take (MeasureMatrix's, to the bit,
    // from rank 0 to every process).
    const GridResidual measured = ResidualDistributed(grid, system, blocks, columns, solutions);
    if (measured.fileChanged)
        return std::nullopt;
    const std::vector<Vector> first = SharedResiduals(grid, measured, columns.size(), n);
    double matrixNorm = grid.rank() == 0 ? CombineRows(measured.rows, n).norm : 0.0;
    MPI_Bcast(&matrixNorm, 1, MPI_DOUBLE, 0, grid.world());

    const std::vector<Vector> initial = solutions;
    std::vector<Refinement> refinements;
    try {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            bool firstTaken = false;
            const auto residualOf = [&](const Vector& y, const Vector* tail, const Vector& c) {
                // The iteration's first residual, of x and b as they are, is
                // the first pass's.
                if (!firstTaken && tail == nullptr && SameBits(y, initial[j]) && SameBits(c, columns[j])) {
                    firstTaken = true;
                    return first[j];
                }
                const GridResidual pass = ResidualDistributed(grid, system, blocks, {c}, {y}, tail);
                if (pass.fileChanged)
                    throw FileChanged{};
                return SharedResiduals(grid, pass, 1, n).front();
            };
            refinements.push_back(Refine(
                residualOf, columns[j], [&](const Vector& r) { return factors.Solve(r); }, matrixNorm, solutions[j]));
        }
    } catch (const FileChanged&) {
        return std::nullopt;
    }
    return refinements;
}

} // namespace tarvex

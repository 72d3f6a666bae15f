#include "mpi/distributed_inputs.h"

#include "mpi/matrix_file_blocks.h"
#include "run/number_reader.h"
#include "run/run_failures.h"
#include "run/run_memory.h"
#include "run/run_reading.h"
#include "run/run_request.h"
#include "run/run_sources.h"

#include <algorithm>
#include <memory>
#include <new>

namespace tarvex {

namespace {

// Rows of A sent in one message when rank 0 hands out the blocks.
constexpr std::int64_t kScatterElements = std::int64_t{1} << 22;

void BroadcastString(std::string& text, MPI_Comm comm)
{
    long size = static_cast<long>(text.size());
    MPI_Bcast(&size, 1, MPI_LONG, 0, comm);
    text.resize(static_cast<std::size_t>(size));
    MPI_Bcast(text.data(), static_cast<int>(size), MPI_CHAR, 0, comm);
}

// The column files read as the run reads them, on rank 0, when every one
// holds what the order needs and nothing unusual: false otherwise (the run's
// own reading then finds the failure, if there is one, in its order).
bool ReadColumnsDirectly(const GridRunRequest& request, int& n, std::vector<Vector>& columns,
                         std::vector<bool>& holdsMore)
{
    columns.clear();
    holdsMore.assign(request.columnFiles.size(), false);
    n = request.dimension;
    for (std::size_t j = 0; j < request.columnFiles.size(); ++j) {
        const std::unique_ptr<NumberReader> reader = NumberSource(request.columnFiles[j]).Open();
        if (OpenFailure(*reader, "column", request.columnFiles[j].c_str()))
            return false;
        if (request.orderFromColumnFile && j == 0) {
            std::vector<double> values(static_cast<std::size_t>(request.maxOrder) + 1);
            const std::uint64_t count = reader->ReadMany(values.data(), values.size());
            if (count > static_cast<std::uint64_t>(request.maxOrder) ||
                reader->GetFailure() != NumberReader::Failure::EndOfContent)
                return false;
            n = static_cast<int>(count);
            columns.emplace_back(n);
            std::copy_n(values.data(), n, columns.back().m_data);
            continue;
        }
        Vector b(n);
        if (reader->ReadMany(b.m_data, static_cast<std::uint64_t>(n)) < static_cast<std::uint64_t>(n))
            return false;
        if (request.orderFromColumnFile) {
            if (reader->HoldsAnotherNumber())
                return false;
        } else if (request.checkUnusedNumbers) {
            holdsMore[j] = reader->HoldsAnotherNumber();
        }
        columns.push_back(b);
    }
    return true;
}

void BroadcastColumns(const ProcessGrid& grid, int& n, std::vector<Vector>& columns, std::size_t k)
{
    MPI_Bcast(&n, 1, MPI_INT, 0, grid.world());
    if (grid.rank() != 0)
        columns.assign(k, Vector(n));
    for (Vector& b : columns)
        MPI_Bcast(b.m_data, n, MPI_DOUBLE, 0, grid.world());
}

// Room for the blocks on every process, or std::bad_alloc on all of them.
void AllocateSystem(const ProcessGrid& grid, const GridRunRequest& request, int n, GridInputs& inputs)
{
    int failed = 0;
    try {
        inputs.system.emplace(grid, n, static_cast<int>(request.columnFiles.size()), request.blockSize);
    } catch (const std::bad_alloc&) {
        failed = 1;
    }
    int anyFailed = 0;
    MPI_Allreduce(&failed, &anyFailed, 1, MPI_INT, MPI_MAX, grid.world());
    if (anyFailed)
        throw std::bad_alloc();
}

// Rank 0's A handed out to the processes that hold its blocks.
void ScatterMatrix(const ProcessGrid& grid, const Matrix* a, DistributedSystem& system)
{
    const std::int64_t n = system.order();
    const std::int64_t nb = system.blockSize();
    if (grid.rank() == 0) {
        std::vector<double> buffer;
        for (int q = 0; q < grid.size(); ++q) {
            const BlockCyclic rows{n, nb, grid.rows(), q / grid.columns()};
            const BlockCyclic columns{n, nb, grid.columns(), q % grid.columns()};
            const std::int64_t width = columns.LocalCount();
            const std::int64_t height = rows.LocalCount();
            if (width == 0)
                continue;
            const std::int64_t band = std::max<std::int64_t>(1, kScatterElements / width);
            for (std::int64_t r0 = 0; r0 < height; r0 += band) {
                const std::int64_t r1 = std::min(height, r0 + band);
                buffer.resize(static_cast<std::size_t>((r1 - r0) * width));
                for (std::int64_t r = r0; r < r1; ++r) {
                    const double* from = a->Row(static_cast<int>(rows.Global(r)));
                    double* to = q == 0 ? system.Row(r) : buffer.data() + (r - r0) * width;
                    for (std::int64_t c = 0; c < width; ++c)
                        to[c] = from[columns.Global(c)];
                }
                if (q != 0)
                    MPI_Send(buffer.data(), static_cast<int>(buffer.size()), MPI_DOUBLE, q, 1, grid.world());
            }
        }
        return;
    }
    const std::int64_t width = system.localColumnsOfA();
    const std::int64_t height = system.rows().LocalCount();
    if (width == 0)
        return;
    const std::int64_t band = std::max<std::int64_t>(1, kScatterElements / width);
    std::vector<double> buffer;
    for (std::int64_t r0 = 0; r0 < height; r0 += band) {
        const std::int64_t r1 = std::min(height, r0 + band);
        buffer.resize(static_cast<std::size_t>((r1 - r0) * width));
        MPI_Recv(buffer.data(), static_cast<int>(buffer.size()), MPI_DOUBLE, 0, 1, grid.world(), MPI_STATUS_IGNORE);
        for (std::int64_t r = r0; r < r1; ++r)
            std::copy_n(buffer.data() + (r - r0) * width, width, system.Row(r));
    }
}

// The right-hand sides into the columns of [A | B] past A.
void PlaceColumns(const std::vector<Vector>& columns, DistributedSystem& system)
{
    const std::int64_t n = system.order();
    const std::int64_t c1 = system.columns().LocalCount();
    for (std::int64_t c = system.localColumnsOfA(); c < c1; ++c) {
        const Vector& b = columns[static_cast<std::size_t>(system.columns().Global(c) - n)];
        for (std::int64_t r = 0; r < system.rows().LocalCount(); ++r)
            system.Row(r)[c] = b.m_data[system.rows().Global(r)];
    }
}

// The run's own reading on rank 0, and its A handed out.
RunFailure ReadOnRankZero(const ProcessGrid& grid, const GridRunRequest& request, RunObserver* observer,
                          GridInputs& inputs)
{
    RunInputs read;
    RunFailure failure;
    int failed = 0;
    if (grid.rank() == 0) {
        std::vector<NumberSource> sources;
        for (const std::string& name : request.columnFiles)
            sources.emplace_back(name);
        std::vector<const NumberSource*> pointers;
        for (const NumberSource& source : sources)
            pointers.push_back(&source);
        RunOptions options;
        options.observer = observer;
        options.warnUnusedNumbers = request.checkUnusedNumbers;
        options.maxOrder = request.maxOrder;
        const RunOrder order = request.orderFromColumnFile ? RunOrder::FromColumnFile() : RunOrder(request.dimension);
        failure = ReadRunInputs(NumberSource(request.matrixFile), pointers, order, options, read);
        g_dimension = read.order;
        failed = failure ? 1 : 0;
    }
    MPI_Bcast(&failed, 1, MPI_INT, 0, grid.world());
    if (failed)
        return grid.rank() == 0 ? failure : RunFailure(std::string());
    int n = read.order;
    if (grid.rank() == 0) {
        inputs.columns = read.columns;
        inputs.matrixHoldsMore = read.matrixHoldsMore;
        inputs.columnHoldsMore = read.columnHoldsMore;
    }
    BroadcastColumns(grid, n, inputs.columns, request.columnFiles.size());
    g_dimension = n;
    inputs.order = n;
    AllocateSystem(grid, request, n, inputs);
    ScatterMatrix(grid, read.a ? &*read.a : nullptr, *inputs.system);
    PlaceColumns(inputs.columns, *inputs.system);
    // A from a pipe or standard input cannot be read again: its copy stays.
    inputs.system->KeepOriginal();
    return std::nullopt;
}

// Whether every machine holds the blocks of its processes (collective):
// each process's blocks of [A | B] and its vectors of n, summed over the
// processes that share a machine, against that machine's available memory.
// The failure names the machine that is shortest of it.
RunFailure CheckGridMemory(const ProcessGrid& grid, const GridRunRequest& request, int n)
{
    if (!request.checkMemory)
        return std::nullopt;
    const std::int64_t k = static_cast<std::int64_t>(request.columnFiles.size());
    const BlockCyclic rows{n, request.blockSize, grid.rows(), grid.myRow()};
    const BlockCyclic columns{n + k, request.blockSize, grid.columns(), grid.myColumn()};
    const double mine = 8.0 * static_cast<double>(rows.LocalCount()) * static_cast<double>(columns.LocalCount()) +
                        8.0 * n * static_cast<double>(8 * k + 8);
    MPI_Comm machine = MPI_COMM_NULL;
    MPI_Comm_split_type(grid.world(), MPI_COMM_TYPE_SHARED, grid.rank(), MPI_INFO_NULL, &machine);
    double needed = 0.0;
    MPI_Allreduce(&mine, &needed, 1, MPI_DOUBLE, MPI_SUM, machine);
    MPI_Comm_free(&machine);
    const std::optional<std::uint64_t> available =
        request.availableMemory != 0 ? std::optional<std::uint64_t>(request.availableMemory) : AvailableMemory();
    // The largest shortage over the machines, with its figures.
    double shortage[3] = {
        available && needed > static_cast<double>(*available) ? needed - static_cast<double>(*available) : 0.0, needed,
        available ? static_cast<double>(*available) : 0.0};
    struct {
        double value;
        int rank;
    } local{shortage[0], grid.rank()}, worst{0.0, 0};
    MPI_Allreduce(&local, &worst, 1, MPI_DOUBLE_INT, MPI_MAXLOC, grid.world());
    if (worst.value <= 0.0)
        return std::nullopt;
    MPI_Bcast(shortage, 3, MPI_DOUBLE, worst.rank, grid.world());
    return DataFileFailure(MemoryShortText(n, static_cast<std::uint64_t>(shortage[1]),
                                           static_cast<std::uint64_t>(shortage[2])));
}

} // namespace

void GridRunRequest::Broadcast(MPI_Comm comm)
{
    BroadcastString(matrixFile, comm);
    long k = static_cast<long>(columnFiles.size());
    MPI_Bcast(&k, 1, MPI_LONG, 0, comm);
    columnFiles.resize(static_cast<std::size_t>(k));
    for (std::string& name : columnFiles)
        BroadcastString(name, comm);
    int flags[4] = {dimension, orderFromColumnFile ? 1 : 0, checkUnusedNumbers ? 1 : 0, maxOrder};
    MPI_Bcast(flags, 4, MPI_INT, 0, comm);
    dimension = flags[0];
    orderFromColumnFile = flags[1] != 0;
    checkUnusedNumbers = flags[2] != 0;
    maxOrder = flags[3];
    MPI_Bcast(&blockSize, 1, MPI_INT64_T, 0, comm);
    int check = checkMemory ? 1 : 0;
    MPI_Bcast(&check, 1, MPI_INT, 0, comm);
    checkMemory = check != 0;
    MPI_Bcast(&availableMemory, 1, MPI_UINT64_T, 0, comm);
    int method[2] = {pivoting == Pivoting::kPartial ? 1 : 0, refine ? 1 : 0};
    MPI_Bcast(method, 2, MPI_INT, 0, comm);
    pivoting = method[0] != 0 ? Pivoting::kPartial : Pivoting::kMethod;
    refine = method[1] != 0;
}

RunFailure ReadGridInputs(const ProcessGrid& grid, const GridRunRequest& request, RunObserver* observer,
                          GridInputs& inputs)
{
    ReportProgress(observer, RunStage::Reading, 0.0);
    if (!request.orderFromColumnFile)
        if (RunFailure failure = CheckGridMemory(grid, request, request.dimension))
            return failure;
    // The direct way needs a regular matrix file and good column files;
    // orders below 2 are too small to share out.
    int direct = 0;
    int n = request.dimension;
    if (grid.rank() == 0)
        direct = NumberSource(request.matrixFile).RegularSize() &&
                 ReadColumnsDirectly(request, n, inputs.columns, inputs.columnHoldsMore) && n >= 2;
    MPI_Bcast(&direct, 1, MPI_INT, 0, grid.world());
    if (!direct)
        return ReadOnRankZero(grid, request, observer, inputs);

    BroadcastColumns(grid, n, inputs.columns, request.columnFiles.size());
    g_dimension = n;
    inputs.order = n;
    if (request.orderFromColumnFile)
        if (RunFailure failure = CheckGridMemory(grid, request, n))
            return failure;
    AllocateSystem(grid, request, n, inputs);
    MatrixFileBlocks blocks = ReadMatrixFileBlocks(grid, request.matrixFile, request.orderFromColumnFile,
                                                   request.checkUnusedNumbers, *inputs.system);
    if (!blocks.read) {
        inputs.system.reset();
        return ReadOnRankZero(grid, request, observer, inputs);
    }
    inputs.matrixHoldsMore = blocks.holdsMore;
    inputs.blocks = std::move(blocks);
    PlaceColumns(inputs.columns, *inputs.system);
    ReportProgress(observer, RunStage::Reading, 1.0);
    return std::nullopt;
}

} // namespace tarvex

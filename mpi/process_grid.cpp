#include "mpi/process_grid.h"

#include <charconv>
#include <new>
#include <system_error>

namespace tarvex {

GridShape DefaultGridShape(int processes)
{
    int rows = 1;
    for (int r = 1; r * r <= processes; ++r)
        if (processes % r == 0)
            rows = r;
    return {rows, processes / rows};
}

std::optional<GridShape> ParseGridShape(const std::string& text)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    const auto positive = [](const char* first, const char* last, int& value) {
        if (first == last || *first < '0' || *first > '9')
            return false;
        const std::from_chars_result r = std::from_chars(first, last, value);
        return r.ec == std::errc() && r.ptr == last && value > 0;
    };
    GridShape shape;
    if (!positive(text.data(), text.data() + x, shape.rows) ||
        !positive(text.data() + x + 1, text.data() + text.size(), shape.columns))
        return std::nullopt;
    return shape;
}

ProcessGrid::ProcessGrid(GridShape shape) : m_shape(shape)
{
    MPI_Comm_rank(MPI_COMM_WORLD, &m_rank);
    m_row = m_rank / shape.columns;
    m_column = m_rank % shape.columns;
    MPI_Comm_split(MPI_COMM_WORLD, m_row, m_column, &m_rowComm);
    MPI_Comm_split(MPI_COMM_WORLD, m_column, m_row, &m_columnComm);
}

ProcessGrid::~ProcessGrid()
{
    MPI_Comm_free(&m_rowComm);
    MPI_Comm_free(&m_columnComm);
}

void RequireRoomEverywhere(const ProcessGrid& grid, bool hadRoom)
{
    int room = hadRoom ? 1 : 0;
    int everywhere = 0;
    MPI_Allreduce(&room, &everywhere, 1, MPI_INT, MPI_MIN, grid.world());
    if (everywhere == 0)
        throw std::bad_alloc();
}

} // namespace tarvex

// The processes of a run as a grid of rows x columns, numbered row after
// row as BLACS does by default, with a communicator along each process row
// and each process column.
#pragma once

#include <mpi.h>

#include <optional>
#include <string>

namespace tarvex {

struct GridShape {
    int rows = 1;
    int columns = 1;
};

// The default shape for p processes: as square as p allows, with no more
// rows than columns (2 x 4 for 8, 1 x 3 for 3).
GridShape DefaultGridShape(int processes);

// "ROWSxCOLUMNS" (two positive integers), or none for any other text.
std::optional<GridShape> ParseGridShape(const std::string& text);

class ProcessGrid {
public:
    // The grid of shape over MPI_COMM_WORLD, whose size is rows x columns.
    explicit ProcessGrid(GridShape shape);
    ~ProcessGrid();
    ProcessGrid(const ProcessGrid&) = delete;
    ProcessGrid& operator=(const ProcessGrid&) = delete;

    int rows() const { return m_shape.rows; }
    int columns() const { return m_shape.columns; }
    int myRow() const { return m_row; }
    int myColumn() const { return m_column; }
    int rank() const { return m_rank; }
    int size() const { return m_shape.rows * m_shape.columns; }
    int RankOf(int row, int column) const { return row * m_shape.columns + column; }

    MPI_Comm world() const { return MPI_COMM_WORLD; }
    MPI_Comm rowComm() const { return m_rowComm; }       // my process row; rank there = my column
    MPI_Comm columnComm() const { return m_columnComm; } // my process column; rank there = my row

private:
    GridShape m_shape;
    int m_rank = 0;
    int m_row = 0;
    int m_column = 0;
    MPI_Comm m_rowComm = MPI_COMM_NULL;
    MPI_Comm m_columnComm = MPI_COMM_NULL;
};

// Throws std::bad_alloc on every process unless every process had room
// (hadRoom), so that none goes on to wait for one that has failed.
void RequireRoomEverywhere(const ProcessGrid& grid, bool hadRoom);

} // namespace tarvex

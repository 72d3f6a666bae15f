// The index arithmetic of the block-cyclic layout, checked against a plain
// count of every index for small cases and at indices past 2^31 (orders
// past 46341 have more elements than an int counts); the grid's default
// shape; the options tarvex-solve-mpi takes beside tarvex-solve's.
#include "mpi/block_cyclic.h"
#include "mpi/grid_options.h"
#include "mpi/matrix_file_blocks.h"
#include "mpi/process_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using tarvex::BlockCyclic;

namespace {

struct LayoutCase {
    const char* name;
    std::int64_t count;
    std::int64_t blockSize;
    int processes;
};

const LayoutCase kLayoutCases[] = {
    {"OneProcess", 10, 3, 1},           {"BlockOfOne", 9, 1, 4},
    {"PartialLastBlock", 23, 5, 3},     {"FewerBlocksThanProcesses", 7, 4, 4},
    {"ExactBlocks", 24, 4, 3},          {"Empty", 0, 4, 2},
    {"BlockLargerThanCount", 5, 64, 2},
};

class BlockCyclicLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(BlockCyclicLayout, AgreesWithCountingEveryIndex)
{
    const LayoutCase& c = GetParam();
    std::vector<std::int64_t> held(static_cast<std::size_t>(c.processes), 0);
    for (std::int64_t g = 0; g < c.count; ++g) {
        const int owner = static_cast<int>((g / c.blockSize) % c.processes);
        const BlockCyclic map{c.count, c.blockSize, c.processes, owner};
        ASSERT_EQ(map.Owner(g), owner) << g;
        // Local indices in global order, with no gap.
        ASSERT_EQ(map.Local(g), held[static_cast<std::size_t>(owner)]) << g;
        ASSERT_EQ(map.Global(map.Local(g)), g) << g;
        for (int p = 0; p < c.processes; ++p)
            ASSERT_EQ((BlockCyclic{c.count, c.blockSize, c.processes, p}.LocalBelow(g)),
                      held[static_cast<std::size_t>(p)])
                << g << " on " << p;
        ++held[static_cast<std::size_t>(owner)];
    }
    std::int64_t total = 0;
    for (int p = 0; p < c.processes; ++p) {
        const BlockCyclic map{c.count, c.blockSize, c.processes, p};
        EXPECT_EQ(map.LocalCount(), held[static_cast<std::size_t>(p)]) << p;
        total += map.LocalCount();
    }
    EXPECT_EQ(total, c.count);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockCyclicLayout, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The elements of a matrix of order 100000 numbered row-major pass 2^33;
// the layout over them (as the scan of the matrix file numbers its words)
// stays exact.
TEST(BlockCyclicLayout, HoldsPastTwoToThe31)
{
    const std::int64_t n = 100000;
    const std::int64_t elements = n * n;
    const BlockCyclic words{elements, 64, 7, 0};
    for (const std::int64_t g : {std::int64_t{1} << 31, (std::int64_t{1} << 31) + 63, elements - 1, elements - 65}) {
        const int owner = words.Owner(g);
        const BlockCyclic map{elements, 64, 7, owner};
        EXPECT_EQ(map.Global(map.Local(g)), g);
        EXPECT_EQ(map.Local(g), g / 64 / 7 * 64 + g % 64);
        EXPECT_GT(map.Local(g), std::int64_t{1} << 27);
    }
    std::int64_t total = 0;
    for (int p = 0; p < 7; ++p)
        total += BlockCyclic{elements, 64, 7, p}.LocalCount();
    EXPECT_EQ(total, elements);
}

TEST(GridShape, DefaultIsAsSquareAsTheCountAllows)
{
    const std::vector<std::pair<int, std::pair<int, int>>> cases = {{1, {1, 1}}, {2, {1, 2}}, {3, {1, 3}}, {4, {2, 2}},
                                                                    {6, {2, 3}}, {7, {1, 7}}, {8, {2, 4}}, {9, {3, 3}}};
    for (const auto& [p, shape] : cases) {
        const tarvex::GridShape s = tarvex::DefaultGridShape(p);
        EXPECT_EQ(s.rows, shape.first) << p;
        EXPECT_EQ(s.columns, shape.second) << p;
    }
}

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    int processes;
    int rows;
    int columns;
    std::int64_t blockSize;
    std::vector<std::string> rest;
    bool refused;
};

const OptionsCase kOptionsCases[] = {
    {"Defaults", {"-n", "5"}, 4, 2, 2, 64, {"-n", "5"}, false},
    {"GridSeparate", {"--grid", "1x4", "-m", "a"}, 4, 1, 4, 64, {"-m", "a"}, false},
    {"GridJoined", {"--grid=4x1"}, 4, 4, 1, 64, {}, false},
    {"ShortGrid", {"-g2x3", "-s", "x"}, 6, 2, 3, 64, {"-s", "x"}, false},
    {"ShortGridSeparate", {"-g", "3x1"}, 3, 3, 1, 64, {}, false},
    {"BlockSize", {"--block-size", "8", "--report"}, 2, 1, 2, 8, {"--report"}, false},
    {"BlockSizeJoined", {"--block-size=1"}, 1, 1, 1, 1, {}, false},
    {"AfterDoubleDash", {"--", "--grid", "9x9"}, 2, 1, 2, 64, {"--", "--grid", "9x9"}, false},
    {"GridOtherCount", {"--grid", "2x2"}, 3, 0, 0, 0, {}, true},
    {"GridNotAShape", {"--grid", "4"}, 4, 0, 0, 0, {}, true},
    {"GridZero", {"--grid", "0x4"}, 4, 0, 0, 0, {}, true},
    {"GridSigned", {"--grid", "+1x4"}, 4, 0, 0, 0, {}, true},
    {"GridNoValue", {"--grid"}, 4, 0, 0, 0, {}, true},
    {"BlockSizeZero", {"--block-size", "0"}, 1, 0, 0, 0, {}, true},
    {"BlockSizeHuge", {"--block-size", "99999"}, 1, 0, 0, 0, {}, true},
    {"BlockSizeNotANumber", {"--block-size", "8k"}, 1, 0, 0, 0, {}, true},
};

class GridOptionsParse : public testing::TestWithParam<OptionsCase> {};

TEST_P(GridOptionsParse, TakesItsOwnOptionsAndLeavesTheRest)
{
    const OptionsCase& c = GetParam();
    const tarvex::GridOptions options = tarvex::GridOptions::Parse(c.arguments, c.processes);
    if (c.refused) {
        EXPECT_FALSE(options.error.empty());
        return;
    }
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.shape.rows, c.rows);
    EXPECT_EQ(options.shape.columns, c.columns);
    EXPECT_EQ(options.blockSize, c.blockSize);
    EXPECT_EQ(options.rest, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridOptionsParse, testing::ValuesIn(kOptionsCases),
                         [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// The second pass over the matrix file refuses a file that changed since
// it was read: its stamp tells a new size, and a rewrite of the same size
// by its time of change.
TEST(FileStamp, TellsAFileThatChanged)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tarvex-stamp-test.dat";
    const auto write = [&](const char* text) { std::ofstream(path, std::ios::binary) << text; };
    write("1 2\n3 4\n");
    const tarvex::FileStamp before = tarvex::StampOf(path.string());
    EXPECT_EQ(before.size, 8);
    EXPECT_EQ(tarvex::StampOf(path.string()), before);
    write("1 2\n3 4\n5\n");
    EXPECT_NE(tarvex::StampOf(path.string()).size, before.size);
    write("1 2\n3 4\n");
    // The same size again, at a later time of change.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    const tarvex::FileStamp after = tarvex::StampOf(path.string());
    EXPECT_EQ(after.size, before.size);
    EXPECT_NE(after, before);
    std::filesystem::remove(path);
    EXPECT_EQ(tarvex::StampOf(path.string()).size, -1);
}

} // namespace

// The micro-kernels of the blocked elimination: the small pieces of
// arithmetic that the stages of core/tile_update.h and
// core/panel_factorisation.h call. A kernel set is one instruction set
// (plain C++, AVX2 + FMA, AVX-512) with one tile shape and one count of rows
// taking true division; core/kernel_registry.h lists them all. Every kernel
// gives exactly the bits of the plain method: each element it updates
// becomes RN(RN(a / e) - p), with a step skipped where e is zero.
#pragma once

#include <cstdint>

namespace tarvex {

// How one row takes part in one step, as packed for the tile kernels.
enum StepKind : std::uint8_t {
    kStepSkip = 0x00,   // its element in the pivot column is zero: the row stays as it is
    kStepDivide = 0x01, // divisor outside the range where its reciprocal is used: true division
    kStepFast = 0xFF,   // divisor in range: quotients by reciprocal and one correction
};

// The pivot-row quotients a tile reads lie in strips of kStripColumns
// columns: the quotient of step s at the tile's column j is at
// p + s * ldp + QuotientOffset(lds, phase, j), where lds is the distance
// between consecutive strips and phase the tile's first column within its
// strip. Quotients side by side, a step's row after row, are the case
// lds = kStripColumns (any phase). The packed units of the trailing update
// hold each strip's quotients step after step (ldp = kStripColumns), so
// that a tile reads each of its strips as one dense stream; a vector of a
// kernel always lies in one strip.
inline constexpr int kStripColumns = 8;

constexpr long QuotientOffset(long lds, int phase, int j)
{
    const int c = phase + j;
    return c / kStripColumns * lds + c % kStripColumns - phase;
}

// How many steps ahead the fast tile kernels ask for the quotients they
// will read (a software prefetch a step for each strip). A tile reads one
// cache line of each of its strips a step, from the level-2 cache or
// further, as each tile of a row of tiles reads other strips; the
// out-of-order window, held up by the step's chains of multiply-adds, sees
// only two or three steps ahead, and the processor's own prefetchers start
// afresh at every tile. Measured on an Intel Xeon (Sapphire Rapids class),
// one thread, n = 2000, rdtsc around each tile: the tiles took 8-37 % longer
// in the update than when run again at once on the same, now cached,
// operands; asking 16 steps ahead took back half to two thirds of that
// (8 steps a little less, 32 the same), and the elimination at n = 4000 on
// one thread took 4-11 % less time with the AVX2 sets, 1-9 % less with the
// AVX-512 sets. Sixteen steps are 200 cycles or more for every tile shape,
// longer than a level-3 hit takes on current x86 processors, and the lines
// asked for ahead take at most 4 KiB of the level-1 cache. In a unit the
// strips lie one after another, so the last steps of a strip ask for the
// first lines of the next, which the next tile reads.
inline constexpr int kQuotientsAhead = 16;

// One tile of rows x columns taken through a run of consecutive steps. The
// rows and columns are the kernel set's tileRows and tileColumns; partial
// tiles at the edges are padded by the caller.
struct TileSteps {
    double* a;                 // the tile's first element
    long lda;                  // distance between its rows
    const double* p;           // pivot-row quotients a(i, k) / d of the first step at the tile's first column
    long ldp;                  // distance between the quotients of consecutive steps
    const double* e;           // e[s * ldk + m]: row m's element in the pivot column of step s
    const double* y;           // y[s * ldk + m]: 1 / e rounded, where the kind is kStepFast
    const std::uint8_t* kind;  // kind[s * ldk + m]: a StepKind
    long ldk;                  // distance between the divisors of consecutive steps
    int steps;
    long lds = kStripColumns;  // distance between strips of quotients (QuotientOffset)
    int phase = 0;             // the tile's first column within its strip: a multiple of the vector width
};

// A column of candidates for a pivot chosen by size, one per row side by
// side: each row's element in the pivot column and the product of the
// divisors it has been divided by (core/pivoting.h: DivisorScale, a NaN
// mantissa once not finite); the search leaves each row's size as a
// candidate (a mantissa in [0.5, 1) as its bit pattern, and an exponent)
// and its scale once divided by its element.
struct CandidateRows {
    const double* e;
    const double* scaleMantissa;
    const std::int64_t* scaleExponent;
    std::int64_t* sizeMantissa;
    std::int64_t* sizeExponent;
    double* dividedMantissa;
    std::int64_t* dividedExponent;
};

enum class InstructionSet : std::uint8_t { Plain, Avx2, Avx512 };

// The most steps EliminationKernels::columnSteps takes in one call.
inline constexpr int kMaxColumnSteps = 32;

struct EliminationKernels {
    const char* name;    // "avx2-6x8-d2": instruction set, tile rows x columns, rows divided
    InstructionSet isa;
    int tileRows;        // divides kBlockRows (core/packed_divisors.h)
    int tileColumns;
    int dividedRows;     // rows of a tile whose quotients the divider gives in the fast kernel

    // Takes a tile through its steps with reciprocal quotients, checking that
    // every quotient lies where that is exact. Returns false, and leaves the
    // tile as it was, when one does not; the caller then uses exactTile. Only
    // for tiles without kStepDivide; withSkips: the tile has kStepSkip
    // entries. Null where the set has no such kernel.
    bool (*fastTile)(const TileSteps& tile, bool withSkips);
    // Takes a tile through its steps exactly, whatever the values.
    void (*exactTile)(const TileSteps& tile);
    // a[k] = a[k] / e - p[k] for k < count, by true division.
    void (*rowStep)(double* a, const double* p, double e, int count);
    // q[k] = a[k] / d for k < count, by true division.
    void (*rowQuotients)(double* q, const double* a, double d, int count);
    // A column of rows side by side, one element each, through consecutive
    // steps: for s < steps (at most kMaxColumnSteps), a[m] = a[m] / e[s ld + m]
    // - q[s ldq] for m < count, skipped where that divisor is zero. A step
    // whose bit is set in exactSteps divides; in the others every divisor
    // that is not zero is a fast divisor with its reciprocal at y[s ld + m]
    // (as reciprocals gives it), and the quotients come from it as in the
    // tiles.
    void (*columnSteps)(double* a, const double* e, const double* y, long ld, const double* q, long ldq, int steps,
                        std::uint32_t exactSteps, int count);
    // y[m] = RN(1 / e[m]) where e[m] is a fast divisor (IsFastDivisor), else
    // 1, for m < count; true when every e[m] is a fast divisor or zero.
    bool (*reciprocals)(double* y, const double* e, int count);
    // The pivot search of a step by size over count candidates: the first
    // whose element times its row's scale is the largest (CandidateSize's
    // order), with every candidate's divided scale.
    int (*largestCandidate)(const CandidateRows& rows, int count);
};

} // namespace tarvex

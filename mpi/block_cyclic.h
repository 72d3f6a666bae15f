// One dimension of a block-cyclic distribution as ScaLAPACK lays it out:
// the indices 0 .. count - 1 in blocks of blockSize, block b on process
// b mod processes, and a process's blocks one after the other in its local
// storage. Indices are 64-bit: a local array of a large order holds more
// than 2^31 elements.
#pragma once

#include <cstdint>

namespace tarvex {

struct BlockCyclic {
    std::int64_t count = 0;
    std::int64_t blockSize = 1;
    int processes = 1;
    int me = 0; // this process's place in the dimension

    // The process that holds global index g.
    int Owner(std::int64_t g) const { return static_cast<int>((g / blockSize) % processes); }
    // g's index in its owner's storage.
    std::int64_t Local(std::int64_t g) const { return (g / blockSize / processes) * blockSize + g % blockSize; }
    // The global index of this process's local index l.
    std::int64_t Global(std::int64_t l) const { return ((l / blockSize) * processes + me) * blockSize + l % blockSize; }
    // How many of this process's indices are below g (ScaLAPACK's NUMROC of
    // g): its local indices of the globals g and above start there.
    std::int64_t LocalBelow(std::int64_t g) const { return CountOn(g, me); }
    // How many indices process p holds.
    std::int64_t CountOn(int p) const { return CountOn(count, p); }
    std::int64_t LocalCount() const { return CountOn(count, me); }

private:
    std::int64_t CountOn(std::int64_t n, int p) const
    {
        const std::int64_t blocks = n / blockSize;
        std::int64_t held = (blocks / processes) * blockSize;
        const std::int64_t extra = blocks % processes;
        if (p < extra)
            held += blockSize;
        else if (p == extra)
            held += n % blockSize;
        return held;
    }
};

} // namespace tarvex

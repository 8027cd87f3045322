#pragma once
#include <cstdint>

// Integer mixer for the benchmarks' synthetic pictures: the same input gives
// the same pixel in any window, so tiles and whole images agree.
inline uint32_t BenchHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

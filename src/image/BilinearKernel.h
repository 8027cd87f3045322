#pragma once
// The bilinear formula with 7 fraction bits that sampling, warping,
// trimming and resizing share: fractions f in 0..127 (1/128 pixel), samples
// up to 16 bits, every step exact in int. Any two spellings of a sample give
// the same value.
namespace Bilinear7 {

// The step from v0 towards v1 by f / 128, times 128 (exact).
constexpr int Step(int v0, int v1, int f) { return (v1 - v0) * f + 128 * v0; }

// A step times 128, rounded back to a sample.
constexpr int Round(int step) { return (step + 64) >> 7; }

// Between two steps l and r (each times 128) by f / 128: the sample,
// rounded (by +1 on l: +128 in the 2^14 scale).
constexpr int Between(int l, int r, int f) { return ((r - l) * f + 128 * (l + 1)) >> 14; }

// Four neighbours: p00, p10 on the upper row, p01, p11 on the lower one.
constexpr int Sample(int p00, int p10, int p01, int p11, int fx, int fy) {
    return Between(Step(p00, p01, fy), Step(p10, p11, fy), fx);
}

}  // namespace Bilinear7

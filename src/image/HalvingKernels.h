#pragma once
// The halving filter's kernels on raw rows (see HalvingKernels.cpp); the
// policy around them (progress, timing, buffers) is CImage::Decimate.
#include <cstddef>
#include <cstdint>

namespace HalvingKernels {

// One row of the first pass: w source pixels (4 display bytes, channels
// blue, green, red first) into w / 2 output pixels of 3 samples.
void HalveRow8(const uint8_t* s, int w, uint16_t* o);
// The same for pixels of 3 16-bit samples (scratch: 3 w + 3 (w / 2)
// samples); o may be s. Returns whether every sample was at most 255 (so
// are the outputs).
bool HalveRow16(const uint16_t* s, int w, uint16_t* o, uint16_t* scratch);

// The second pass on n samples of first-pass rows: taps 3, 7, 7, 3 over 20
// (the Small form for samples up to 255, whose sums fit 16 bits), and taps
// wa, 7, wc over 17 at the first and last output rows.
void FourTapRows(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                 const uint16_t* __restrict d, size_t n, uint16_t* __restrict o);
void FourTapRowsSmall(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                      const uint16_t* __restrict d, size_t n, uint16_t* __restrict o);
void ThreeTapRows(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                  unsigned wa, unsigned wc, size_t n, uint16_t* __restrict o);

}  // namespace HalvingKernels

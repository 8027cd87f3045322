#pragma once
// The AVX2 bodies of the halving kernels: call them only where Simd::Avx2().
#include <cstddef>
#include <cstdint>

#include "platform/Simd.h"

#if VISTALOOM_X86_64
namespace HalvingKernels::Avx2 {

// Whether every one of n samples is at most 255.
bool SmallRow(const uint16_t* s, size_t n);
// The interior of the first pass over 16-bit pixels of samples up to 255;
// returns the first output pixel it left (all from 1 up to it are written).
int HalveInteriorSmall(const uint16_t* s, int w, uint16_t* o);

}  // namespace HalvingKernels::Avx2
#endif

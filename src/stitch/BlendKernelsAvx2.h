#pragma once
// The AVX2 body of the blend kernels: call it only where Simd::Avx2().
#include <cstdint>

#include "platform/Simd.h"

#if VISTALOOM_X86_64
namespace BlendRows::Avx2 {

// The 24-bit band, eight pixels at a time, with 16-bit weights (as
// BlendRow8Int16). Returns how many leading pixels it wrote (a multiple of
// 8); the caller blends the rest.
int BlendRow8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE, int gR,
              bool mask);

}  // namespace BlendRows::Avx2
#endif

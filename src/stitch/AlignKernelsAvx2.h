#pragma once
// The AVX2 bodies of the search's kernels: call them only where
// Simd::Avx2(). Each has the contract of the AlignKernels function of its
// name (HorizontalStep8 returns the pixels it did; the rest are left to the
// one-pixel form).
#include "platform/Simd.h"
#include "stitch/AlignKernels.h"

#if VISTALOOM_X86_64
namespace AlignKernels::Avx2 {

void PairJobs(const CPairJob* jobs, int count, size_t stripStride, int totalStride);
uint32_t SplitRowsStrips(const uint16_t* src, size_t rowPitch, int rows, int n, int32_t* strips,
                         size_t stripStride, uint32_t* sum0, int sumFrom, uint32_t* spare);
uint32_t SumKeepRows(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                     uint64_t* keep, size_t keepPitch);
int HorizontalStep8(const int16_t* V, int m, const int32_t* i0, const int32_t* weight, const int32_t* round,
                    uint16_t* out);

}  // namespace AlignKernels::Avx2
#endif

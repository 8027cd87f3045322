// The AVX2 bodies of the halving kernels (see HalvingKernels.cpp).
#include "image/HalvingKernelsAvx2.h"

#if VISTALOOM_X86_64
#include <immintrin.h>

namespace HalvingKernels::Avx2 {

// Whether every one of n samples is at most 255.
bool SmallRow(const uint16_t* s, size_t n) {
    __m256i bits = _mm256_setzero_si256();
    size_t e = 0;
    for (; e + 16 <= n; e += 16) bits = _mm256_or_si256(bits, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + e)));
    uint16_t tail = 0;
    for (; e < n; e++) tail |= s[e];
    return _mm256_testz_si256(bits, _mm256_set1_epi16(int16_t(0xff00))) && tail <= 255;
}

// The interior of the first pass over 16-bit pixels of samples up to 255,
// on the interleaved row: with G[k] = 3 s[k - 3] + 7 s[k] + 7 s[k + 3] +
// 3 s[k + 6] (four plain loads), sample c of output pixel t is G[6 t + c] / 20,
// so sixteen lanes of G hold three output pixels, picked out by shuffles.
// Returns the first output pixel it left (all from 1 up to it are written);
// the caller does the rest.
int HalveInteriorSmall(const uint16_t* s, int w, uint16_t* o) {
    const int m = w / 2;
    const __m256i three = _mm256_set1_epi16(3), seven = _mm256_set1_epi16(7);
    const __m256i inverse = _mm256_set1_epi16(int16_t(52429));   // x / 20 = (x * 52429) >> 20 below 2^16
    // Low lane: words 0, 1, 2, 6, 7 (pixel t, first two of t + 1); high
    // lane: words 8, 12, 13, 14 (last of t + 1, pixel t + 2).
    const __m256i pick = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1,  //
                                          0, 1, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    int t = 1;
    // Loads end at sample 6 t + 21, stores at output sample 3 t + 13.
    for (; t + 2 <= m - 2 && 3 * t + 13 <= 3 * m && 6 * t + 22 <= 3 * w; t += 3) {
        const uint16_t* p = s + 6 * t;
        const __m256i outer = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 3)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 6)));
        const __m256i inner = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 3)));
        const __m256i g = _mm256_add_epi16(_mm256_mullo_epi16(outer, three), _mm256_mullo_epi16(inner, seven));
        const __m256i q = _mm256_shuffle_epi8(_mm256_srli_epi16(_mm256_mulhi_epu16(g, inverse), 4), pick);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * t), _mm256_castsi256_si128(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * t + 5), _mm256_extracti128_si256(q, 1));
    }
    return t;
}

}  // namespace HalvingKernels::Avx2

#endif

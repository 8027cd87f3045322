// The AVX2 body of the 24-bit band (see BlendKernels.cpp).
#include "stitch/BlendKernelsAvx2.h"

#if VISTALOOM_X86_64
#include <immintrin.h>

namespace BlendRows::Avx2 {

namespace {
// Every byte of eight pixels times g >> 7, clamped (g in 0..256: the
// products fit 16 bits).
inline __m256i ScaleBytes8(__m256i v, __m256i g) {
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)), g), 7);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)), g), 7);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8);
}
}  // namespace

// The 24-bit band with AVX2, eight pixels at a time: each sample and its
// partner in the other picture side by side as 16-bit words, times their
// weights in one multiply-add, and the no-data rules as in BlendSpans8.
// Gains outside 0..256 stop it at the first group with a hole. The same
// results as BlendRow8Int16.
int BlendRow8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE, int gR,
              bool mask) {
    const __m256i holes = _mm256_set1_epi32(mask ? 1 << 24 : 0);
    const __m256i low = _mm256_set1_epi32(0xffff), colours = _mm256_set1_epi32(0xffffff);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i pick[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                             _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    const bool gainsSmall = gE >= 0 && gE <= 256 && gR >= 0 && gR <= 256;
    const __m256i gainE = _mm256_set1_epi16(int16_t(gE)), gainR = _mm256_set1_epi16(int16_t(gR));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(E + size_t(i) * 4));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(R + size_t(i) * 4));
        const bool anyHole = !_mm256_testz_si256(_mm256_or_si256(e, r), holes);
        if (anyHole && !gainsSmall) break;
        // Per pixel the pair (wE, wR) as one 32-bit word.
        const __m256i we = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wE + i));
        const __m256i wr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wR + i));
        const __m256i w = _mm256_or_si256(_mm256_and_si256(we, low), _mm256_slli_epi32(wr, 16));
        __m256i sums[4];
        for (int q = 0; q < 4; q++) {
            // Pixels 2q and 2q + 1: e0 r0 e1 r1 ... as words.
            const __m128i e128 = q < 2 ? _mm256_castsi256_si128(e) : _mm256_extracti128_si256(e, 1);
            const __m128i r128 = q < 2 ? _mm256_castsi256_si128(r) : _mm256_extracti128_si256(r, 1);
            const __m128i pairs = q % 2 ? _mm_unpackhi_epi8(e128, r128) : _mm_unpacklo_epi8(e128, r128);
            sums[q] = _mm256_srai_epi32(
                _mm256_madd_epi16(_mm256_cvtepu8_epi16(pairs), _mm256_permutevar8x32_epi32(w, pick[q])), 14);
        }
        // Clamped to 0..255 by the packs, pixel order restored.
        const __m256i both = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3])), order);
        __m256i o = both;
        if (anyHole) {
            // Element hole: the reference alone; reference hole: the element
            // alone; both holes: the element's pixel whole.
            const __m256i hE = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_and_si256(e, holes), 7), 31);
            const __m256i hR = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_and_si256(r, holes), 7), 31);
            const __m256i neither = _mm256_andnot_si256(_mm256_or_si256(hE, hR), _mm256_set1_epi32(-1));
            o = _mm256_or_si256(_mm256_and_si256(both, neither),
                                _mm256_or_si256(_mm256_and_si256(ScaleBytes8(r, gainR), _mm256_andnot_si256(hR, hE)),
                                                _mm256_and_si256(ScaleBytes8(e, gainE), _mm256_andnot_si256(hE, hR))));
            o = _mm256_or_si256(_mm256_and_si256(o, colours), _mm256_and_si256(e, _mm256_and_si256(hE, hR)));
        } else {
            o = _mm256_and_si256(o, colours);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(P + size_t(i) * 4), o);
    }
    return i;
}

}  // namespace BlendRows::Avx2

#endif

// The 24-bit interior kernel of the warp with AVX2, eight output pixels at a
// time, for source rows evenly spaced (a store's rows). It computes the same
// integer formula as the portable kernel lane for lane; what it saves is
// staging: each pixel's two neighbour pairs go from memory straight into
// registers, and the horizontal step works on the left and right neighbours
// of four pixels side by side, so that every 16-bit lane carries a result.
// These are the AVX2 members of CWarpTables; the caller checks Simd::Avx2().
#include "stitch/CWarpTables.h"

#include <cstring>

#include "platform/Simd.h"

#if VISTALOOM_X86_64
#include <immintrin.h>

namespace {

inline int64_t Load64(const uint8_t* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The neighbours of two output pixels at a and b as 16-bit samples: t the
// upper row (low lane: a's left and right pixels, high lane: b's), u the row
// below.
inline void Neighbours(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                                                       __m256i& t, __m256i& u) {
    const __m128i t8 = _mm_insert_epi64(_mm_cvtsi64_si128(Load64(a)), Load64(b), 1);
    const __m128i u8 = _mm_insert_epi64(_mm_cvtsi64_si128(Load64(a + stride)), Load64(b + stride), 1);
    t = _mm256_cvtepu8_epi16(t8);
    u = _mm256_cvtepu8_epi16(u8);
}

// v = (u - t) fy + 128 t: at most 255 * 128, so 16 bits hold it exactly.
inline __m256i Vertical(__m256i t, __m256i u, __m256i fy) {
    return _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(u, t), fy), _mm256_slli_epi16(t, 7));
}

// Four output pixels (addresses at[0..3], row fractions fy01 for the first
// two and fy23 for the others, 4 fx per sample in fx4 as [p0 p2 | p1 p3]):
// ((v1 - v0) fx + (v0 + 1) 128) >> 14 per sample as in the portable kernel,
// with d fx = 2^14 hi + lo, in the lane order [p0 p2 | p1 p3].
inline __m256i Four(const int64_t* at, ptrdiff_t stride, __m256i fy01, __m256i fy23,
                                                    __m256i fx4) {
    __m256i t01, u01, t23, u23;
    Neighbours(reinterpret_cast<const uint8_t*>(at[0]), reinterpret_cast<const uint8_t*>(at[1]), stride, t01, u01);
    Neighbours(reinterpret_cast<const uint8_t*>(at[2]), reinterpret_cast<const uint8_t*>(at[3]), stride, t23, u23);
    const __m256i v01 = Vertical(t01, u01, fy01), v23 = Vertical(t23, u23, fy23);
    const __m256i v0 = _mm256_unpacklo_epi64(v01, v23);   // left neighbours
    const __m256i v1 = _mm256_unpackhi_epi64(v01, v23);   // right neighbours
    const __m256i d = _mm256_sub_epi16(v1, v0);
    const __m256i hi = _mm256_mulhi_epi16(d, fx4);
    // The low 16 bits of 4 d fx are 4 lo.
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(d, fx4), 2);
    const __m256i w = _mm256_add_epi16(v0, _mm256_set1_epi16(1));
    const __m256i rest = _mm256_slli_epi16(_mm256_and_si256(w, _mm256_set1_epi16(127)), 7);
    const __m256i carry = _mm256_srli_epi16(_mm256_add_epi16(lo, rest), 14);
    return _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(w, 7)), carry);
}

// Row positions as ChunkRows made them...
struct CStoredRows {
    const int* m_pRows;
    int First(int i) const { return m_pRows[i]; }
    __m256i At(int i) const {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_pRows + i));
    }
};

// ...or computed as it does: trunc(R * tanY) + base, the product in float.
struct CComputedRows {
    const float* m_pR;
    float m_fTan;
    int m_nBase;
    int First(int i) const { return static_cast<int>(m_pR[i] * m_fTan) + m_nBase; }
    __m256i At(int i) const {
        const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(m_pR + i), _mm256_set1_ps(m_fTan));
        return _mm256_add_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(m_nBase));
    }
};

template <class Rows>
void Span8(const uint8_t* row0, ptrdiff_t stride, int lastRow, const Rows& sy,
                                           const int* x0, const int16_t* fx4, int n, uint8_t* out) {
    for (int i = 0; i < n; i += 8)
        __builtin_prefetch(row0 + ptrdiff_t((sy.First(i) >> 7) + 2 < lastRow ? (sy.First(i) >> 7) + 2 : lastRow) * stride +
                           ptrdiff_t(x0[i]) * 4);
    // Row fractions as 16-bit words: pixel 0's in the low lane and pixel 1's
    // in the high lane (words 0 and 1 of a quarter), or pixels 2 and 3.
    const __m256i fyFirst = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,   //
                                             2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3);
    const __m256i fySecond = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5,   //
                                              6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i strides = _mm256_set1_epi64x(stride);
    const __m256i base = _mm256_set1_epi64x(int64_t(reinterpret_cast<intptr_t>(row0)));
    alignas(32) int64_t at[8];
    for (int i = 0; i + 8 <= n; i += 8) {
        const __m256i s = sy.At(i);
        const __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + i));
        const __m256i y = _mm256_srai_epi32(s, 7);
        for (int h = 0; h < 2; h++) {
            const __m128i yh = h ? _mm256_extracti128_si256(y, 1) : _mm256_castsi256_si128(y);
            const __m128i xh = h ? _mm256_extracti128_si256(xs, 1) : _mm256_castsi256_si128(xs);
            // Rows and strides fit 32 bits (checked by the caller): one signed multiply.
            const __m256i rows = _mm256_mul_epi32(_mm256_cvtepi32_epi64(yh), strides);
            const __m256i cols = _mm256_slli_epi64(_mm256_cvtepi32_epi64(xh), 2);
            _mm256_store_si256(reinterpret_cast<__m256i*>(at + 4 * h),
                               _mm256_add_epi64(base, _mm256_add_epi64(rows, cols)));
        }
        const __m256i f = _mm256_and_si256(s, _mm256_set1_epi32(127));
        const __m256i f16 = _mm256_packus_epi32(f, f);   // per lane: the lane's four fractions, twice
        const __m256i fLow = _mm256_permute4x64_epi64(f16, 0x00), fHigh = _mm256_permute4x64_epi64(f16, 0xaa);
        const __m256i fxA = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx4 + size_t(i) * 4)), 0xd8);
        const __m256i fxB = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx4 + size_t(i) * 4 + 16)), 0xd8);
        const __m256i a = Four(at, stride, _mm256_shuffle_epi8(fLow, fyFirst), _mm256_shuffle_epi8(fLow, fySecond), fxA);
        const __m256i b =
            Four(at + 4, stride, _mm256_shuffle_epi8(fHigh, fyFirst), _mm256_shuffle_epi8(fHigh, fySecond), fxB);
        // Bytes of [p0 p2 p4 p6 | p1 p3 p5 p7] into order; fourth bytes 0.
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(i) * 4),
                            _mm256_and_si256(bytes, _mm256_set1_epi32(0x00ffffff)));
    }
}

}  // namespace

int CWarpTables::Span8Wide(const uint8_t* row0, ptrdiff_t stride, int lastRow, const int* sy, const int* x0,
                           const int16_t* fx4, int n, uint8_t* out) {
    const int done = n / 8 * 8;
    Span8(row0, stride, lastRow, CStoredRows{sy}, x0, fx4, done, out);
    return done;
}

int CWarpTables::Span8WideRows(const uint8_t* row0, ptrdiff_t stride, int lastRow, const float* Rf, float tanY,
                               int base, const int* x0, const int16_t* fx4, int n, uint8_t* out) {
    const int done = n / 8 * 8;
    Span8(row0, stride, lastRow, CComputedRows{Rf, tanY, base}, x0, fx4, done, out);
    return done;
}

#endif

#include "stitch/CAlignKernels.h"

#include <emmintrin.h>

// Integer arithmetic only, so every clone gives the same sums.
#define VISTALOOM_CLONES __attribute__((target_clones("avx2", "default")))

namespace AlignKernels {
namespace {

// Plain loops over restrict parameters, which GCC vectorises across columns.
template <class Acc>
inline void SplitRowBody(const uint16_t* __restrict src, int n, typename CRowPlanes<Acc>::Sample* __restrict s0,
                         typename CRowPlanes<Acc>::Sample* __restrict s1,
                         typename CRowPlanes<Acc>::Sample* __restrict s2, Acc* __restrict sq,
                         Acc* __restrict keep, uint32_t* __restrict sum0) {
    for (int x = 0; x < n; x++) {
        const uint16_t v0 = src[3 * x], v1 = src[3 * x + 1], v2 = src[3 * x + 2];
        const uint16_t k = uint16_t((v2 & 1) - 1);   // all ones unless marked
        const uint16_t u0 = v0 & k, u1 = v1 & k, u2 = v2 & k;
        s0[x] = u0;
        s1[x] = u1;
        s2[x] = u2;
        sq[x] = Acc(u0) * u0 + Acc(u1) * u1 + Acc(u2) * u2;
        keep[x] = Acc(v2 & 1) - 1;
        sum0[x] += v0;
    }
}

template <class Acc>
inline void SplitRowT(const uint16_t* src, int n, const CRowPlanes<Acc>& o, uint32_t* sum0) {
    SplitRowBody<Acc>(src, n, o.s0, o.s1, o.s2, o.sq, o.keep, sum0);
}

template <class Acc>
inline void PairRowBody(int n, const typename CRowPlanes<Acc>::Sample* __restrict a0,
                        const typename CRowPlanes<Acc>::Sample* __restrict a1,
                        const typename CRowPlanes<Acc>::Sample* __restrict a2, const Acc* __restrict aq,
                        const Acc* __restrict ak, const typename CRowPlanes<Acc>::Sample* __restrict b0,
                        const typename CRowPlanes<Acc>::Sample* __restrict b1,
                        const typename CRowPlanes<Acc>::Sample* __restrict b2, const Acc* __restrict bq,
                        const Acc* __restrict bk,
                        Acc* __restrict rAB, Acc* __restrict rAA, Acc* __restrict rBB, Acc* __restrict rN,
                        Acc* __restrict sAB, Acc* __restrict sAA, Acc* __restrict sBB, Acc* __restrict sN) {
    for (int x = 0; x < n; x++) {
        // Marked samples are 0, so the cross term needs no mask of its own.
        rAB[x] += Acc(a0[x]) * b0[x] + Acc(a1[x]) * b1[x] + Acc(a2[x]) * b2[x];
        rAA[x] += aq[x] & bk[x];
        rBB[x] += bq[x] & ak[x];
        rN[x] += ak[x] & bk[x] & 1;
        sAB[x] += rAB[x];
        sAA[x] += rAA[x];
        sBB[x] += rBB[x];
        sN[x] += rN[x];
    }
}

template <class Acc>
inline void PairRowT(int n, const CRowPlanes<Acc>& A, const CRowPlanes<Acc>& B, Acc* const run[4],
                     Acc* const runSum[4]) {
    PairRowBody<Acc>(n, A.s0, A.s1, A.s2, A.sq, A.keep, B.s0, B.s1, B.s2, B.sq, B.keep, run[0], run[1], run[2],
                run[3], runSum[0], runSum[1], runSum[2], runSum[3]);
}

}  // namespace

VISTALOOM_CLONES
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int32_t>& out, uint32_t* sum0) {
    SplitRowT(src, n, out, sum0);
}

VISTALOOM_CLONES
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int64_t>& out, uint32_t* sum0) {
    SplitRowT(src, n, out, sum0);
}

VISTALOOM_CLONES
void PairRow(int n, const CRowPlanes<int32_t>& A, const CRowPlanes<int32_t>& B, int32_t* const run[4],
             int32_t* const runSum[4]) {
    PairRowT(n, A, B, run, runSum);
}

VISTALOOM_CLONES
void PairRow(int n, const CRowPlanes<int64_t>& A, const CRowPlanes<int64_t>& B, int64_t* const run[4],
             int64_t* const runSum[4]) {
    PairRowT(n, A, B, run, runSum);
}

VISTALOOM_CLONES
void PairRowFixed(int n, const int32_t* __restrict A, const int32_t* __restrict B, int32_t* __restrict acc) {
    constexpr int C = kFixedStride;
    for (int x = 0; x < n; x++) {
        acc[x] += A[2 * C + x] * B[2 * C + x] + A[3 * C + x] * B[3 * C + x] + A[4 * C + x] * B[4 * C + x];
        acc[C + x] += acc[x];
        acc[2 * C + x] += A[x] & B[C + x];
        acc[3 * C + x] += acc[2 * C + x];
        acc[4 * C + x] += B[x] & A[C + x];
        acc[5 * C + x] += acc[4 * C + x];
        acc[6 * C + x] += A[C + x] & B[C + x] & 1;
        acc[7 * C + x] += acc[6 * C + x];
    }
}

// ---- base-copy resampling ----

namespace {

template <class T, class V>
inline void VerticalBody(const T* __restrict r0, const T* __restrict r1, int n, int fy, V* __restrict out) {
    for (int e = 0; e < n; e++) out[e] = V((int32_t(r1[e]) - r0[e]) * fy + int32_t(r0[e]) * 128);
}

}  // namespace

VISTALOOM_CLONES
void VerticalStep(const uint8_t* r0, const uint8_t* r1, int n, int fy, int16_t* V) {
    VerticalBody(r0, r1, n, fy, V);
}

VISTALOOM_CLONES
void VerticalStep(const uint16_t* r0, const uint16_t* r1, int n, int fy, int32_t* V) {
    VerticalBody(r0, r1, n, fy, V);
}

void HorizontalStep(const int32_t* V, int m, const int32_t* i0, const int32_t* i1, const int32_t* fx,
                    const int32_t* round, uint16_t* out) {
    for (int k = 0; k < m; k++, out += 3) {
        const int32_t* a = V + i0[k];
        const int32_t* b = V + i1[k];
        const int32_t f = fx[k], r = round ? round[k] : 64 << 7;
        out[0] = uint16_t(((b[0] - a[0]) * f + a[0] * 128 + r) >> 14);
        out[1] = uint16_t(((b[1] - a[1]) * f + a[1] * 128 + r) >> 14);
        out[2] = uint16_t(((b[2] - a[2]) * f + a[2] * 128 + r) >> 14);
    }
}

// The gathers of the horizontal step defeat the vectoriser; per pixel one
// load holds both taps, and a multiply-add of 16-bit pairs gives
// (128 - fx) a + fx b = (b - a) fx + 128 a exactly.
void HorizontalStep8(const int16_t* V, int m, const int32_t* i0, const int32_t* weight, const int32_t* round,
                     uint16_t* out) {
    for (int k = 0; k < m; k++, out += 3) {
        const __m128i taps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(V + i0[k]));
        const __m128i pairs = _mm_unpacklo_epi16(taps, _mm_srli_si128(taps, 8));
        __m128i v = _mm_madd_epi16(pairs, _mm_set1_epi32(weight[k]));
        v = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(round ? round[k] : 64 << 7)), 14);
        v = _mm_packs_epi32(v, v);
        if (k + 1 < m) {
            // Four samples written; the fourth is the next pixel's first, rewritten next.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
        } else {
            alignas(16) uint16_t last[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), v);
            out[0] = last[0];
            out[1] = last[1];
            out[2] = last[2];
        }
    }
}

}  // namespace AlignKernels

#include "stitch/AlignKernels.h"

#include <algorithm>
#include <cstring>

#include "platform/Simd.h"
#include "stitch/AlignKernelsAvx2.h"

#if VISTALOOM_X86_64
#include <immintrin.h>
#endif

// Integer arithmetic only, so every clone and every lane count gives the
// same sums.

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

// Returns the bits of all samples ORed (wider samples give wrong planes, to be discarded).
inline uint32_t SplitSmallBody(const uint16_t* __restrict src, int n, int32_t* __restrict p01,
                               int32_t* __restrict p2k, int32_t* __restrict sq, uint32_t* __restrict sum0) {
    uint32_t bits = 0;
    for (int x = 0; x < n; x++) {
        const uint32_t v0 = src[3 * x], v1 = src[3 * x + 1], v2 = src[3 * x + 2];
        const uint32_t k = (v2 & 1) - 1;   // all ones unless marked
        const uint32_t u0 = v0 & k, u1 = v1 & k, u2 = v2 & k;
        p01[x] = int32_t(u0 | (u1 << 16));
        p2k[x] = int32_t(u2 | ((k & 1) << 16));
        sq[x] = int32_t(u0 * u0 + u1 * u1 + u2 * u2);
        sum0[x] += v0;
        bits |= v0 | v1 | v2;
    }
    return bits;
}

}  // namespace

VISTALOOM_CLONES
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int64_t>& out, uint32_t* sum0) {
    SplitRowT(src, n, out, sum0);
}

VISTALOOM_CLONES
void PairRow(int n, const CRowPlanes<int64_t>& A, const CRowPlanes<int64_t>& B, int64_t* const run[4],
             int64_t* const runSum[4]) {
    PairRowT(n, A, B, run, runSum);
}

VISTALOOM_CLONES
uint32_t SplitRowSmall(const uint16_t* src, int n, int32_t* p, int plane, uint32_t* sum0) {
    return SplitSmallBody(src, n, p + kP01 * plane, p + kP2K * plane, p + kSq * plane, sum0);
}

uint32_t SumKeepBlock(const uint16_t* __restrict p, int n, uint32_t* __restrict sum0, bool sum, uint64_t* out) {
    uint32_t bits = 0;
    uint64_t keep = 0;
    for (int b = 0; b < n; b++) {
        bits |= p[3 * b] | p[3 * b + 1] | p[3 * b + 2];
        keep |= uint64_t(~p[3 * b + 2] & 1) << b;
        if (sum) sum0[b] += p[3 * b];
    }
    *out = keep;
    return bits;
}

namespace {

uint32_t SumKeepRowsPortable(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                             uint64_t* keep, size_t keepPitch) {
    uint32_t bits = 0;
    for (int t = 0; t < rows; t++)
        for (int x = 0; x < n; x += 64)
            bits |= SumKeepBlock(src + t * rowPitch + 3 * size_t(x), n - x < 64 ? n - x : 64, sum0 + x,
                                 t >= sumFrom, keep + t * keepPitch + x / 64);
    return bits;
}

}  // namespace

namespace {

// The 64 bits from bit `bit` on.
inline uint64_t BitsAt(const uint64_t* row, int bit) {
    const int q = bit >> 6, s = bit & 63;
    return s ? (row[q] >> s) | (row[q + 1] << (64 - s)) : row[q];
}

}  // namespace

VISTALOOM_CLONES_POPCNT
void CountPairs(const uint64_t* ref, int refBit, const uint64_t* own, int ownBit, int cols, int64_t w,
                int64_t* count) {
    for (int x = 0, b = 0; x < cols; x += 64, b++) {
        uint64_t both = BitsAt(ref, refBit + x) & BitsAt(own, ownBit + x);
        if (cols - x < 64) both &= (uint64_t(1) << (cols - x)) - 1;
        count[b] += w * __builtin_popcountll(both);
    }
}

// ---- the pair kernel for samples up to 255 ----
//
// A column strip of one candidate is summed down its rows with the running
// sums held in registers (the strip's sums of sums give the linear row
// weights), then added to the totals: w0 c + slope (n c - sum of running
// sums), all exact integers in doubles. The vectoriser cannot keep such
// sums in registers across rows, hence the intrinsics; the two forms give
// the same integers.

int MaxCols(const CPairJob* jobs, int count) {
    int n = 0;
    for (int k = 0; k < count; k++) n = jobs[k].cols > n ? jobs[k].cols : n;
    return n;
}

namespace {

// The 16-bit pairs of a and b multiplied and added, as one 32-bit lane of a
// vector multiply-add (wrapping).
inline uint32_t MultiplyAddPairs(int32_t a, int32_t b) {
    return uint32_t(int64_t(int16_t(a)) * int16_t(b) + int64_t(int16_t(a >> 16)) * int16_t(b >> 16));
}

// The pair kernel one lane at a time, four columns per strip step as the
// 4-lane form: its integers and the same double operations in the same order.
void PairJobsPlain(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
    constexpr int plane = kStripLanes, rowStride = kStripRow;
    ForEachPairStrip<4>(jobs, count, stripStride, [&](const CPairJob& job, int x, const int32_t* a,
                                                      const int32_t* b) {
        uint32_t run[4][4] = {}, sum[4][4] = {};
        for (int t = 0; t < job.rows; t++, a += rowStride, b += rowStride)
            for (int l = 0; l < 4; l++) {
                const int32_t a2 = a[kP2K * plane + l], b2 = b[kP2K * plane + l];
                const uint32_t ak = a2 > 0xFFFF ? ~0u : 0u, bk = b2 > 0xFFFF ? ~0u : 0u;   // keep bit set
                run[0][l] += MultiplyAddPairs(a[kP01 * plane + l], b[kP01 * plane + l]) + MultiplyAddPairs(a2, b2);
                run[1][l] += uint32_t(a[kSq * plane + l]) & bk;
                run[2][l] += uint32_t(b[kSq * plane + l]) & ak;
                run[3][l] -= ak & bk;
                for (int q = 0; q < 4; q++) sum[q][l] += run[q][l];
            }
        for (int l = 0; l < 4; l++) {
            // The multiply-add counted the kept pairs into a.b.
            run[0][l] -= run[3][l];
            sum[0][l] -= sum[3][l];
        }
        for (int q = 0; q < 4; q++) {
            double* total = job.totals + size_t(q) * totalStride + x;
            for (int l = 0; l < 4; l++) {
                const double c = int32_t(run[q][l]), s = int32_t(sum[q][l]), n = job.rows;
                total[l] = total[l] + (job.w0 * c + job.slope * (n * c - s));
            }
        }
    });
}

#if VISTALOOM_X86_64
void PairJobs4(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
    constexpr int plane = kStripLanes, rowStride = kStripRow;
    ForEachPairStrip<4>(jobs, count, stripStride, [&](const CPairJob& job, int x, const int32_t* a,
                                                      const int32_t* b) {
        const __m128i kept = _mm_set1_epi32(0xFFFF);   // above: the keep bit is set
        __m128i run[4], sum[4];
        for (int q = 0; q < 4; q++) run[q] = sum[q] = _mm_setzero_si128();
        for (int t = 0; t < job.rows; t++, a += rowStride, b += rowStride) {
            auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            const __m128i a2 = at(a + kP2K * plane), b2 = at(b + kP2K * plane);
            const __m128i ak = _mm_cmpgt_epi32(a2, kept), bk = _mm_cmpgt_epi32(b2, kept);
            const __m128i ab = _mm_add_epi32(_mm_madd_epi16(at(a + kP01 * plane), at(b + kP01 * plane)),
                                             _mm_madd_epi16(a2, b2));
            run[0] = _mm_add_epi32(run[0], ab);
            run[1] = _mm_add_epi32(run[1], _mm_and_si128(at(a + kSq * plane), bk));
            run[2] = _mm_add_epi32(run[2], _mm_and_si128(at(b + kSq * plane), ak));
            run[3] = _mm_sub_epi32(run[3], _mm_and_si128(ak, bk));
            for (int q = 0; q < 4; q++) sum[q] = _mm_add_epi32(sum[q], run[q]);
        }
        // The multiply-add counted the kept pairs into a.b.
        run[0] = _mm_sub_epi32(run[0], run[3]);
        sum[0] = _mm_sub_epi32(sum[0], sum[3]);
        const __m128d w0 = _mm_set1_pd(job.w0), slope = _mm_set1_pd(job.slope), n = _mm_set1_pd(job.rows);
        for (int q = 0; q < 4; q++) {
            double* total = job.totals + size_t(q) * totalStride + x;
            for (int h = 0; h < 2; h++) {
                const __m128d c = _mm_cvtepi32_pd(h ? _mm_srli_si128(run[q], 8) : run[q]);
                const __m128d s = _mm_cvtepi32_pd(h ? _mm_srli_si128(sum[q], 8) : sum[q]);
                const __m128d add =
                    _mm_add_pd(_mm_mul_pd(w0, c), _mm_mul_pd(slope, _mm_sub_pd(_mm_mul_pd(n, c), s)));
                _mm_storeu_pd(total + 2 * h, _mm_add_pd(_mm_loadu_pd(total + 2 * h), add));
            }
        }
    });
}
#endif

// The widest form there is: 8 lanes (AVX2), 4 (SSE2, every x86-64) or 1.
int WidestLanes() { return Simd::Avx2() ? 8 : VISTALOOM_X86_64 ? 4 : 1; }

int g_nLanes = 0;   // 0: the widest there is

int Lanes() { return g_nLanes ? g_nLanes : WidestLanes(); }

}  // namespace

int UseVectorLanes(int lanes) {
    const int before = Lanes();
    g_nLanes = lanes == 8 && !Simd::Avx2() ? std::min(4, WidestLanes()) : lanes == 4 && !VISTALOOM_X86_64 ? 1 : lanes;
    return before;
}

void PairJobs(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
#if VISTALOOM_X86_64
    if (Lanes() == 8) return Avx2::PairJobs(jobs, count, stripStride, totalStride);
    if (Lanes() == 4) return PairJobs4(jobs, count, stripStride, totalStride);
#endif
    PairJobsPlain(jobs, count, stripStride, totalStride);
}

uint32_t SumKeepRows(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                     uint64_t* keep, size_t keepPitch) {
#if VISTALOOM_X86_64
    if (Lanes() == 8) return Avx2::SumKeepRows(src, rowPitch, rows, n, sum0, sumFrom, keep, keepPitch);
#endif
    return SumKeepRowsPortable(src, rowPitch, rows, n, sum0, sumFrom, keep, keepPitch);
}

int StripCount(int n) { return (n + 7) / 8; }

uint32_t SplitRowsStrips(const uint16_t* src, size_t rowPitch, int rows, int n, int32_t* p, int plane,
                         int32_t* strips, size_t stripStride, uint32_t* sum0, int sumFrom, uint32_t* spare) {
#if VISTALOOM_X86_64
    if (Lanes() == 8) return Avx2::SplitRowsStrips(src, rowPitch, rows, n, strips, stripStride, sum0, sumFrom, spare);
#endif
    uint32_t bits = 0;
    for (int t = 0; t < rows; t++) {
        bits |= SplitRowSmall(src + t * rowPitch, n, p, plane, t >= sumFrom ? sum0 : spare);
        StoreStrips(p, plane, n, strips + size_t(t) * kStripRow, stripStride);
    }
    return bits;
}

void StoreStrips(const int32_t* p, int plane, int n, int32_t* strips, size_t stripStride) {
    const int count = StripCount(n);
    for (int s = 0; s < count; s++, strips += stripStride)
        for (int q = 0; q < kSmallPlanes; q++)
            std::memcpy(strips + q * kStripLanes, p + size_t(q) * plane + 8 * s, kStripLanes * sizeof(int32_t));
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

namespace {

// Pixels k .. m - 1 of HorizontalStep8, one at a time: the plain form, and
// (on x86-64) the same with one load for both taps and a multiply-add of
// 16-bit pairs, (128 - fx) a + fx b = (b - a) fx + 128 a exactly.
void HorizontalPixels8Plain(const int16_t* V, int k, int m, const int32_t* i0, const int32_t* weight,
                            const int32_t* round, uint16_t* out) {
    for (out += 3 * size_t(k); k < m; k++, out += 3) {
        const int lo = int16_t(weight[k] & 0xFFFF), hi = int16_t(uint32_t(weight[k]) >> 16);
        const int32_t r = round ? round[k] : 64 << 7;
        const int16_t* taps = V + i0[k];
        for (int c = 0; c < 3; c++)
            out[c] = uint16_t(std::clamp((taps[c] * lo + taps[c + 4] * hi + r) >> 14, -32768, 32767));
    }
}

#if VISTALOOM_X86_64
void HorizontalPixels8(const int16_t* V, int k, int m, const int32_t* i0, const int32_t* weight,
                       const int32_t* round, uint16_t* out) {
    for (out += 3 * size_t(k); k < m; k++, out += 3) {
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
#endif

}  // namespace

// The gathers of the horizontal step defeat the vectoriser: the wide form
// does four pixels at a time, the one-pixel forms the rest.
void HorizontalStep8(const int16_t* V, int m, const int32_t* i0, const int32_t* weight, const int32_t* round,
                     uint16_t* out) {
#if VISTALOOM_X86_64
    if (Lanes() >= 4) {
        const int k = Lanes() == 8 ? Avx2::HorizontalStep8(V, m, i0, weight, round, out) : 0;
        return HorizontalPixels8(V, k, m, i0, weight, round, out);
    }
#endif
    HorizontalPixels8Plain(V, 0, m, i0, weight, round, out);
}

}  // namespace AlignKernels

/*
 * Holds the inner loops for comparing two overlapping images at candidate offsets and for
 * resampling rows at fractional positions. Rows arrive as three interleaved 16-bit samples per
 * pixel, and an odd third sample marks a pixel that must not count. The split functions turn rows
 * into planes where marked pixels are zero; the pair functions then sum products, squares and
 * counts over pixels kept in both images, with weights linear in the row. Samples up to 255 can
 * use packed strips, and the ORed bits the splitters return show whether that held. Resampling
 * runs VerticalStep first; the horizontal steps read its output, scaled by 128.
 */
#include "stitch/CAlignKernels.h"

#include <immintrin.h>

#include <cstring>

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
    // The low bit of the third sample is the mark. k spreads it over the word: an odd v2 gives 0
    // and clears the pixel, an even one gives 0xFFFF and leaves the samples as they are.
    for (int x = 0; x < n; x++) {
        const uint16_t v0 = src[3 * x], v1 = src[3 * x + 1], v2 = src[3 * x + 2];
        const uint16_t k = uint16_t((v2 & 1) - 1);   // all ones unless marked
        const uint16_t u0 = v0 & k, u1 = v1 & k, u2 = v2 & k;
        s0[x] = u0;
        s1[x] = u1;
        s2[x] = u2;
        // The samples are widened before the multiply because three squares of 65535 add up to
        // about 12.9e9, more than 32 bits hold.
        sq[x] = Acc(u0) * u0 + Acc(u1) * u1 + Acc(u2) * u2;
        // -1 for a kept pixel and 0 for a marked one, at the full width of Acc, so PairRowBody can
        // AND it directly onto a sum of squares.
        keep[x] = Acc(v2 & 1) - 1;
        // Takes the sample before masking, so marked pixels count in sum0 too.
        sum0[x] += v0;
    }
}

template <class Acc>
inline void SplitRowT(const uint16_t* src, int n, const CRowPlanes<Acc>& o, uint32_t* sum0) {
    SplitRowBody<Acc>(src, n, o.s0, o.s1, o.s2, o.sq, o.keep, sum0);
}

// Adds one row to the per-column running sums r, then adds those to s. Nothing is cleared here, so
// both sets must be zero before a candidate's first row. After R rows, row t (from 0) has entered
// s R - t times: the values 5, 7, 9 leave r = 21 and s = 5 + 12 + 21 = 38. A weight linear in the
// row can be worked out from the two.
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
        // aq is already 0 where A is marked, so masking it with B's keep leaves the squares of
        // pixels kept in both images. The cross term and the count cover the same pixels, which
        // keeps the four sums comparable.
        rAA[x] += aq[x] & bk[x];
        rBB[x] += bq[x] & ak[x];
        rN[x] += ak[x] & bk[x] & 1;
        sAB[x] += rAB[x];
        sAA[x] += rAA[x];
        sBB[x] += rBB[x];
        sN[x] += rN[x];
    }
}

// Sets the order of the four sums in run and runSum: cross products, squares of A, squares of B,
// number of kept pairs. The strip kernels lay out their totals in this order as well.
template <class Acc>
inline void PairRowT(int n, const CRowPlanes<Acc>& A, const CRowPlanes<Acc>& B, Acc* const run[4],
                     Acc* const runSum[4]) {
    PairRowBody<Acc>(n, A.s0, A.s1, A.s2, A.sq, A.keep, B.s0, B.s1, B.s2, B.sq, B.keep, run[0], run[1], run[2],
                run[3], runSum[0], runSum[1], runSum[2], runSum[3]);
}

// Returns the bits of all samples ORed (wider samples give wrong planes, to be discarded).
inline uint32_t SplitSmallBody(const uint16_t* __restrict src, int n, int32_t* __restrict p01,
                               int32_t* __restrict p2k, int32_t* __restrict sq, uint32_t* __restrict sum0) {
    // Collects the raw samples, marked pixels included, so a result of 255 or less proves that the
    // whole row fits in eight bits.
    uint32_t bits = 0;
    for (int x = 0; x < n; x++) {
        const uint32_t v0 = src[3 * x], v1 = src[3 * x + 1], v2 = src[3 * x + 2];
        const uint32_t k = (v2 & 1) - 1;   // all ones unless marked
        const uint32_t u0 = v0 & k, u1 = v1 & k, u2 = v2 & k;
        // Two samples share a 32-bit lane so that one 16-bit multiply-add of two images gives the
        // products of both samples, already added.
        p01[x] = int32_t(u0 | (u1 << 16));
        // The keep bit sits at bit 16, above the third sample. A kept lane is therefore greater
        // than 0xFFFF, and multiply-adding two kept lanes gives the product plus 1, which the pair
        // kernels take out again.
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

// p holds the planes one after another, plane entries apart. Only the first n entries of each are
// written; what lies beyond them is left as it was.
VISTALOOM_CLONES
uint32_t SplitRowSmall(const uint16_t* src, int n, int32_t* p, int plane, uint32_t* sum0) {
    return SplitSmallBody(src, n, p + kP01 * plane, p + kP2K * plane, p + kSq * plane, sum0);
}

namespace {

// Keep bits of 64 pixels (n of them valid) into *out; first samples to sum0 when sum.
inline uint32_t SumKeepBlock(const uint16_t* __restrict p, int n, uint32_t* __restrict sum0, bool sum,
                             uint64_t* out) {
    uint32_t bits = 0;
    // Bit b is set when pixel b is unmarked. Bits from n on stay 0, so columns past the end of the
    // row read as marked.
    uint64_t keep = 0;
    for (int b = 0; b < n; b++) {
        bits |= p[3 * b] | p[3 * b + 1] | p[3 * b + 2];
        keep |= uint64_t(~p[3 * b + 2] & 1) << b;
        if (sum) sum0[b] += p[3 * b];
    }
    *out = keep;
    return bits;
}

// Each block of 64 pixels fills one keep word: n = 100 writes a full word and one with 36 valid
// bits. Rows before sumFrom are left out of sum0 only; their keep bits and sample bits are still
// gathered.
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
    // A shift by 64 is undefined, so a start on a word boundary returns that word alone. Otherwise
    // the next word is read too, even if the wanted columns end before it: bit 70 gives row[1] >>
    // 6 with row[2] << 58 above it. That following word must be readable.
    return s ? (row[q] >> s) | (row[q + 1] << (64 - s)) : row[q];
}

}  // namespace

// Handles one row: for each block of 64 columns it adds w times the number of pixels kept in both
// images. The two bit rows may start at different bit offsets, as BitsAt realigns them. count is
// added to, so it must be cleared before the first row.
__attribute__((target_clones("popcnt", "default")))
void CountPairs(const uint64_t* ref, int refBit, const uint64_t* own, int ownBit, int cols, int64_t w,
                int64_t* count) {
    for (int x = 0, b = 0; x < cols; x += 64, b++) {
        uint64_t both = BitsAt(ref, refBit + x) & BitsAt(own, ownBit + x);
        // The last block may be partial: cols = 100 leaves 36 columns at x = 64, and the mask is
        // 2^36 - 1. A full block skips this, since the shift by 64 would be undefined.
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

namespace {

// Gives 0 for an empty job list, so the kernels' column loops do not run at all.
int MaxCols(const CPairJob* jobs, int count) {
    int n = 0;
    for (int k = 0; k < count; k++) n = jobs[k].cols > n ? jobs[k].cols : n;
    return n;
}

// All jobs move on by the same four-column step, and a job whose columns are used up is skipped. A
// job's last step still adds four full columns, so each of its four rows of totals needs room up
// to the next multiple of four; entries from job.cols on are not part of the result.
void PairJobs4(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
    constexpr int plane = kStripLanes, rowStride = kStripRow;
    const int maxCols = MaxCols(jobs, count);
    for (int x = 0; x < maxCols; x += 4)
        for (int k = 0; k < count; k++) {
            const CPairJob& job = jobs[k];
            if (x >= job.cols) continue;
            const int rc = job.refCol + x, oc = job.ownCol + x;
            // Strip s starts at pixel 8 s and has 16 lanes per plane, the upper eight repeated in
            // strip s + 1. Pixel 21 is lane 5 of strip 2, and a load from there stays inside the
            // strip for any value of rc & 7.
            const int32_t* a = job.ref + (rc >> 3) * stripStride + (rc & 7);
            const int32_t* b = job.own + (oc >> 3) * stripStride + (oc & 7);
            const __m128i kept = _mm_set1_epi32(0xFFFF);   // above: the keep bit is set
            // These lanes are signed 32-bit. With samples up to 255 a row adds at most 3 * 255 *
            // 255 + 1 = 195076 to a running sum. Over 147 rows sum can reach 10878 times that,
            // about 2.12e9 and just below 2^31; the largest case at 148 rows would not fit.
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
                // A true comparison is -1 in its lane, so subtracting the joint mask counts up by
                // one.
                run[3] = _mm_sub_epi32(run[3], _mm_and_si128(ak, bk));
                for (int q = 0; q < 4; q++) sum[q] = _mm_add_epi32(sum[q], run[q]);
            }
            // The multiply-add counted the kept pairs into a.b.
            run[0] = _mm_sub_epi32(run[0], run[3]);
            // The extra 1 per kept pair went into each running sum, so it has built up in the sum
            // of sums as well and has to leave both.
            sum[0] = _mm_sub_epi32(sum[0], sum[3]);
            const __m128d w0 = _mm_set1_pd(job.w0), slope = _mm_set1_pd(job.slope), n = _mm_set1_pd(job.rows);
            // sum holds row t rows - t times, so n c - s holds it t times and row t ends up with
            // weight w0 + slope t. For rows 5, 7, 9: c = 21, s = 38, and 3 * 21 - 38 = 25 = 1 * 7
            // + 2 * 9.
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
        }
}

#pragma GCC push_options
#pragma GCC target("avx2")

inline __m256i Load8(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same totals eight columns at a time, so they need room up to the next multiple of eight.
// Eight lanes starting at rc & 7 end at lane 14 at the latest, within the 16 of a strip.
void PairJobs8(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
    constexpr int plane = kStripLanes, rowStride = kStripRow;
    const int maxCols = MaxCols(jobs, count);
    for (int x = 0; x < maxCols; x += 8)
        for (int k = 0; k < count; k++) {
            const CPairJob& job = jobs[k];
            if (x >= job.cols) continue;
            const int rc = job.refCol + x, oc = job.ownCol + x;
            const int32_t* a = job.ref + (rc >> 3) * stripStride + (rc & 7);
            const int32_t* b = job.own + (oc >> 3) * stripStride + (oc & 7);
            const __m256i kept = _mm256_set1_epi32(0xFFFF);   // above: the keep bit is set
            __m256i run0 = _mm256_setzero_si256(), run1 = run0, run2 = run0, run3 = run0;
            __m256i sum0 = run0, sum1 = run0, sum2 = run0, sum3 = run0;
            auto row = [&](const int32_t* a, const int32_t* b) {
                const __m256i a2 = Load8(a + kP2K * plane), b2 = Load8(b + kP2K * plane);
                const __m256i ak = _mm256_cmpgt_epi32(a2, kept), bk = _mm256_cmpgt_epi32(b2, kept);
                const __m256i ab = _mm256_add_epi32(_mm256_madd_epi16(Load8(a + kP01 * plane), Load8(b + kP01 * plane)),
                                                    _mm256_madd_epi16(a2, b2));
                // Here the running sums are added before the new row enters them, so row t counts
                // rows - 1 - t times, and n below is rows - 1 to match. Rows 5, 7, 9 give sum = 0
                // + 5 + 12 = 17 and 2 * 21 - 17 = 25, as in PairJobs4. This order and n must
                // change together.
                sum0 = _mm256_add_epi32(sum0, run0);
                sum1 = _mm256_add_epi32(sum1, run1);
                sum2 = _mm256_add_epi32(sum2, run2);
                sum3 = _mm256_add_epi32(sum3, run3);
                run0 = _mm256_add_epi32(run0, ab);
                run1 = _mm256_add_epi32(run1, _mm256_and_si256(Load8(a + kSq * plane), bk));
                run2 = _mm256_add_epi32(run2, _mm256_and_si256(Load8(b + kSq * plane), ak));
                run3 = _mm256_sub_epi32(run3, _mm256_and_si256(ak, bk));
            };
            int t = 0;
            for (; t + 1 < job.rows; t += 2, a += 2 * rowStride, b += 2 * rowStride) {
                row(a, b);
                row(a + rowStride, b + rowStride);
            }
            if (t < job.rows) row(a, b);
            const __m256d w0 = _mm256_set1_pd(job.w0), slope = _mm256_set1_pd(job.slope);
            const __m256d n = _mm256_set1_pd(job.rows - 1);
            // The multiply-add counted the kept pairs into a.b.
            const __m256i runs[4] = {_mm256_sub_epi32(run0, run3), run1, run2, run3};
            const __m256i sums[4] = {_mm256_sub_epi32(sum0, sum3), sum1, sum2, sum3};
            for (int q = 0; q < 4; q++) {
                double* total = job.totals + size_t(q) * totalStride + x;
                for (int h = 0; h < 2; h++) {
                    const __m256d c = _mm256_cvtepi32_pd(h ? _mm256_extracti128_si256(runs[q], 1)
                                                           : _mm256_castsi256_si128(runs[q]));
                    const __m256d s = _mm256_cvtepi32_pd(h ? _mm256_extracti128_si256(sums[q], 1)
                                                           : _mm256_castsi256_si128(sums[q]));
                    const __m256d add = _mm256_add_pd(_mm256_mul_pd(w0, c),
                                                      _mm256_mul_pd(slope, _mm256_sub_pd(_mm256_mul_pd(n, c), s)));
                    _mm256_storeu_pd(total + 4 * h, _mm256_add_pd(_mm256_loadu_pd(total + 4 * h), add));
                }
            }
        }
}

// The planes of 8 columns into lanes 0..7 (low) or 8..15 (high) of a strip row.
inline void StoreLanes8(const __m256i planes[kSmallPlanes], int32_t* strip, bool high) {
    for (int q = 0; q < kSmallPlanes; q++)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(strip + q * kStripLanes + (high ? 8 : 0)), planes[q]);
}

// SplitRowsStrips a column block at a time: block g of 8 pixels goes down
// the rows into the low lanes of strip g and the high lanes of strip g - 1,
// so that each strip is written in one sweep; the three interleaved samples
// are taken apart by lane permutes.
uint32_t SplitRowsStrips8(const uint16_t* src, size_t rowPitch, int rows, int n, int32_t* strips,
                          size_t stripStride, uint32_t* sum0, int sumFrom, uint32_t* spare) {
    __m256i bits = _mm256_setzero_si256();
    // Sample c of pixel k is element 3k + c of the 24: lanes of the three
    // widened groups of 8, then blended.
    const __m256i s0a = _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0), s0b = _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0);
    const __m256i s0c = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5), s1a = _mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0);
    const __m256i s1b = _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0), s1c = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 3, 6);
    const __m256i s2a = _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0), s2b = _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0);
    const __m256i s2c = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7);
    const __m256i one = _mm256_set1_epi32(1);
    const int blocks = n / 8;
    for (int g = 0; g < blocks; g++) {
        int32_t* low = strips + size_t(g) * stripStride;
        int32_t* high = low - stripStride;
        __m256i sum = _mm256_setzero_si256();
        for (int t = 0; t < rows; t++, low += kStripRow, high += kStripRow) {
            const uint16_t* p = src + t * rowPitch + 24 * size_t(g);
            const __m256i y0 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            const __m256i y1 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
            const __m256i y2 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
            bits = _mm256_or_si256(bits, _mm256_or_si256(y0, _mm256_or_si256(y1, y2)));
            // The first samples of the eight pixels are elements 0, 3, 6 of y0, then 1, 4, 7 of
            // y1, then 2, 5 of y2. Mask 0x38 takes lanes 3 to 5 from y1 and 0xC0 takes lanes 6 and
            // 7 from y2, so the masks must agree with the index vectors above.
            const __m256i v0 = _mm256_blend_epi32(
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(y0, s0a), _mm256_permutevar8x32_epi32(y1, s0b), 0x38),
                _mm256_permutevar8x32_epi32(y2, s0c), 0xC0);
            const __m256i v1 = _mm256_blend_epi32(
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(y0, s1a), _mm256_permutevar8x32_epi32(y1, s1b), 0x18),
                _mm256_permutevar8x32_epi32(y2, s1c), 0xE0);
            const __m256i v2 = _mm256_blend_epi32(
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(y0, s2a), _mm256_permutevar8x32_epi32(y1, s2b), 0x1C),
                _mm256_permutevar8x32_epi32(y2, s2c), 0xE0);
            const __m256i k = _mm256_sub_epi32(_mm256_and_si256(v2, one), one);   // all ones unless marked
            const __m256i u0 = _mm256_and_si256(v0, k), u2 = _mm256_and_si256(v2, k);
            const __m256i p01 = _mm256_or_si256(u0, _mm256_slli_epi32(_mm256_and_si256(v1, k), 16));
            __m256i planes[kSmallPlanes];
            planes[kP01] = p01;
            planes[kP2K] = _mm256_or_si256(u2, _mm256_slli_epi32(_mm256_and_si256(k, one), 16));
            planes[kSq] = _mm256_add_epi32(_mm256_madd_epi16(p01, p01), _mm256_madd_epi16(u2, u2));
            // Uses v0 before masking, as SplitSmallBody does. The column sums stay in a register
            // down the rows and are added to sum0 once per block.
            if (t >= sumFrom) sum = _mm256_add_epi32(sum, v0);
            StoreLanes8(planes, low, false);
            // The repeated half lets a pair kernel start at any column without reading across two
            // strips. Block 0 has no strip before it.
            if (g > 0) StoreLanes8(planes, high, true);
        }
        __m256i* s = reinterpret_cast<__m256i*>(sum0 + 8 * g);
        _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), sum));
    }
    // The last pixels (fewer than 8), then zero beyond the row.
    const int rest = n - 8 * blocks, last = StripCount(n) - 1;
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bits);
    uint32_t tailBits = lanes[0] | lanes[1] | lanes[2] | lanes[3] | lanes[4] | lanes[5] | lanes[6] | lanes[7];
    for (int t = 0; t < rows; t++) {
        // Cleared for each row, so the lanes after the remaining pixels have no keep bit and add
        // nothing to a pair sum.
        alignas(32) int32_t tail[kSmallPlanes][8] = {};
        // SplitSmallBody adds first samples unconditionally, so rows before sumFrom are pointed at
        // spare to keep them out of sum0.
        tailBits |= SplitSmallBody(src + t * rowPitch + 24 * size_t(blocks), rest, tail[kP01], tail[kP2K], tail[kSq],
                                   (t >= sumFrom ? sum0 : spare) + 8 * blocks);
        __m256i planes[kSmallPlanes];
        for (int q = 0; q < kSmallPlanes; q++) planes[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail[q]));
        if (rest > 0) {
            StoreLanes8(planes, strips + size_t(blocks) * stripStride + t * kStripRow, false);
            if (blocks > 0) StoreLanes8(planes, strips + size_t(blocks - 1) * stripStride + t * kStripRow, true);
        }
        for (int q = 0; q < kSmallPlanes; q++) planes[q] = _mm256_setzero_si256();
        // No later block fills the high lanes of the last strip. Zeros make columns beyond the
        // image read as marked.
        if (last >= 0) StoreLanes8(planes, strips + size_t(last) * stripStride + t * kStripRow, true);
    }
    return tailBits;
}


// SumKeepRows 8 pixels at a time, the samples taken apart as in SplitRowsStrips8.
uint32_t SumKeepRows8(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                      uint64_t* keep, size_t keepPitch) {
    const __m256i s0a = _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0), s0b = _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0);
    const __m256i s0c = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5);
    const __m256i s2a = _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0), s2b = _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0);
    const __m256i s2c = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7);
    const int blocks = n / 64;
    uint32_t bits = 0;
    for (int t = 0; t < rows; t++) {
        const uint16_t* row = src + t * rowPitch;
        uint64_t* out = keep + t * keepPitch;
        const bool sum = t >= sumFrom;
        __m256i any = _mm256_setzero_si256();
        for (int g = 0; g < blocks; g++) {
            uint64_t marked = 0;
            for (int h = 0; h < 8; h++) {
                const int x = 64 * g + 8 * h;
                const uint16_t* p = row + 3 * size_t(x);
                const __m256i y0 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                const __m256i y1 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
                const __m256i y2 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
                any = _mm256_or_si256(any, _mm256_or_si256(y0, _mm256_or_si256(y1, y2)));
                const __m256i v2 = _mm256_blend_epi32(
                    _mm256_blend_epi32(_mm256_permutevar8x32_epi32(y0, s2a), _mm256_permutevar8x32_epi32(y1, s2b),
                                       0x1C),
                    _mm256_permutevar8x32_epi32(y2, s2c), 0xE0);
                // Moving the mark to the sign bit lets movemask collect eight of them, which go to
                // byte h of the word. The complement stored after the loop turns marks into keep
                // bits.
                marked |= uint64_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(v2, 31)))) << (8 * h);
                // Skips the addition only; the sample bits and marks of this pixel group are
                // already taken.
                if (!sum) continue;
                const __m256i v0 = _mm256_blend_epi32(
                    _mm256_blend_epi32(_mm256_permutevar8x32_epi32(y0, s0a), _mm256_permutevar8x32_epi32(y1, s0b),
                                       0x38),
                    _mm256_permutevar8x32_epi32(y2, s0c), 0xC0);
                __m256i* s = reinterpret_cast<__m256i*>(sum0 + x);
                _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), v0));
            }
            out[g] = ~marked;
        }
        alignas(32) uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), any);
        bits |= lanes[0] | lanes[1] | lanes[2] | lanes[3] | lanes[4] | lanes[5] | lanes[6] | lanes[7];
        if (n > 64 * blocks)
            bits |= SumKeepBlock(row + 3 * size_t(64 * blocks), n - 64 * blocks, sum0 + 64 * blocks, sum,
                                 out + blocks);
    }
    return bits;
}

// HorizontalStep8 four pixels at a time: two per 256-bit multiply-add, the
// results packed, put in pixel order and squeezed to three samples each;
// each store writes a little beyond its pixels, rewritten by the next one.
// Returns the pixels done (the last ones are left to the one-pixel form).
int HorizontalStep8Avx2(const int16_t* V, int m, const int32_t* i0, const int32_t* weight, const int32_t* round,
                        uint16_t* out) {
    const __m256i lo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), hi = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,
                                             0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    // 64 << 7 is 8192, half of the 2^14 divided out below, so the default rounds to nearest. The
    // 14 bits are 7 from the vertical step and 7 from the horizontal weights.
    const __m256i edge = _mm256_set1_epi32(64 << 7);
    auto taps = [&](int k) {
        // V has four samples per pixel here, so the eight from i0[k] hold both taps and must all
        // be readable. Interleaving the lower and upper four gives the (a, b) pairs that the
        // multiply-add needs.
        const __m256i t = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(V + i0[k]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(V + i0[k + 1])), 1);
        return _mm256_unpacklo_epi16(t, _mm256_srli_si256(t, 8));
    };
    int k = 0;
    // The test is k + 4 < m because the two stores write 14 samples for 12 finished ones, and a
    // following pixel must exist to overwrite the extra two. With m = 8 one turn runs and four
    // pixels are left over.
    for (; k + 4 < m; k += 4, out += 12) {
        // The upper half of the widened register is undefined, but lo and hi pick from lanes 0 to
        // 3 only.
        const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + k)));
        const __m256i r =
            round ? _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(round + k))) : edge;
        const __m256i r01 = round ? _mm256_permutevar8x32_epi32(r, lo) : edge;
        const __m256i r23 = round ? _mm256_permutevar8x32_epi32(r, hi) : edge;
        const __m256i v01 = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(taps(k), _mm256_permutevar8x32_epi32(w, lo)), r01), 14);
        const __m256i v23 = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(taps(k + 2), _mm256_permutevar8x32_epi32(w, hi)), r23), 14);
        // Pixels k, k + 2 | k + 1, k + 3, four samples each; then k, k + 1 | k + 2, k + 3.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v01, v23), 0xD8);
        const __m256i three = _mm256_shuffle_epi8(packed, squeeze);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(three));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6), _mm256_extracti128_si256(three, 1));
    }
    return k;
}

#pragma GCC pop_options

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

int g_nLanes = 0;   // 0: the widest the processor has

int Lanes() { return g_nLanes ? g_nLanes : (HasAvx2() ? 8 : 4); }

}  // namespace

// Returns the width in force before the call, as 8 or 4 and not the automatic 0, so passing the
// result back pins that width. Passing 0 returns to automatic choice, and 8 becomes 4 on a
// processor without AVX2. The cloned functions choose by processor themselves and ignore this
// setting.
int UseVectorLanes(int lanes) {
    const int before = g_nLanes ? g_nLanes : (HasAvx2() ? 8 : 4);
    g_nLanes = lanes == 8 && !HasAvx2() ? 4 : lanes;
    return before;
}

void PairJobs(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
    if (Lanes() == 8)
        PairJobs8(jobs, count, stripStride, totalStride);
    else
        PairJobs4(jobs, count, stripStride, totalStride);
}

uint32_t SumKeepRows(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                     uint64_t* keep, size_t keepPitch) {
    if (Lanes() == 8) return SumKeepRows8(src, rowPitch, rows, n, sum0, sumFrom, keep, keepPitch);
    return SumKeepRowsPortable(src, rowPitch, rows, n, sum0, sumFrom, keep, keepPitch);
}

// A strip starts every 8 pixels, so the count rounds up: 20 pixels take 3 strips and 0 take none.
int StripCount(int n) { return (n + 7) / 8; }

// p and plane serve as scratch on the four-lane path only, where each row is split into planes and
// then copied to strips. On that path spare takes the first samples of whole rows, so it needs n
// entries; the AVX2 path uses only its last few.
uint32_t SplitRowsStrips(const uint16_t* src, size_t rowPitch, int rows, int n, int32_t* p, int plane,
                         int32_t* strips, size_t stripStride, uint32_t* sum0, int sumFrom, uint32_t* spare) {
    if (Lanes() == 8) return SplitRowsStrips8(src, rowPitch, rows, n, strips, stripStride, sum0, sumFrom, spare);
    uint32_t bits = 0;
    for (int t = 0; t < rows; t++) {
        bits |= SplitRowSmall(src + t * rowPitch, n, p, plane, t >= sumFrom ? sum0 : spare);
        StoreStrips(p, plane, n, strips + size_t(t) * kStripRow, stripStride);
    }
    return bits;
}

// Copies full strip rows, so it reads the planes beyond n: with n = 20 the last strip takes pixels
// 16 to 31. Whatever p holds there lands in the strip, where SplitRowsStrips8 puts zeros; zeros in
// p give the same strips.
void StoreStrips(const int32_t* p, int plane, int n, int32_t* strips, size_t stripStride) {
    const int count = StripCount(n);
    for (int s = 0; s < count; s++, strips += stripStride)
        for (int q = 0; q < kSmallPlanes; q++)
            std::memcpy(strips + q * kStripLanes, p + size_t(q) * plane + 8 * s, kStripLanes * sizeof(int32_t));
}

// ---- base-copy resampling ----

namespace {

// Blends two rows with fy in 128ths and keeps the factor of 128 for the horizontal step to divide
// out. With r0 = 10, r1 = 20 and fy = 32 the result is 320 + 1280 = 1600, which is 12.5 * 128. n
// counts samples, not pixels.
template <class T, class V>
inline void VerticalBody(const T* __restrict r0, const T* __restrict r1, int n, int fy, V* __restrict out) {
    for (int e = 0; e < n; e++) out[e] = V((int32_t(r1[e]) - r0[e]) * fy + int32_t(r0[e]) * 128);
}

}  // namespace

// For 8-bit input and fy from 0 to 128 the largest result is 255 * 128 = 32640, which still fits
// the signed 16 bits that HorizontalStep8 multiplies.
VISTALOOM_CLONES
void VerticalStep(const uint8_t* r0, const uint8_t* r1, int n, int fy, int16_t* V) {
    VerticalBody(r0, r1, n, fy, V);
}

// 16-bit input times 128 needs 32 bits, so this output goes to HorizontalStep.
VISTALOOM_CLONES
void VerticalStep(const uint16_t* r0, const uint16_t* r1, int n, int fy, int32_t* V) {
    VerticalBody(r0, r1, n, fy, V);
}

// i0 and i1 index samples in V, and fx is the weight of the second tap in 128ths. For taps 1600
// and 1664 with fx = 64 the sum is 4096 + 204800 + 8192 = 217088, and the shift gives 13 for a
// true 12.75. Full 16-bit samples reach about 1.07e9, within int32.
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
    // Each weight packs 128 - fx in its low half and fx in its high half, matching the order of
    // the taps. The AVX2 part leaves at least one pixel to the loop below whenever m is positive.
    int k = Lanes() == 8 ? HorizontalStep8Avx2(V, m, i0, weight, round, out) : 0;
    // The AVX2 part advanced its own copy of out, so the finished pixels are skipped here.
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
            // Nothing follows the last pixel to cover a fourth sample, so it goes through a local
            // buffer and exactly three samples are written.
            alignas(16) uint16_t last[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), v);
            out[0] = last[0];
            out[1] = last[1];
            out[2] = last[2];
        }
    }
}

}  // namespace AlignKernels

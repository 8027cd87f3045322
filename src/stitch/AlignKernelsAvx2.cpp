// The AVX2 bodies of the search's kernels (see AlignKernels.cpp): the same
// integers as the portable forms.
#include "stitch/AlignKernelsAvx2.h"

#if VISTALOOM_X86_64
#include <immintrin.h>

#include <cstring>

namespace AlignKernels::Avx2 {

namespace {

// Unaligned loads are needed because a candidate may start at any of lanes 0 to 7 within a strip.
// Eight lanes from lane 7 end at lane 14, still inside the plane's 16.
inline __m256i Load8(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The planes of 8 columns into lanes 0..7 (low) or 8..15 (high) of a strip row.
inline void StoreLanes8(const __m256i planes[kSmallPlanes], int32_t* strip, bool high) {
    for (int q = 0; q < kSmallPlanes; q++)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(strip + q * kStripLanes + (high ? 8 : 0)), planes[q]);
}

}  // namespace

// Each column's weighted sum comes from two integer sums: c, the plain sum of the row values, and
// s, the sum of the running sums before each row. Row t enters s once for each later row, rows - 1
// - t times, so (rows - 1) c - s equals the sum of t times the value. For row values 5, 7, 2: c =
// 14, s = 0 + 5 + 12 = 17, and 2 * 14 - 17 = 11 = 0 * 5 + 1 * 7 + 2 * 2.
void PairJobs(const CPairJob* jobs, int count, size_t stripStride, int totalStride) {
    constexpr int plane = kStripLanes, rowStride = kStripRow;
    // With 10 columns this body runs at x = 0 and x = 8, and the second run handles columns 8 to
    // 15 in full, so both strips and totals must reach that far.
    ForEachPairStrip<8>(jobs, count, stripStride, [&](const CPairJob& job, int x, const int32_t* a,
                                                      const int32_t* b) {
        const __m256i kept = _mm256_set1_epi32(0xFFFF);   // above: the keep bit is set
        __m256i run0 = _mm256_setzero_si256(), run1 = run0, run2 = run0, run3 = run0;
        __m256i sum0 = run0, sum1 = run0, sum2 = run0, sum3 = run0;
        auto row = [&](const int32_t* a, const int32_t* b) {
            const __m256i a2 = Load8(a + kP2K * plane), b2 = Load8(b + kP2K * plane);
            // The compare gives a full mask of ones per kept pixel, usable both to mask the other
            // image's squares and, as -1, to count.
            const __m256i ak = _mm256_cmpgt_epi32(a2, kept), bk = _mm256_cmpgt_epi32(b2, kept);
            // The upper halves of a2 and b2 are the keep bits, so the second product adds 1 for a
            // pair kept on both sides. That extra count stays in run0 until it is taken out after
            // the last row.
            const __m256i ab = _mm256_add_epi32(_mm256_madd_epi16(Load8(a + kP01 * plane), Load8(b + kP01 * plane)),
                                                _mm256_madd_epi16(a2, b2));
            // The sums take the running sums before this row is added. Swapping the two groups
            // would count the current row once more and no longer match n = rows - 1 below.
            sum0 = _mm256_add_epi32(sum0, run0);
            sum1 = _mm256_add_epi32(sum1, run1);
            sum2 = _mm256_add_epi32(sum2, run2);
            sum3 = _mm256_add_epi32(sum3, run3);
            run0 = _mm256_add_epi32(run0, ab);
            run1 = _mm256_add_epi32(run1, _mm256_and_si256(Load8(a + kSq * plane), bk));
            run2 = _mm256_add_epi32(run2, _mm256_and_si256(Load8(b + kSq * plane), ak));
            // Both masks set gives -1, so subtracting raises the count by 1.
            run3 = _mm256_sub_epi32(run3, _mm256_and_si256(ak, bk));
        };
        int t = 0;
        // Two rows a turn; with 5 rows the loop covers rows 0 to 3 and the line after it adds row
        // 4.
        for (; t + 1 < job.rows; t += 2, a += 2 * rowStride, b += 2 * rowStride) {
            row(a, b);
            row(a + rowStride, b + rowStride);
        }
        if (t < job.rows) row(a, b);
        const __m256d w0 = _mm256_set1_pd(job.w0), slope = _mm256_set1_pd(job.slope);
        // One less than the row count, because the sums lag one row behind. With up to 64 rows of
        // samples up to 255, a lane of s reaches at most 2016 * 195076, about 393 million, so the
        // signed conversion to double is exact.
        const __m256d n = _mm256_set1_pd(job.rows - 1);
        // The multiply-add counted the kept pairs into a.b.
        const __m256i runs[4] = {_mm256_sub_epi32(run0, run3), run1, run2, run3};
        // The surplus count went through the running sums too, so it has to come out of both c and
        // s.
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
    });
}


// SplitRowsStrips a column block at a time: block g of 8 pixels goes down
// the rows into the low lanes of strip g and the high lanes of strip g - 1,
// so that each strip is written in one sweep; the three interleaved samples
// are taken apart by lane permutes.
uint32_t SplitRowsStrips(const uint16_t* src, size_t rowPitch, int rows, int n, int32_t* strips,
                         size_t stripStride, uint32_t* sum0, int sumFrom, uint32_t* spare) {
    // Collects the raw samples, marked pixels included, so that the caller can tell whether a
    // sample above 255 made the planes invalid.
    __m256i bits = _mm256_setzero_si256();
    // Sample c of pixel k is element 3k + c of the 24: lanes of the three
    // widened groups of 8, then blended.
    const __m256i s0a = _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0), s0b = _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0);
    // For example, the first sample of pixel 3 is element 9, lane 1 of the second group, hence the
    // 1 in position 3 of s0b. The zeros in unused positions are placeholders that the blend masks
    // drop: 0x38 takes positions 3 to 5 from the second group, 0xC0 positions 6 and 7 from the
    // third.
    const __m256i s0c = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5), s1a = _mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0);
    const __m256i s1b = _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0), s1c = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 3, 6);
    const __m256i s2a = _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0), s2b = _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0);
    const __m256i s2c = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7);
    const __m256i one = _mm256_set1_epi32(1);
    // Whole blocks of 8 pixels. For n = 20 there are 2, with 4 pixels left for the tail below.
    const int blocks = n / 8;
    for (int g = 0; g < blocks; g++) {
        int32_t* low = strips + size_t(g) * stripStride;
        int32_t* high = low - stripStride;
        __m256i sum = _mm256_setzero_si256();
        for (int t = 0; t < rows; t++, low += kStripRow, high += kStripRow) {
            const uint16_t* p = src + t * rowPitch + 24 * size_t(g);
            // The three loads cover exactly the block's 24 samples, so nothing past the row is
            // read. Widening without sign keeps large samples intact for the OR.
            const __m256i y0 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            const __m256i y1 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
            const __m256i y2 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
            bits = _mm256_or_si256(bits, _mm256_or_si256(y0, _mm256_or_si256(y1, y2)));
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
            // Squares are taken from u2 and not from the finished second plane, whose keep bit
            // would add 1 to each unmarked pixel.
            planes[kSq] = _mm256_add_epi32(_mm256_madd_epi16(p01, p01), _mm256_madd_epi16(u2, u2));
            // Uses v0 before masking, since marked pixels count towards sum0 as well.
            if (t >= sumFrom) sum = _mm256_add_epi32(sum, v0);
            StoreLanes8(planes, low, false);
            // The first block has no strip to its left.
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
        // Starts as zeros, so lanes past the remaining pixels have keep 0 and add nothing to a
        // pair sum.
        alignas(32) int32_t tail[kSmallPlanes][8] = {};
        // SplitRowSmall adds the first samples unconditionally, so rows before sumFrom are sent to
        // spare instead.
        tailBits |= SplitRowSmall(src + t * rowPitch + 24 * size_t(blocks), rest, tail[0], 8,
                                  (t >= sumFrom ? sum0 : spare) + 8 * blocks);
        __m256i planes[kSmallPlanes];
        for (int q = 0; q < kSmallPlanes; q++) planes[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail[q]));
        if (rest > 0) {
            StoreLanes8(planes, strips + size_t(blocks) * stripStride + t * kStripRow, false);
            if (blocks > 0) StoreLanes8(planes, strips + size_t(blocks - 1) * stripStride + t * kStripRow, true);
        }
        for (int q = 0; q < kSmallPlanes; q++) planes[q] = _mm256_setzero_si256();
        // No pixel block reaches the upper half of the last strip, so it is cleared here.
        // Otherwise stale lanes could pass for kept pixels when a kernel reads 8 columns across
        // the row's end.
        if (last >= 0) StoreLanes8(planes, strips + size_t(last) * stripStride + t * kStripRow, true);
    }
    return tailBits;
}


// SumKeepRows 8 pixels at a time, the samples taken apart as in SplitRowsStrips8.
uint32_t SumKeepRows(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                     uint64_t* keep, size_t keepPitch) {
    // The first sample is needed for the sum and the third for its mark bit; the second enters
    // just the OR, so it gets no permutes.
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
                // The shift moves the mark, bit 0, into the sign bit that movemask collects. Lane
                // 3 of group h = 2 lands in bit 19 of the word.
                marked |= uint64_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(v2, 31)))) << (8 * h);
                if (!sum) continue;
                const __m256i v0 = _mm256_blend_epi32(
                    _mm256_blend_epi32(_mm256_permutevar8x32_epi32(y0, s0a), _mm256_permutevar8x32_epi32(y1, s0b),
                                       0x38),
                    _mm256_permutevar8x32_epi32(y2, s0c), 0xC0);
                __m256i* s = reinterpret_cast<__m256i*>(sum0 + x);
                _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), v0));
            }
            // Inverted to keep bits; all 64 columns of a whole word exist, so no bit needs
            // clearing.
            out[g] = ~marked;
        }
        alignas(32) uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), any);
        bits |= lanes[0] | lanes[1] | lanes[2] | lanes[3] | lanes[4] | lanes[5] | lanes[6] | lanes[7];
        // For n = 100 the last 36 pixels go to word 1, with its upper bits 0. For a multiple of 64
        // no further word is written.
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
int HorizontalStep8(const int16_t* V, int m, const int32_t* i0, const int32_t* weight, const int32_t* round,
                    uint16_t* out) {
    // Repeat one pixel's weight or rounding over a 128-bit half: lo for pixels k and k + 1, hi for
    // k + 2 and k + 3.
    const __m256i lo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), hi = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,
                                             0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    // Half of 1 << 14, so the shift by 14 rounds to nearest.
    const __m256i edge = _mm256_set1_epi32(64 << 7);
    // Interleaves a pixel's samples with those 4 further on, so the multiply-add forms (128 - fx)
    // a + fx b. With a = 12800, b = 25600 and fx = 32 that is 2048000; adding 8192 and shifting by
    // 14 gives 125. The right tap is read even where fx is 0.
    auto taps = [&](int k) {
        const __m256i t = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(V + i0[k]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(V + i0[k + 1])), 1);
        return _mm256_unpacklo_epi16(t, _mm256_srli_si256(t, 8));
    };
    int k = 0;
    // Stops while at least one pixel remains, since the second store spills two samples into pixel
    // k + 4. For m = 8 one turn runs and pixels 4 to 7 are left.
    for (; k + 4 < m; k += 4, out += 12) {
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
        // This store must come first: its last two samples are zero filler, and the second store
        // replaces them with the start of pixel k + 2.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(three));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6), _mm256_extracti128_si256(three, 1));
    }
    return k;
}

}  // namespace AlignKernels::Avx2

#endif

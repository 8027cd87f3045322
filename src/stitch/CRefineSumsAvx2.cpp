// The refinement's sums for 24-bit pixels without row weights, on AVX2 with
// FMA: the same exact per-column totals as the portable row loop, several
// times faster. The portable loop keeps its running sums in memory for each
// row; here a strip of 8 columns is summed over a block of rows in registers,
// and the own image's samples (and, for the ratio, reciprocals) are prepared
// once per block for every candidate of the call, whose rows need not be the
// same. The moments alone (for the candidates' bounds) may be summed over a
// sample of the blocks only.
//
// Exactness:
// - the quotient a / b is the correctly rounded float one, from the prepared
//   reciprocal R = 2^24 / b with one correction step (q0 = a R, e = a - q0 b by
//   FMA, q = q0 + e R by FMA), which gives exactly the rounded quotient for
//   every pair of 8-bit samples (checked for all of them by a test);
// - the test 0.5 < q < 2 on that quotient equals the integer one (no quotient
//   of 8-bit samples rounds onto either bound);
// - the moments a^2, a b and b^2 are integers (a b scaled by 2^-24, b^2 by
//   2^-48, exactly) below 2^24 over a block of 32 rows, so float sums and
//   FMAs are exact, whatever their order; the moments alone then go into
//   32-bit column sums, exact over kFoldRows rows.
//
// These are the AVX2 members of CRefineSums; the callers check Simd::Avx2().
#include "stitch/CRefineSums.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Simd.h"

#if VISTALOOM_X86_64
#include <immintrin.h>

using AlignKernels::COverlap;

namespace {

// Rows per register block: the uint32 ratio sums hold 32 rows (each sample's
// moments alone would stay exact in float over 256, but taller blocks were
// no faster).
constexpr int kRows = 32;
constexpr int kStripGroups = 2;      // groups of 8 own columns prepared at once (stay in L1)
constexpr int kStripCols = 8 * kStripGroups;
constexpr float kScale = 16777216.0f;         // 2^24
constexpr float kInvScale = 1.0f / 16777216.0f;
constexpr double kAB = 16777216.0;            // the a b moments are held times 2^-24
constexpr double kB2 = 16777216.0 * 16777216.0;   // b^2 times 2^-48

// Eight own pixels of a row, ready for every candidate.
// The reciprocals come last: the moments alone read only the first two lines.
struct alignas(64) COwnGroup {
    int32_t keep[8];    // all ones for an unmarked pixel of the span
    float b[3][8];      // samples times 2^-24
    float r[3][8];      // 2^24 / sample, 0 for a zero sample
};

// Lanes whose column x0 + l lies in [lo, hi).
inline __m256i LaneMask(int x0, int lo, int hi) {
    const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i ge = _mm256_cmpgt_epi32(x, _mm256_set1_epi32(lo - 1));
    const __m256i lt = _mm256_cmpgt_epi32(_mm256_set1_epi32(hi), x);
    return _mm256_and_si256(ge, lt);
}

// Asks for the cache lines of pixels [x0, x1) of a row.
inline void Prefetch(const uint8_t* row, int x0, int x1) {
    for (int b = 4 * x0 & ~63; b < 4 * x1; b += 64) _mm_prefetch(reinterpret_cast<const char*>(row + b), _MM_HINT_T0);
}

inline bool Full(int x0, int lo, int hi) { return x0 >= lo && x0 + 8 <= hi; }

// The own pixels of columns [x0, x0 + 8) of one row; lanes outside [lo, hi) are
// not read and are not kept.
template <bool kMask, bool kRatio>
void PrepareOwn(const uint8_t* row, int x0, int lo, int hi, COwnGroup& g) {
    const bool full = Full(x0, lo, hi);
    const __m256i lanes = full ? _mm256_set1_epi32(-1) : LaneMask(x0, lo, hi);
    const __m256i v = full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x0))
                           : _mm256_maskload_epi32(reinterpret_cast<const int*>(row + 4 * x0), lanes);
    __m256i keep = lanes;
    if constexpr (kMask) keep = _mm256_andnot_si256(_mm256_srai_epi32(_mm256_slli_epi32(v, 7), 31), keep);
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.keep), keep);
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256 scale = _mm256_set1_ps(kScale), inv = _mm256_set1_ps(kInvScale), one = _mm256_set1_ps(1);
    for (int c = 0; c < 3; c++) {
        const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8 * c), byte));
        const __m256 nonzero = _mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_GT_OQ);
        _mm256_store_ps(g.b[c], _mm256_mul_ps(b, inv));
        if constexpr (kRatio)
            _mm256_store_ps(g.r[c], _mm256_and_ps(_mm256_div_ps(scale, _mm256_max_ps(b, one)), nonzero));
    }
}

// The reference pixels of a group in one row, zeroed where the pair takes no
// part, with keep = all ones where it does. Lanes outside `lanes` are not read.
template <bool kMask, bool kFull>
inline __m256i LoadPair(const uint8_t* p, const COwnGroup& g, __m256i lanes,
                                                              __m256i& keep) {
    const __m256i va = kFull ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                             : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
    keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.keep));
    if constexpr (!kFull) keep = _mm256_and_si256(keep, lanes);
    if constexpr (kMask) keep = _mm256_andnot_si256(_mm256_srai_epi32(_mm256_slli_epi32(va, 7), 31), keep);
    return _mm256_and_si256(va, keep);
}

// Register sums of one strip of 8 columns over a block of rows.
struct CLaneSums {
    __m256i count, ratio, pixels;
    __m256 a2, ab, b2;
};

// One candidate's group of 8 columns over the block's rows: ref points at the
// candidate's reference pixel for the group's first column in the block's
// first row, refStride bytes from each row to the next.
template <bool kMask, bool kFull>
CLaneSums Accumulate(const uint8_t* ref, ptrdiff_t refStride, int rows, const COwnGroup* own, int ownStride,
                     __m256i lanes) {
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256 half = _mm256_set1_ps(0.5f * kScale), two = _mm256_set1_ps(2.0f * kScale);
    CLaneSums s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                _mm256_setzero_ps(),    _mm256_setzero_ps(),    _mm256_setzero_ps()};
    for (int k = 0; k < rows; k++, ref += refStride) {
        const COwnGroup& g = own[size_t(k) * ownStride];
        __m256i keep;
        const __m256i va = LoadPair<kMask, kFull>(ref, g, lanes, keep);
        const __m256 kf = _mm256_castsi256_ps(keep);
        s.pixels = _mm256_sub_epi32(s.pixels, keep);
        for (int c = 0; c < 3; c++) {
            const __m256 a = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(va, 8 * c), byte));
            const __m256 b = _mm256_and_ps(_mm256_load_ps(g.b[c]), kf);
            const __m256 r = _mm256_load_ps(g.r[c]);
            // The correctly rounded a / b times 2^24.
            const __m256 q0 = _mm256_mul_ps(a, r);
            const __m256 e = _mm256_fnmadd_ps(q0, b, a);
            const __m256 q = _mm256_fmadd_ps(e, r, q0);
            const __m256 in = _mm256_and_ps(_mm256_cmp_ps(q, half, _CMP_GT_OQ), _mm256_cmp_ps(q, two, _CMP_LT_OQ));
            s.count = _mm256_sub_epi32(s.count, _mm256_castps_si256(in));
            s.ratio = _mm256_add_epi32(s.ratio, _mm256_cvttps_epi32(_mm256_and_ps(q, in)));
            s.a2 = _mm256_fmadd_ps(a, a, s.a2);
            s.ab = _mm256_fmadd_ps(a, b, s.ab);
            s.b2 = _mm256_fmadd_ps(b, b, s.b2);
        }
    }
    return s;
}

// Lanes 4 half .. 4 half + 3 as doubles; every value is an exact integer.
inline __m256d Ints(__m256i v, int half) {
    return _mm256_cvtepi32_pd(half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}
inline __m256d Floats(__m256 v, int half) {
    return _mm256_cvtps_pd(half ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v));
}
inline void AddTo(double* t, __m256d v) {
    _mm256_storeu_pd(t, _mm256_add_pd(_mm256_loadu_pd(t), v));
}

// Half of a block's register sums into the totals of columns [t, t + 4).
void FlushHalf(const CLaneSums& s, double* const* totals, int t, int half) {
    using S = CRefineSums;
    __m256d ratio = Ints(s.ratio, half);
    // The ratio sums are unsigned.
    const __m256d negative = _mm256_cmp_pd(ratio, _mm256_setzero_pd(), _CMP_LT_OQ);
    ratio = _mm256_add_pd(ratio, _mm256_and_pd(negative, _mm256_set1_pd(4294967296.0)));
    const __m256d a2 = Floats(s.a2, half), ab = _mm256_mul_pd(Floats(s.ab, half), _mm256_set1_pd(kAB)),
                  b2 = _mm256_mul_pd(Floats(s.b2, half), _mm256_set1_pd(kB2));
    AddTo(totals[S::kCount] + t, Ints(s.count, half));
    AddTo(totals[S::kRatio] + t, ratio);
    AddTo(totals[S::kPixels] + t, Ints(s.pixels, half));
    AddTo(totals[S::kD2] + t, _mm256_add_pd(_mm256_sub_pd(a2, _mm256_add_pd(ab, ab)), b2));
    AddTo(totals[S::kDB] + t, _mm256_sub_pd(ab, b2));
    AddTo(totals[S::kB2] + t, b2);
}

// The moments alone, each sample in its own register, so that no row waits
// for the previous one's sums.
struct CMomentSums {
    __m256i pixels;
    __m256 a2[3], ab[3], b2[3];
};

template <bool kMask, bool kFull>
CMomentSums AccumulateMoments(const uint8_t* ref, ptrdiff_t refStride, int rows, const COwnGroup* own,
                              int ownStride, __m256i lanes) {
    const __m256i byte = _mm256_set1_epi32(255);
    // Plain locals: kept in a struct, the sums are stored back at every row.
    __m256i pixels = _mm256_setzero_si256();
    __m256 a20 = _mm256_setzero_ps(), a21 = a20, a22 = a20, ab0 = a20, ab1 = a20, ab2 = a20;
    __m256 b20 = a20, b21 = a20, b22 = a20;
    for (int k = 0; k < rows; k++, ref += refStride) {
        const COwnGroup& g = own[size_t(k) * ownStride];
        __m256i keep;
        const __m256i va = LoadPair<kMask, kFull>(ref, g, lanes, keep);
        const __m256 kf = _mm256_castsi256_ps(keep);
        pixels = _mm256_sub_epi32(pixels, keep);
        const __m256 a0 = _mm256_cvtepi32_ps(_mm256_and_si256(va, byte));
        const __m256 a1 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(va, 8), byte));
        const __m256 a2 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(va, 16), byte));
        const __m256 b0 = _mm256_and_ps(_mm256_load_ps(g.b[0]), kf);
        const __m256 b1 = _mm256_and_ps(_mm256_load_ps(g.b[1]), kf);
        const __m256 b2 = _mm256_and_ps(_mm256_load_ps(g.b[2]), kf);
        a20 = _mm256_fmadd_ps(a0, a0, a20);
        a21 = _mm256_fmadd_ps(a1, a1, a21);
        a22 = _mm256_fmadd_ps(a2, a2, a22);
        ab0 = _mm256_fmadd_ps(a0, b0, ab0);
        ab1 = _mm256_fmadd_ps(a1, b1, ab1);
        ab2 = _mm256_fmadd_ps(a2, b2, ab2);
        b20 = _mm256_fmadd_ps(b0, b0, b20);
        b21 = _mm256_fmadd_ps(b1, b1, b21);
        b22 = _mm256_fmadd_ps(b2, b2, b22);
    }
    return CMomentSums{pixels, {a20, a21, a22}, {ab0, ab1, ab2}, {b20, b21, b22}};
}

// Adds a block's register sums to the totals of overlap columns [t0, t0 + 8),
// of which only those in [0, n) exist.
void Flush(const CLaneSums& s, double* const* totals, int t0, int n) {
    using S = CRefineSums;
    if (t0 >= 0 && t0 + 8 <= n) {
        for (int half = 0; half < 2; half++) FlushHalf(s, totals, t0 + 4 * half, half);
        return;
    }
    alignas(32) int32_t count[8], pixels[8];
    alignas(32) uint32_t ratio[8];
    alignas(32) float a2[8], ab[8], b2[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(count), s.count);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ratio), s.ratio);
    _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), s.pixels);
    _mm256_store_ps(a2, s.a2);
    _mm256_store_ps(ab, s.ab);
    _mm256_store_ps(b2, s.b2);
    for (int l = std::max(0, -t0); l < 8 && t0 + l < n; l++) {
        const int t = t0 + l;
        const double AB = double(ab[l]) * kAB, B2 = double(b2[l]) * kB2;
        totals[S::kCount][t] += count[l];
        totals[S::kRatio][t] += ratio[l];
        totals[S::kPixels][t] += pixels[l];
        totals[S::kD2][t] += double(a2[l]) - 2 * AB + B2;
        totals[S::kDB][t] += AB - B2;
        totals[S::kB2][t] += B2;
    }
}

// The moments alone go to 32-bit integer column sums (pixels, a^2, a b, b^2),
// exact over kFoldRows rows (3 * 255^2 per pixel and row), and far smaller to
// keep in the cache for many candidates than the totals.
constexpr int kFoldRows = 8192;
enum { kPartPixels, kPartA2, kPartAB, kPartB2, kParts };

inline void AddTo(int32_t* t, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t),
                        _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), v));
}

// The three samples' sums of one moment as one integer per lane; scale undoes
// the moment's scaling (a b was held times 2^-24, b^2 times 2^-48), exactly.
inline __m256i Total(const __m256* m, float scale) {
    const __m256 f = _mm256_set1_ps(scale);
    __m256i t = _mm256_cvtps_epi32(_mm256_mul_ps(m[0], f));
    t = _mm256_add_epi32(t, _mm256_cvtps_epi32(_mm256_mul_ps(m[1], f)));
    return _mm256_add_epi32(t, _mm256_cvtps_epi32(_mm256_mul_ps(m[2], f)));
}

void FlushMoments(const CMomentSums& s, int32_t* const* partial, int t0, int n) {
    const __m256i a2 = Total(s.a2, 1.0f), ab = Total(s.ab, kScale), b2 = Total(s.b2, kScale * kScale);
    if (t0 >= 0 && t0 + 8 <= n) {
        AddTo(partial[kPartPixels] + t0, s.pixels);
        AddTo(partial[kPartA2] + t0, a2);
        AddTo(partial[kPartAB] + t0, ab);
        AddTo(partial[kPartB2] + t0, b2);
        return;
    }
    alignas(32) int32_t v[kParts][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[kPartPixels]), s.pixels);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[kPartA2]), a2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[kPartAB]), ab);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v[kPartB2]), b2);
    for (int l = std::max(0, -t0); l < 8 && t0 + l < n; l++)
        for (int m = 0; m < kParts; m++) partial[m][t0 + l] += v[m][l];
}

// Adds the integer column sums to the totals and clears them.
void FoldMoments(int32_t* const* partial, double* const* totals, int n) {
    using S = CRefineSums;
    for (int x = 0; x < n; x++) {
        const double a2 = partial[kPartA2][x], ab = partial[kPartAB][x], b2 = partial[kPartB2][x];
        totals[S::kPixels][x] += partial[kPartPixels][x];
        totals[S::kD2][x] += a2 - 2 * ab + b2;
        totals[S::kDB][x] += ab - b2;
        totals[S::kB2][x] += b2;
    }
    for (int m = 0; m < kParts; m++) std::fill(partial[m], partial[m] + n, 0);
}

// One candidate over one block of rows and one strip of prepared groups;
// refRow: the block's first reference row, refStride bytes from a row to the next.
template <bool kMask, bool kRatio>
void RunStrip(const uint8_t* refRow, ptrdiff_t refStride, int rows, const COwnGroup* own, int x0, int groups,
              int ownCol0, int refCol0, int n, double* const* totals, int32_t* const* partial) {
    const int lo = ownCol0, hi = ownCol0 + n;
    for (int g = 0; g < groups; g++) {
        const int x = x0 + 8 * g;   // own column of the group's first lane
        if (x + 8 <= lo || x >= hi) continue;
        const uint8_t* ref = refRow + 4 * (x - ownCol0 + refCol0);
        // Lanes outside the candidate's columns are neither read nor summed; the
        // pointer to the group's first lane may then lie before the row.
        const bool full = Full(x, lo, hi);
        const __m256i lanes = full ? _mm256_set1_epi32(-1) : LaneMask(x, lo, hi);
        if constexpr (kRatio) {
            const CLaneSums s = full ? Accumulate<kMask, true>(ref, refStride, rows, own + g, kStripGroups, lanes)
                                     : Accumulate<kMask, false>(ref, refStride, rows, own + g, kStripGroups, lanes);
            Flush(s, totals, x - ownCol0, n);
        } else {
            const CMomentSums s =
                full ? AccumulateMoments<kMask, true>(ref, refStride, rows, own + g, kStripGroups, lanes)
                     : AccumulateMoments<kMask, false>(ref, refStride, rows, own + g, kStripGroups, lanes);
            FlushMoments(s, partial, x - ownCol0, n);
        }
    }
}

}  // namespace

bool CRefineSums::RunFlat8Wide(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint8_t> ref,
                               CRowsOf<uint8_t> own, bool mask, bool ratio, unsigned blocks) {
    // The own columns and rows any candidate reads, and the reference
    // column and row = own column and row + shift, per candidate.
    AlignKernels::CColumnSpan span;
    int rowLo = INT_MAX, rowHi = INT_MIN;
    int shiftLo = INT_MAX, shiftHi = INT_MIN, liftLo = INT_MAX, liftHi = INT_MIN;
    int refRowLo = INT_MAX, refRowHi = INT_MIN;
    for (int c = 0; c < count; c++) {
        if (sums[c]->m_nColumns <= 0) continue;
        span.Add(o[c].refCol0, o[c].ownCol0, sums[c]->m_nColumns);
        rowLo = std::min(rowLo, o[c].ownRow0);
        rowHi = std::max(rowHi, o[c].ownRow0 + o[c].rows);
        shiftLo = std::min(shiftLo, o[c].refCol0 - o[c].ownCol0);
        shiftHi = std::max(shiftHi, o[c].refCol0 - o[c].ownCol0);
        liftLo = std::min(liftLo, o[c].refRow0 - o[c].ownRow0);
        liftHi = std::max(liftHi, o[c].refRow0 - o[c].ownRow0);
        refRowLo = std::min(refRowLo, o[c].refRow0);
        refRowHi = std::max(refRowHi, o[c].refRow0 + o[c].rows);
    }
    if (span.Empty()) return true;
    auto* prepare = mask ? (ratio ? PrepareOwn<true, true> : PrepareOwn<true, false>)
                         : (ratio ? PrepareOwn<false, true> : PrepareOwn<false, false>);
    auto* run = mask ? (ratio ? RunStrip<true, true> : RunStrip<true, false>)
                     : (ratio ? RunStrip<false, true> : RunStrip<false, false>);
    COwnGroup groups[kRows * kStripGroups];
    // The integer column sums of the moments, in each candidate's block memory.
    auto parts = [&](CRefineSums* s, int m) { return static_cast<int32_t*>(s->m_pBlock) + size_t(m) * s->m_nColumns; };
    auto fold = [&] {
        for (int c = 0; c < count; c++) {
            CRefineSums* s = sums[c];
            if (ratio || s->m_nColumns <= 0) continue;
            int32_t* partial[kParts];
            double* totals[kTotals];
            for (int m = 0; m < kParts; m++) partial[m] = parts(s, m);
            for (int m = 0; m < kTotals; m++) totals[m] = s->m_pTotals + size_t(m) * s->m_nColumns;
            FoldMoments(partial, totals, s->m_nColumns);
        }
    };
    for (int c = 0; c < count; c++)
        if (!ratio && sums[c]->m_nColumns > 0)
            std::fill(parts(sums[c], 0), parts(sums[c], kParts), 0);
    // Blocks of kRows rows counted from own row 0, whatever rows the
    // candidates of the call span: a candidate's samples of separate calls
    // then never share a row.
    int sinceFold = 0;   // blocks summed since the column sums were folded
    for (int b = rowLo / kRows; b * kRows < rowHi; b++) {
        if (!(blocks >> (b & 7) & 1)) continue;
        const int y0 = std::max(rowLo, b * kRows), y1 = std::min(rowHi, b * kRows + kRows);
        if (sinceFold == kFoldRows / kRows) {
            fold();
            sinceFold = 0;
        }
        sinceFold++;
        for (int x0 = span.ownLo; x0 < span.ownHi; x0 += kStripCols) {
            // The strips walk across many rows at once, which the hardware does
            // not foresee: the next strip's lines are asked for while this one runs.
            if (x0 + kStripCols < span.ownHi) {
                const int next = x0 + kStripCols, end = std::min(span.ownHi, x0 + 2 * kStripCols);
                for (int y = y0; y < y1; y++) Prefetch(own[y], next, end);
                const int lo = std::max(refRowLo, y0 + liftLo), hi = std::min(refRowHi, y1 + liftHi);
                for (int y = lo; y < hi; y++)
                    Prefetch(ref[y], std::max(span.refLo, next + shiftLo), std::min(span.refHi, end + shiftHi));
            }
            const int strip = std::min(kStripGroups, (span.ownHi - x0 + 7) / 8);
            for (int y = y0; y < y1; y++)
                for (int g = 0; g < strip; g++)
                    prepare(own[y], x0 + 8 * g, span.ownLo, span.ownHi, groups[size_t(y - y0) * kStripGroups + g]);
            for (int c = 0; c < count; c++) {
                CRefineSums* s = sums[c];
                // The candidate's own rows within the block.
                const int r0 = std::max(y0, o[c].ownRow0), r1 = std::min(y1, o[c].ownRow0 + o[c].rows);
                if (s->m_nColumns <= 0 || r1 <= r0) continue;
                double* totals[kTotals];
                int32_t* partial[kParts];
                for (int m = 0; m < kTotals; m++) totals[m] = s->m_pTotals + size_t(m) * s->m_nColumns;
                for (int m = 0; m < kParts; m++) partial[m] = parts(s, m);
                run(ref[r0 + o[c].refRow0 - o[c].ownRow0], ref.view.stride, r1 - r0,
                    groups + size_t(r0 - y0) * kStripGroups, x0, strip, o[c].ownCol0, o[c].refCol0, s->m_nColumns,
                    totals, partial);
            }
        }
    }
    fold();
    return true;
}

#else

bool CRefineSums::RunFlat8Wide(CRefineSums* const*, const AlignKernels::COverlap*, int, CRowsOf<uint8_t>,
                               CRowsOf<uint8_t>, bool, bool, unsigned) {
    return false;
}

#endif

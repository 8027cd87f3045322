// The refinement's sums for 24-bit pixels without row weights, on AVX2 with
// FMA: the same exact per-column totals as the portable row loop, several
// times faster. The portable loop keeps its running sums in memory for each
// row; here a strip of 8 columns is summed over a block of rows in registers,
// and the own image's samples and reciprocals are prepared once per block for
// every candidate of the batch.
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
//   FMAs are exact, whatever their order.
#include "stitch/CRefineKernels.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using AlignKernels::COverlap;

bool CRefineSums::s_bPortableOnly = false;

#if defined(__x86_64__)

namespace {

constexpr int kRows = 32;            // rows per register block (uint32 ratio sums hold 32 rows)
constexpr int kStripGroups = 4;      // groups of 8 own columns prepared at once (stay in L1)
constexpr int kStripCols = 8 * kStripGroups;
constexpr float kScale = 16777216.0f;         // 2^24
constexpr float kInvScale = 1.0f / 16777216.0f;
constexpr double kAB = 16777216.0;            // the a b moments are held times 2^-24
constexpr double kB2 = 16777216.0 * 16777216.0;   // b^2 times 2^-48

// Eight own pixels of a row, ready for every candidate.
struct alignas(32) COwnGroup {
    float b[3][8];      // samples times 2^-24
    float r[3][8];      // 2^24 / sample, 0 for a zero sample
    int32_t keep[8];    // all ones for an unmarked pixel of the span
};

// Lanes whose column x0 + l lies in [lo, hi).
__attribute__((target("avx2,fma"))) inline __m256i LaneMask(int x0, int lo, int hi) {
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
template <bool kMask>
__attribute__((target("avx2,fma"))) void PrepareOwn(const uint8_t* row, int x0, int lo, int hi, COwnGroup& g) {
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
        _mm256_store_ps(g.r[c], _mm256_and_ps(_mm256_div_ps(scale, _mm256_max_ps(b, one)), nonzero));
    }
}

// Register sums of one strip of 8 columns over a block of rows.
struct CLaneSums {
    __m256i count, ratio, pixels;
    __m256 a2, ab, b2;
};

// One candidate's group of 8 columns over the block's rows: ref points at the
// candidate's reference pixel for the group's first column in the block's
// first row, refRows at the block's reference rows.
template <bool kMask, bool kFull>
__attribute__((target("avx2,fma"))) CLaneSums Accumulate(const uint8_t* const* refRows, int refByte, int rows,
                                                         const COwnGroup* own, int ownStride, __m256i lanes) {
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256 half = _mm256_set1_ps(0.5f * kScale), two = _mm256_set1_ps(2.0f * kScale);
    CLaneSums s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                _mm256_setzero_ps(),    _mm256_setzero_ps(),    _mm256_setzero_ps()};
    for (int k = 0; k < rows; k++) {
        const uint8_t* p = refRows[k] + refByte;
        __m256i va = kFull ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                           : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
        const COwnGroup& g = own[size_t(k) * ownStride];
        __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.keep));
        if constexpr (!kFull) keep = _mm256_and_si256(keep, lanes);
        if constexpr (kMask) keep = _mm256_andnot_si256(_mm256_srai_epi32(_mm256_slli_epi32(va, 7), 31), keep);
        va = _mm256_and_si256(va, keep);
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

// Adds a block's register sums to the totals of overlap columns [t0, t0 + 8),
// of which only those in [0, n) exist.
__attribute__((target("avx2,fma"))) void Flush(const CLaneSums& s, double* const* totals, int t0, int n) {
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
        totals[CRefineSums::kCount][t] += count[l];
        totals[CRefineSums::kRatio][t] += ratio[l];
        totals[CRefineSums::kPixels][t] += pixels[l];
        totals[CRefineSums::kD2][t] += double(a2[l]) - 2 * AB + B2;
        totals[CRefineSums::kDB][t] += AB - B2;
        totals[CRefineSums::kB2][t] += B2;
    }
}

// One candidate over one block of rows and one strip of prepared groups.
template <bool kMask>
__attribute__((target("avx2,fma"))) void RunStrip(const uint8_t* const* refRows, int rows, const COwnGroup* own,
                                                  int x0, int groups, int ownCol0, int refCol0, int n,
                                                  double* const* totals) {
    const int lo = ownCol0, hi = ownCol0 + n;
    for (int g = 0; g < groups; g++) {
        const int x = x0 + 8 * g;   // own column of the group's first lane
        if (x + 8 <= lo || x >= hi) continue;
        const int refByte = 4 * (x - ownCol0 + refCol0);
        CLaneSums s;
        if (Full(x, lo, hi)) {
            s = Accumulate<kMask, true>(refRows, refByte, rows, own + g, kStripGroups, _mm256_setzero_si256());
        } else {
            // Lanes outside the candidate's columns are neither read nor summed; the
            // pointer to the group's first lane may lie before the row.
            s = Accumulate<kMask, false>(refRows, refByte, rows, own + g, kStripGroups, LaneMask(x, lo, hi));
        }
        Flush(s, totals, x - ownCol0, n);
    }
}

}  // namespace

bool CRefineSums::RunFlat8Wide(CRefineSums* const* sums, const COverlap* o, int count, const uint8_t* const* ref,
                               const uint8_t* const* own, bool mask) {
    static const bool s_bAvailable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!s_bAvailable || s_bPortableOnly) return false;
    AlignKernels::CColumnSpan span;
    for (int c = 0; c < count; c++)
        if (sums[c]->m_nColumns > 0) span.Add(o[c].refCol0, o[c].ownCol0, sums[c]->m_nColumns);
    if (span.Empty()) return true;
    const int rows = o[0].rows;
    // Reference column = own column + shift, per candidate.
    int shiftLo = INT_MAX, shiftHi = INT_MIN;
    for (int c = 0; c < count; c++)
        if (sums[c]->m_nColumns > 0) {
            shiftLo = std::min(shiftLo, o[c].refCol0 - o[c].ownCol0);
            shiftHi = std::max(shiftHi, o[c].refCol0 - o[c].ownCol0);
        }
    COwnGroup aligned[kRows * kStripGroups];
    for (int k0 = 0; k0 < rows; k0 += kRows) {
        const int k1 = std::min(rows, k0 + kRows);
        const uint8_t* const* refRows = ref + o[0].refRow0 + k0;
        for (int x0 = span.ownLo; x0 < span.ownHi; x0 += kStripCols) {
            // The strips walk across 32 rows at once, which the hardware does not
            // foresee: the next strip's lines are asked for while this one runs.
            if (x0 + kStripCols < span.ownHi)
                for (int k = k0; k < k1; k++) {
                    Prefetch(own[o[0].ownRow0 + k], x0 + kStripCols, std::min(span.ownHi, x0 + 2 * kStripCols));
                    Prefetch(ref[o[0].refRow0 + k], x0 + kStripCols + shiftLo,
                             std::min(span.refHi, x0 + 2 * kStripCols + shiftHi));
                }
            const int strip = std::min(kStripGroups, (span.ownHi - x0 + 7) / 8);
            for (int k = k0; k < k1; k++)
                for (int g = 0; g < strip; g++) {
                    COwnGroup& dst = aligned[size_t(k - k0) * kStripGroups + g];
                    if (mask) PrepareOwn<true>(own[o[0].ownRow0 + k], x0 + 8 * g, span.ownLo, span.ownHi, dst);
                    else PrepareOwn<false>(own[o[0].ownRow0 + k], x0 + 8 * g, span.ownLo, span.ownHi, dst);
                }
            for (int c = 0; c < count; c++) {
                CRefineSums* s = sums[c];
                if (s->m_nColumns <= 0) continue;
                double* totals[kTotals];
                for (int m = 0; m < kTotals; m++) totals[m] = s->m_pTotals + size_t(m) * s->m_nColumns;
                if (mask)
                    RunStrip<true>(refRows, k1 - k0, aligned, x0, strip, o[c].ownCol0, o[c].refCol0, s->m_nColumns,
                                   totals);
                else
                    RunStrip<false>(refRows, k1 - k0, aligned, x0, strip, o[c].ownCol0, o[c].refCol0,
                                    s->m_nColumns, totals);
            }
        }
    }
    return true;
}

#else

bool CRefineSums::RunFlat8Wide(CRefineSums* const*, const COverlap*, int, const uint8_t* const*,
                               const uint8_t* const*, bool) {
    return false;
}

#endif

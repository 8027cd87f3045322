#pragma once
#include <climits>
#include <cstdint>
#include <type_traits>

// The overlap of a candidate offset and the row kernels of the reduced-copy
// search (the full-resolution sums are in CRefineKernels).
namespace AlignKernels {

// Rows and columns of the overlap for the candidate (j, i): reference row
// k + max(i, 0) pairs own row k + max(-i, 0); columns likewise with j.
struct COverlap {
    int rows = 0, cols = 0;
    int refRow0 = 0, ownRow0 = 0, refCol0 = 0, ownCol0 = 0;
};

// The overlap of an own image (w x h) placed at (j, i) on a reference (wr x hr).
// Empty for offsets beyond the images (also for any offset from a damaged file).
inline COverlap Overlap(int w, int h, int wr, int hr, int j, int i) {
    COverlap o;
    if (j <= -w || j >= wr || i <= -h || i >= hr) return o;
    o.refRow0 = i > 0 ? i : 0;
    o.ownRow0 = i < 0 ? -i : 0;
    o.refCol0 = j > 0 ? j : 0;
    o.ownCol0 = j < 0 ? -j : 0;
    int r1 = hr - o.refRow0, r2 = h - o.ownRow0;
    int c1 = wr - o.refCol0, c2 = w - o.ownCol0;
    o.rows = r1 < r2 ? r1 : r2;
    o.cols = c1 < c2 ? c1 : c2;
    return o;
}

// The columns a set of candidates reads, in the reference and in the own
// image, so that rows are prepared once for all of them.
struct CColumnSpan {
    int refLo = INT_MAX, refHi = 0, ownLo = INT_MAX, ownHi = 0;
    // An overlap of cols columns from refCol0 in the reference and ownCol0 in the own image.
    void Add(int refCol0, int ownCol0, int cols) {
        refLo = refCol0 < refLo ? refCol0 : refLo;
        ownLo = ownCol0 < ownLo ? ownCol0 : ownLo;
        refHi = refCol0 + cols > refHi ? refCol0 + cols : refHi;
        ownHi = ownCol0 + cols > ownHi ? ownCol0 + cols : ownHi;
    }
    // The column offset j with an overlap width of D.
    void AddOffset(int j, int D) { Add(j > 0 ? j : 0, j < 0 ? -j : 0, D); }
    bool Empty() const { return refHi <= refLo; }
    int RefCount() const { return refHi - refLo; }
    int OwnCount() const { return ownHi - ownLo; }
};

}  // namespace AlignKernels

// Row kernels of the reduced-copy search (CCandidateBatch), in CAlignKernels.cpp.
namespace AlignKernels {

// One row of a reduced copy split by sample: samples zeroed where the pixel
// is marked, their sum of squares, and keep = -1 for an unmarked pixel, 0 for
// a marked one. Acc is int32_t for samples up to 255, else int64_t; samples
// are held 32 bits wide so that products need no widening steps.
template <class Acc>
struct CRowPlanes {
    using Sample = std::conditional_t<sizeof(Acc) == 4, int32_t, uint16_t>;
    Sample *s0, *s1, *s2;
    Acc *sq, *keep;
};

// Splits n pixels of an interleaved row into planes and adds each first
// sample (marked or not) to sum0.
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int32_t>& out, uint32_t* sum0);
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int64_t>& out, uint32_t* sum0);

// The moments of n pairs (A column x with B column x) added to per-column
// running sums run[m] (m: sum_c a_c b_c, sum_c a_c^2, sum_c b_c^2, count, over
// unmarked pairs only), each of which then adds into runSum[m]. The 32-bit
// form holds for samples up to 255 over at most 64 rows.
void PairRow(int n, const CRowPlanes<int32_t>& A, const CRowPlanes<int32_t>& B, int32_t* const run[4],
             int32_t* const runSum[4]);
void PairRow(int n, const CRowPlanes<int64_t>& A, const CRowPlanes<int64_t>& B, int64_t* const run[4],
             int64_t* const runSum[4]);

// PairRow for 32-bit sums over planes kFixedStride apart: A and B point at a
// row's sums of squares, followed by its keep flags and its three samples;
// acc at the running sum of ab, followed by its sum, then those of aa, bb and
// count. Constant distances leave the pointers to the registers.
constexpr int kFixedStride = 4096 + 48;
void PairRowFixed(int n, const int32_t* A, const int32_t* B, int32_t* acc);

// Steps of the base-copy resampling. VerticalStep: V[e] = (r1[e] - r0[e]) fy
// + 128 r0[e] for n samples (fits 16 bits for 8-bit samples).
// HorizontalStep: for m output pixels k and samples c,
// ((V[i1[k] + c] - V[i0[k] + c]) fx[k] + 128 V[i0[k] + c] + r) >> 14 with
// r = round[k], or 64 << 7 for every pixel when round is null.
// HorizontalStep8 does the same on rows of 4 samples per pixel where i1[k] is
// i0[k] + 4 or fx[k] is 0; weight[k] packs 128 - fx[k] (low half) and fx[k],
// and V must have 4 readable samples beyond the last pixel.
void VerticalStep(const uint8_t* r0, const uint8_t* r1, int n, int fy, int16_t* V);
void VerticalStep(const uint16_t* r0, const uint16_t* r1, int n, int fy, int32_t* V);
void HorizontalStep(const int32_t* V, int m, const int32_t* i0, const int32_t* i1, const int32_t* fx,
                    const int32_t* round, uint16_t* out);
void HorizontalStep8(const int16_t* V, int m, const int32_t* i0, const int32_t* weight, const int32_t* round,
                     uint16_t* out);

}  // namespace AlignKernels

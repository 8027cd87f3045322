#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The overlap of a candidate offset and the row kernels of the reduced-copy
// search (the full-resolution sums are CRefineSums).
namespace AlignKernels {

// The gains that bring the mean brightness of the reference (meanA) and of
// the image (meanB) to 1; a mean of 0 counts as 1.
inline void GainsFromMeans(double meanA, double meanB, float& refGain, float& gain) {
    refGain = float(1 / (meanA == 0 ? 1 : meanA));
    gain = float(1 / (meanB == 0 ? 1 : meanB));
}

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
// a marked one (the form for samples above 255, with 64-bit sums).
template <class Acc>
struct CRowPlanes {
    using Sample = uint16_t;
    Sample *s0, *s1, *s2;
    Acc *sq, *keep;
};

// Splits n pixels of an interleaved row into planes and adds each first
// sample (marked or not) to sum0.
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int64_t>& out, uint32_t* sum0);

// The moments of n pairs (A column x with B column x) added to per-column
// running sums run[m] (m: sum_c a_c b_c, sum_c a_c^2, sum_c b_c^2, count, over
// unmarked pairs only), each of which then adds into runSum[m].
void PairRow(int n, const CRowPlanes<int64_t>& A, const CRowPlanes<int64_t>& B, int64_t* const run[4],
             int64_t* const runSum[4]);

// ---- rows of samples up to 255 ----
//
// A row is three planes of 32-bit lanes, `plane` apart: s0 | s1 << 16,
// s2 | keep << 16 and s0^2 + s1^2 + s2^2, with the samples 0 where the pixel
// is marked and keep 1 where it is not. One multiply-add of the first two
// planes of a pair gives a.b plus the pair's count (both kept), and every
// sum of up to 64 rows fits 32 bits.
enum { kP01, kP2K, kSq, kSmallPlanes };

// Splits n pixels of an interleaved row into planes (p[kP01] ... as above)
// and adds each first sample (marked or not) to sum0. Returns all samples
// ORed: above 255, the planes are not valid.
uint32_t SplitRowSmall(const uint16_t* src, int n, int32_t* p, int plane, uint32_t* sum0);

// For rows a pass does not split: of `rows` rows rowPitch samples apart, n
// pixels each, the first samples of rows from sumFrom on added to sum0, and
// the pixels that are not marked as bits, bit x % 64 of word x / 64 of
// keep + t keepPitch for row t ((n + 63) / 64 words written, 0 beyond n).
// Returns all samples ORed, as SplitRowSmall.
uint32_t SumKeepRows(const uint16_t* src, size_t rowPitch, int rows, int n, uint32_t* sum0, int sumFrom,
                     uint64_t* keep, size_t keepPitch);
// One word of it: the keep bits of 64 pixels (n of them valid) into *out,
// the first samples added to sum0 when sum.
uint32_t SumKeepBlock(const uint16_t* __restrict p, int n, uint32_t* __restrict sum0, bool sum, uint64_t* out);
// The pairs of `cols` columns with both pixels unmarked, from keep bits:
// reference bit refBit + x with own bit ownBit + x (each row of bits needs a
// word beyond its last bit); for every block b of 64 columns, count[b] +=
// w * the pairs of columns 64b .. 64b + 63.
void CountPairs(const uint64_t* ref, int refBit, const uint64_t* own, int ownBit, int cols, int64_t w,
                int64_t* count);

// The pair kernel reads rows held in strips: strip s holds, row after row,
// the planes of columns 8s .. 8s + 15 (kStripLanes lanes each, so that
// 8 columns from any start in the strip lie together), so that walking down
// a strip's rows is sequential. StoreStrips puts a split row of n columns
// (planes `plane` apart, zero from n up to n + 16) at strips + s stripStride.
constexpr int kStripLanes = 16, kStripRow = kSmallPlanes * kStripLanes;
int StripCount(int n);
void StoreStrips(const int32_t* p, int plane, int n, int32_t* strips, size_t stripStride);
// SplitRowSmall and StoreStrips of `rows` rows rowPitch samples apart, into
// strip rows 0.. (p: scratch planes as there); the first samples of rows from
// sumFrom on add to sum0, of those before to spare (n + 8 wide each).
// Returns all samples ORed, as SplitRowSmall.
uint32_t SplitRowsStrips(const uint16_t* src, size_t rowPitch, int rows, int n, int32_t* p, int plane,
                         int32_t* strips, size_t stripStride, uint32_t* sum0, int sumFrom, uint32_t* spare);

// One candidate over a run of rows in which its row weight is linear: its
// reference rows from column refCol of strips `ref` (at its first row), its
// own rows likewise. Per overlap column x < cols, over the unmarked pairs of
// the rows, weighted w0 + slope t in row t (t < rows <= 64):
// totals[0][x] += sum w a.b, [1] += sum w |a|^2, [2] += sum w |b|^2, [3] +=
// sum w (totals are [4][totalStride], at least cols rounded up to 8 wide;
// columns up to that rounding are written, and the strips must hold them).
// Integer weights give exact sums, whatever the order.
struct CPairJob {
    const int32_t* ref;
    const int32_t* own;
    int refCol, ownCol;
    int rows, cols;
    double w0, slope;
    double* totals;
};
void PairJobs(const CPairJob* jobs, int count, size_t stripStride, int totalStride);
int MaxCols(const CPairJob* jobs, int count);   // the widest job
// Walks the jobs' strips kStep columns at a time, each block of columns
// across all jobs before the next: f(job, x, a, b) with a and b the
// reference and own strips at the job's column x.
template <int kStep, class F>
inline void ForEachPairStrip(const CPairJob* jobs, int count, size_t stripStride, F&& f) {
    const int maxCols = MaxCols(jobs, count);
    for (int x = 0; x < maxCols; x += kStep)
        for (int k = 0; k < count; k++) {
            const CPairJob& job = jobs[k];
            if (x >= job.cols) continue;
            const int rc = job.refCol + x, oc = job.ownCol + x;
            f(job, x, job.ref + (rc >> 3) * stripStride + (rc & 7), job.own + (oc >> 3) * stripStride + (oc & 7));
        }
}

// The lane count the search's kernels (PairJobs, SplitRowsStrips,
// HorizontalStep8) use: 8 (with AVX2, where the processor has it), 4 (on
// x86-64) or 1 (plain loops; the form other processors run); returns the
// previous one. For comparing the forms.
int UseVectorLanes(int lanes);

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

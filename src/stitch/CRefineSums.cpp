#include "stitch/CRefineSums.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/CAllocator.h"
#include "platform/Simd.h"

using AlignKernels::COverlap;

namespace {

// Rows per block of partial sums: 32-bit partials hold 32 rows of ratios
// (each below 3 * 2^25 per pixel) without overflow; the float running totals
// of centre weighting stay exact over 8 rows.
constexpr int kBlockRows = 32;
constexpr int kCentreBlockRows8 = 8;
constexpr double kRatioScale = 16777216.0;   // 2^24
constexpr float kRatioScaleF = 16777216.0f;

// Partial sums of one block of rows, per column: ratio count and sum, the
// measure's pixel count and moments (T: float for 8-bit samples, double for
// 16-bit ones, both holding exact integers) and, for centre weighting, their
// running totals over the block's rows.
template <class T>
struct CBlock {
    int32_t *C, *N, *TN;
    uint32_t* Q;
    T *D, *E, *B2, *TD, *TE, *TB2;
    static size_t Bytes(int cap) { return (4 * sizeof(int32_t) + 6 * sizeof(T)) * size_t(cap); }
    CBlock(void* p, int cap) {
        C = static_cast<int32_t*>(p);
        N = C + cap;
        TN = N + cap;
        Q = reinterpret_cast<uint32_t*>(TN + cap);
        T* m = reinterpret_cast<T*>(Q + cap);
        T** f[] = {&D, &E, &B2, &TD, &TE, &TB2};
        for (int i = 0; i < 6; i++) *f[i] = m + size_t(i) * cap;
    }
    void Clear(int cap) { std::memset(static_cast<void*>(C), 0, Bytes(cap)); }
};
using CBlock8 = CBlock<float>;
using CBlock16 = CBlock<double>;

// All ones when 0.5 < a / b < 2, else 0: the float test on a / b equals this
// integer one for 16-bit samples (a / b never rounds onto either bound).
// Sign bits rather than comparisons keep the loops free of jumps.
inline int32_t RangeMask(int a, int b) { return ((b - 2 * a) & (a - 2 * b)) >> 31; }

inline float Bits(int32_t v) { return std::bit_cast<float>(v); }
inline int32_t Bits(float v) { return std::bit_cast<int32_t>(v); }

// r * 2^24 where m is set, else 0; exact (r < 2 is a multiple of 2^-24, and
// scaling by 2^24 commutes with the rounding). Where m is clear the quotient
// is discarded, and its denominator gets a bit that keeps it from zero.
inline int32_t ScaledRatio(float a, float b, int32_t m) {
    const float q = a * kRatioScaleF / Bits(Bits(b) | (~m & 0x00800000));
    return int32_t(Bits(Bits(q) & m));
}

// One loop for the ratio and the moments. The moments of 8-bit samples are
// small integers, exact in float over a block: below 3 * 255^2 per pixel, so
// below 2^24 over 32 rows (and their running totals over 8 rows).
template <bool kCentre, bool kMask>
[[gnu::always_inline]] inline void Row8Body(const uint8_t* __restrict a, const uint8_t* __restrict b, int n,
                                            int32_t* __restrict C, uint32_t* __restrict Q, int32_t* __restrict N,
                                            float* __restrict D, float* __restrict E, float* __restrict B2,
                                            int32_t* __restrict TN, float* __restrict TD, float* __restrict TE,
                                            float* __restrict TB2) {
    for (int x = 0; x < n; x++) {
        uint32_t va, vb;
        std::memcpy(&va, a + 4 * x, 4);
        std::memcpy(&vb, b + 4 * x, 4);
        // A marked pair becomes two black pixels: no ratio, no moments.
        // keep: all ones unless bit 0 of byte 3 is set in either pixel.
        const uint32_t keep = kMask ? uint32_t(~(int32_t((va | vb) << 7) >> 31)) : ~0u;
        va &= keep;
        vb &= keep;
        const int a0 = int(va & 255), a1 = int((va >> 8) & 255), a2 = int((va >> 16) & 255);
        const int b0 = int(vb & 255), b1 = int((vb >> 8) & 255), b2 = int((vb >> 16) & 255);
        const int32_t m0 = RangeMask(a0, b0), m1 = RangeMask(a1, b1), m2 = RangeMask(a2, b2);
        const float f0 = float(a0), f1 = float(a1), f2 = float(a2);
        const float e0 = float(b0), e1 = float(b1), e2 = float(b2);
        // Each term is below 2^25, so the sum fits.
        C[x] -= m0 + m1 + m2;
        Q[x] += uint32_t(ScaledRatio(f0, e0, m0) + ScaledRatio(f1, e1, m1) + ScaledRatio(f2, e2, m2));
        const float d0 = f0 - e0, d1 = f1 - e1, d2 = f2 - e2;
        N[x] += int32_t(keep & 1);
        D[x] += d0 * d0 + d1 * d1 + d2 * d2;
        E[x] += d0 * e0 + d1 * e1 + d2 * e2;
        B2[x] += e0 * e0 + e1 * e1 + e2 * e2;
        if constexpr (kCentre) {
            TN[x] += N[x];
            TD[x] += D[x];
            TE[x] += E[x];
            TB2[x] += B2[x];
        }
    }
}

// The four forms as functions of their own, each cloned for AVX2.
#define REFINE_ROW8(NAME, CENTRE, MASK)                                                                         \
    VISTALOOM_CLONES void NAME(                                                 \
        const uint8_t* __restrict a, const uint8_t* __restrict b, int n, int32_t* __restrict C,                  \
        uint32_t* __restrict Q, int32_t* __restrict N, float* __restrict D, float* __restrict E,                 \
        float* __restrict B2, int32_t* __restrict TN, float* __restrict TD, float* __restrict TE,                \
        float* __restrict TB2) {                                                                                 \
        Row8Body<CENTRE, MASK>(a, b, n, C, Q, N, D, E, B2, TN, TD, TE, TB2);                                     \
    }
REFINE_ROW8(Row8Flat, false, false)
REFINE_ROW8(Row8FlatMasked, false, true)
REFINE_ROW8(Row8Centre, true, false)
REFINE_ROW8(Row8CentreMasked, true, true)
#undef REFINE_ROW8

void Row8(const uint8_t* a, const uint8_t* b, int n, bool mask, bool centre, const CBlock8& s) {
    auto* f = centre ? (mask ? Row8CentreMasked : Row8Centre) : (mask ? Row8FlatMasked : Row8Flat);
    f(a, b, n, s.C, s.Q, s.N, s.D, s.E, s.B2, s.TN, s.TD, s.TE, s.TB2);
}

// 48-bit rows are first split into planes of ints, once per row for all the
// candidates: the loops below then read every sample with unit stride.
VISTALOOM_CLONES
void Split16(const uint16_t* __restrict s, int n, int32_t* __restrict p0, int32_t* __restrict p1,
             int32_t* __restrict p2) {
    for (int x = 0; x < n; x++) {
        p0[x] = s[3 * x];
        p1[x] = s[3 * x + 1];
        p2[x] = s[3 * x + 2];
    }
}

// The three planes of a row segment.
struct CPlanes {
    const int32_t *p0, *p1, *p2;
    CPlanes At(int x) const { return {p0 + x, p1 + x, p2 + x}; }
};

// 48-bit pixels: the ratio skips a sample marked in either image.
VISTALOOM_CLONES
void Ratio16(const int32_t* __restrict a0, const int32_t* __restrict a1, const int32_t* __restrict a2,
             const int32_t* __restrict b0, const int32_t* __restrict b1, const int32_t* __restrict b2, int n,
             int32_t* __restrict C, uint32_t* __restrict Q) {
    for (int x = 0; x < n; x++) {
        const int32_t m0 = RangeMask(a0[x], b0[x]) & (((a0[x] | b0[x]) & 1) - 1);
        const int32_t m1 = RangeMask(a1[x], b1[x]) & (((a1[x] | b1[x]) & 1) - 1);
        const int32_t m2 = RangeMask(a2[x], b2[x]) & (((a2[x] | b2[x]) & 1) - 1);
        C[x] -= m0 + m1 + m2;
        Q[x] += uint32_t(ScaledRatio(float(a0[x]), float(b0[x]), m0) + ScaledRatio(float(a1[x]), float(b1[x]), m1) +
                         ScaledRatio(float(a2[x]), float(b2[x]), m2));
    }
}

// The measure skips a pair marked in either third sample. Products of 16-bit
// values and their sums over a block are exact in double.
template <bool kCentre>
[[gnu::always_inline]] inline void Moments16Body(const int32_t* __restrict a0, const int32_t* __restrict a1,
                                                 const int32_t* __restrict a2, const int32_t* __restrict b0,
                                                 const int32_t* __restrict b1, const int32_t* __restrict b2,
                                                 int n, int32_t* __restrict N, double* __restrict D,
                                                 double* __restrict E, double* __restrict B2,
                                                 int32_t* __restrict TN, double* __restrict TD,
                                                 double* __restrict TE, double* __restrict TB2) {
    for (int x = 0; x < n; x++) {
        const int k = ~(a2[x] | b2[x]) & 1;
        const double keep = k;
        const double d0 = a0[x] - b0[x], d1 = a1[x] - b1[x], d2 = a2[x] - b2[x];
        const double e0 = b0[x], e1 = b1[x], e2 = b2[x];
        N[x] += k;
        D[x] += keep * (d0 * d0 + d1 * d1 + d2 * d2);
        E[x] += keep * (d0 * e0 + d1 * e1 + d2 * e2);
        B2[x] += keep * (e0 * e0 + e1 * e1 + e2 * e2);
        if constexpr (kCentre) {
            TN[x] += N[x];
            TD[x] += D[x];
            TE[x] += E[x];
            TB2[x] += B2[x];
        }
    }
}

#define REFINE_MOMENTS16(NAME, CENTRE)                                                                          \
    VISTALOOM_CLONES void NAME(                                                 \
        const int32_t* __restrict a0, const int32_t* __restrict a1, const int32_t* __restrict a2,                \
        const int32_t* __restrict b0, const int32_t* __restrict b1, const int32_t* __restrict b2, int n,         \
        int32_t* __restrict N, double* __restrict D, double* __restrict E, double* __restrict B2,                \
        int32_t* __restrict TN, double* __restrict TD, double* __restrict TE, double* __restrict TB2) {          \
        Moments16Body<CENTRE>(a0, a1, a2, b0, b1, b2, n, N, D, E, B2, TN, TD, TE, TB2);                          \
    }
REFINE_MOMENTS16(Moments16Flat, false)
REFINE_MOMENTS16(Moments16Centre, true)
#undef REFINE_MOMENTS16

void Row16(const CPlanes& a, const CPlanes& b, int n, bool centre, bool ratio, const CBlock16& s) {
    if (ratio) Ratio16(a.p0, a.p1, a.p2, b.p0, b.p1, b.p2, n, s.C, s.Q);
    (centre ? Moments16Centre : Moments16Flat)(a.p0, a.p1, a.p2, b.p0, b.p1, b.p2, n, s.N, s.D, s.E, s.B2, s.TN,
                                               s.TD, s.TE, s.TB2);
}

// Adds a block's partial sums to the totals. With centre weighting the rows
// k0 + t of the block weigh n0 + slope t, and sum t m_t = rows S - T.
template <bool kCentre, class S, class U>
[[gnu::always_inline]] inline void FlushMoment(int n, const S* sum, const U* prefix, double n0, double slope,
                                               double rows, double* __restrict total) {
    for (int x = 0; x < n; x++) {
        if constexpr (kCentre) total[x] += n0 * double(sum[x]) + slope * (rows * double(sum[x]) - double(prefix[x]));
        else total[x] += double(sum[x]);
    }
}

template <class T, bool kCentre>
[[gnu::always_inline]] inline void FlushBody(int n, const CBlock<T>& s, double n0, double slope, double rows,
                                             double* totals) {
    double* t[6];
    for (int m = 0; m < 6; m++) t[m] = totals + m * size_t(n);
    for (int x = 0; x < n; x++) {
        t[0][x] += double(s.C[x]);
        t[1][x] += double(s.Q[x]);
    }
    FlushMoment<kCentre>(n, s.N, s.TN, n0, slope, rows, t[2]);
    FlushMoment<kCentre>(n, s.D, s.TD, n0, slope, rows, t[3]);
    FlushMoment<kCentre>(n, s.E, s.TE, n0, slope, rows, t[4]);
    FlushMoment<kCentre>(n, s.B2, s.TB2, n0, slope, rows, t[5]);
}

VISTALOOM_CLONES
void Flush8(int n, const CBlock8& s, bool centre, double n0, double slope, double rows, double* totals) {
    if (centre) FlushBody<float, true>(n, s, n0, slope, rows, totals);
    else FlushBody<float, false>(n, s, n0, slope, rows, totals);
}

VISTALOOM_CLONES
void Flush16(int n, const CBlock16& s, bool centre, double n0, double slope, double rows, double* totals) {
    if (centre) FlushBody<double, true>(n, s, n0, slope, rows, totals);
    else FlushBody<double, false>(n, s, n0, slope, rows, totals);
}

// Blocks of rows for the overlap's F rows: never longer than blockRows and,
// with centre weighting, never across the tent's peak, so each block's row
// weights F - |2k + 1 - F| rise or fall by 2 per row.
template <class F>
void ForEachBlock(int rows, bool centre, int blockRows, F&& f) {
    const int lastRising = (rows - 1) / 2;
    for (int k0 = 0; k0 < rows;) {
        int k1 = std::min(rows, k0 + blockRows);
        if (centre && k0 <= lastRising) k1 = std::min(k1, lastRising + 1);
        const double n0 = centre ? rows - std::abs(2 * k0 + 1 - rows) : 1;
        const double slope = !centre ? 0 : k0 <= lastRising ? 2 : -2;
        f(k0, k1, n0, slope);
        k0 = k1;
    }
}

}  // namespace

CRefineSums::~CRefineSums() {
    CAllocator::Free(m_pTotals);
    CAllocator::Free(m_pBlock);
}

void CRefineSums::Prepare(int columns, bool add) {
    if (add && columns == m_nColumns && m_pTotals) return;
    if (columns > m_nCapacity) {
        CAllocator::Free(m_pTotals);
        CAllocator::Free(m_pBlock);
        m_pTotals = static_cast<double*>(CAllocator::Allocate(sizeof(double) * kTotals * size_t(columns)));
        m_pBlock = CAllocator::Allocate(std::max(CBlock8::Bytes(columns), CBlock16::Bytes(columns)));
        m_nCapacity = columns;
    }
    m_nColumns = columns;
    std::fill(m_pTotals, m_pTotals + kTotals * size_t(columns), 0.0);
}

namespace {

// The candidates of one batch share their overlap rows; each has its columns.
bool SameRows(CRefineSums* const* sums, const COverlap* o, int count) {
    for (int c = 1; c < count; c++)
        if (o[c].rows != o[0].rows || o[c].refRow0 != o[0].refRow0 || o[c].ownRow0 != o[0].ownRow0) return false;
    return count > 0 && sums;
}

}  // namespace

void CRefineSums::Run8(CRowsOf<uint8_t> ref, CRowsOf<uint8_t> own, const COverlap& o, bool mask,
                       bool centre) {
    CRefineSums* self = this;
    Run8(&self, &o, 1, ref, own, mask, centre);
}

void CRefineSums::Run16(CRowsOf<uint16_t> ref, CRowsOf<uint16_t> own, const COverlap& o,
                        bool centre) {
    CRefineSums* self = this;
    Run16(&self, &o, 1, ref, own, centre);
}

void CRefineSums::Run8(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint8_t> ref,
                       CRowsOf<uint8_t> own, bool mask, bool centre) {
    if (!SameRows(sums, o, count)) {
        for (int c = 0; c < count; c++) Run8(&sums[c], &o[c], 1, ref, own, mask, centre);
        return;
    }
    for (int c = 0; c < count; c++) sums[c]->Prepare(o[c].rows > 0 ? std::max(o[c].cols, 0) : 0);
    if (!centre && Simd::Avx2() && RunFlat8Wide(sums, o, count, ref, own, mask, true, kAllBlocks)) return;
    ForEachBlock(o[0].rows, centre, centre ? kCentreBlockRows8 : kBlockRows, [&](int k0, int k1, double n0, double slope) {
        for (int c = 0; c < count; c++) CBlock8(sums[c]->m_pBlock, sums[c]->m_nColumns).Clear(sums[c]->m_nColumns);
        for (int k = k0; k < k1; k++) {
            const int ra = o[0].refRow0 + k, rb = o[0].ownRow0 + k;
            // The row pair stays in the cache for the candidates after the first.
            for (int c = 0; c < count; c++) {
                const int n = sums[c]->m_nColumns;
                if (n <= 0) continue;
                Row8(ref[ra] + o[c].refCol0 * 4, own[rb] + o[c].ownCol0 * 4, n, mask, centre,
                     CBlock8(sums[c]->m_pBlock, n));
            }
        }
        for (int c = 0; c < count; c++) {
            const int n = sums[c]->m_nColumns;
            if (n > 0) Flush8(n, CBlock8(sums[c]->m_pBlock, n), centre, n0, slope, k1 - k0, sums[c]->m_pTotals);
        }
    });
}

void CRefineSums::RunMoments8(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint8_t> ref,
                              CRowsOf<uint8_t> own, bool mask) {
    // Without the wider units the full sums hold the moments too.
    if (!SampleMoments8(sums, o, count, ref, own, mask, kAllBlocks)) Run8(sums, o, count, ref, own, mask, false);
}

bool CRefineSums::SampleMoments8(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint8_t> ref,
                                 CRowsOf<uint8_t> own, bool mask, unsigned blocks, bool add) {
    if (count <= 0 || !sums) return true;
    for (int c = 0; c < count; c++) sums[c]->Prepare(o[c].rows > 0 ? std::max(o[c].cols, 0) : 0, add);
    return Simd::Avx2() && RunFlat8Wide(sums, o, count, ref, own, mask, false, blocks);
}

void CRefineSums::Run16(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint16_t> ref,
                        CRowsOf<uint16_t> own, bool centre) {
    Run16Sums(sums, o, count, ref, own, centre, true, kAllBlocks, false);
}

void CRefineSums::RunMoments16(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint16_t> ref,
                               CRowsOf<uint16_t> own, bool centre, unsigned blocks, bool add) {
    // Runs of candidates that share their rows, each in one pass.
    for (int c0 = 0, c1; c0 < count; c0 = c1) {
        c1 = c0 + 1;
        while (c1 < count && o[c1].rows == o[c0].rows && o[c1].refRow0 == o[c0].refRow0 &&
               o[c1].ownRow0 == o[c0].ownRow0)
            c1++;
        Run16Sums(sums + c0, o + c0, c1 - c0, ref, own, centre, false, blocks, add);
    }
}

void CRefineSums::Run16Sums(CRefineSums* const* sums, const COverlap* o, int count, CRowsOf<uint16_t> ref,
                            CRowsOf<uint16_t> own, bool centre, bool ratio, unsigned blocks, bool add) {
    if (!SameRows(sums, o, count)) {
        for (int c = 0; c < count; c++) Run16Sums(&sums[c], &o[c], 1, ref, own, centre, ratio, blocks, add);
        return;
    }
    for (int c = 0; c < count; c++) sums[c]->Prepare(o[c].rows > 0 ? std::max(o[c].cols, 0) : 0, add);
    // The columns any candidate reads, in each image.
    AlignKernels::CColumnSpan span;
    for (int c = 0; c < count; c++)
        if (sums[c]->m_nColumns > 0) span.Add(o[c].refCol0, o[c].ownCol0, sums[c]->m_nColumns);
    if (span.Empty()) return;
    const int refLo = span.refLo, ownLo = span.ownLo;
    const int nr = span.RefCount(), no = span.OwnCount();
    auto* planes = static_cast<int32_t*>(CAllocator::Allocate(sizeof(int32_t) * 3 * (size_t(nr) + no)));
    int32_t* pr = planes;
    int32_t* po = planes + 3 * size_t(nr);
    const CPlanes ra{pr, pr + nr, pr + 2 * size_t(nr)}, rb{po, po + no, po + 2 * size_t(no)};
    int block = 0;
    ForEachBlock(o[0].rows, centre, kBlockRows, [&](int k0, int k1, double n0, double slope) {
        if (!(blocks >> (block++ & 7) & 1)) return;
        for (int c = 0; c < count; c++) CBlock16(sums[c]->m_pBlock, sums[c]->m_nColumns).Clear(sums[c]->m_nColumns);
        for (int k = k0; k < k1; k++) {
            Split16(ref[o[0].refRow0 + k] + refLo * 3, nr, pr, pr + nr, pr + 2 * size_t(nr));
            Split16(own[o[0].ownRow0 + k] + ownLo * 3, no, po, po + no, po + 2 * size_t(no));
            for (int c = 0; c < count; c++) {
                const int n = sums[c]->m_nColumns;
                if (n > 0)
                    Row16(ra.At(o[c].refCol0 - refLo), rb.At(o[c].ownCol0 - ownLo), n, centre, ratio,
                          CBlock16(sums[c]->m_pBlock, n));
            }
        }
        for (int c = 0; c < count; c++) {
            const int n = sums[c]->m_nColumns;
            if (n > 0) Flush16(n, CBlock16(sums[c]->m_pBlock, n), centre, n0, slope, k1 - k0, sums[c]->m_pTotals);
        }
    });
    CAllocator::Free(planes);
}

float CRefineSums::GainRatio(const float* colW) const {
    const double* count = Totals(kCount);
    const double* ratio = Totals(kRatio);
    double K = 1, L = 1;
    for (int x = 0; x < m_nColumns; x++) {
        K += colW[x] * count[x];
        L += colW[x] * (ratio[x] / kRatioScale);
    }
    return float(L / K);
}

bool CRefineSums::Measure(const float* colW, double K, double L, double& P, double& R) const {
    const double* pixels = Totals(kPixels);
    const double* d2 = Totals(kD2);
    const double* db = Totals(kDB);
    const double* b2 = Totals(kB2);
    const double kk = K * K, kl = 2 * K * (K - L), ll = (K - L) * (K - L);
    P = 0;
    R = 0;
    for (int x = 0; x < m_nColumns; x++) {
        const double w = colW[x];
        P += w * (kk * d2[x] + kl * db[x] + ll * b2[x]);
        R += w * pixels[x];
    }
    R *= 3;
    // The moments' combination may round a perfect match just below zero.
    P = std::max(P, 0.0);
    return R > 0;
}

void CRefineSums::WeightedMoments(const float* colW, double& D, double& E, double& F, double& R) const {
    const double* pixels = Totals(kPixels);
    const double* d2 = Totals(kD2);
    const double* db = Totals(kDB);
    const double* b2 = Totals(kB2);
    D = E = F = R = 0;
    for (int x = 0; x < m_nColumns; x++) {
        const double w = colW[x];
        D += w * d2[x];
        E += w * db[x];
        F += w * b2[x];
        R += w * pixels[x];
    }
    R *= 3;
}

bool CRefineSums::LowerBound(const float* colW, bool autoExposure, bool sampled, bool centre, int rows,
                             double& bound, double& margin) const {
    double D, E, F, R;
    WeightedMoments(colW, D, E, F, R);
    if (sampled) {
        double W = 0;
        for (int x = 0; x < m_nColumns; x++) W += colW[x];
        // The row weights F - |2k + 1 - F| of centre weighting sum to (F^2 + F mod 2) / 2.
        const double n = rows;
        R = 3 * W * (centre ? (n * n + (rows & 1)) / 2 : n);
    }
    bound = margin = 0;
    if (!(R > 0)) return false;
    // P = D + 2uE + u^2 F with u = 1 - L; without auto exposure u is 0.
    const double fit = autoExposure && F > 0 ? E * E / F : 0;
    bound = std::max(0.0, D - fit) / R;
    // The moments are exact; only the few roundings of these sums and of the
    // measure remain, far below this.
    margin = 1e-9 * (std::fabs(D) + fit) / R + 1e-300;
    return true;
}

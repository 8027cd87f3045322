#include "stitch/CRefineKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/CAllocator.h"

using AlignKernels::COverlap;

namespace {

// Rows per block of partial sums: 32-bit partials of 24-bit pixels hold
// 32 rows of ratios (each below 3 * 2^25 per pixel) without overflow.
constexpr int kBlockRows = 32;
constexpr double kRatioScale = 16777216.0;   // 2^24
constexpr float kRatioScaleF = 16777216.0f;

// Partial sums of one block of rows, per column: ratio count and sum (32
// bits for both pixel forms), the measure moments (T: 32-bit integers for
// 8-bit samples, doubles holding integers for 16-bit ones) and, for centre
// weighting, the moments' running totals over the block's rows.
template <class T>
struct CBlock {
    int32_t* C;
    uint32_t* Q;
    T *N, *D, *E, *B2, *TN, *TD, *TE, *TB2;
    static size_t Bytes(int cap) { return (2 * sizeof(int32_t) + 8 * sizeof(T)) * size_t(cap); }
    CBlock(void* p, int cap) {
        C = static_cast<int32_t*>(p);
        Q = reinterpret_cast<uint32_t*>(C + cap);
        T* m = reinterpret_cast<T*>(Q + cap);
        T** f[] = {&N, &D, &E, &B2, &TN, &TD, &TE, &TB2};
        for (int i = 0; i < 8; i++) *f[i] = m + size_t(i) * cap;
    }
    void Clear(int cap) { std::memset(static_cast<void*>(C), 0, Bytes(cap)); }
};
using CBlock8 = CBlock<int32_t>;
using CBlock16 = CBlock<double>;

// 0.5 < a / b < 2 in integers (equal to the float test for 16-bit samples:
// a / b never rounds onto either bound).
// Sign bits rather than comparisons keep the loops in 32-bit lanes.
inline int InRange(int a, int b) { return int(uint32_t((b - 2 * a) & (a - 2 * b)) >> 31); }

// r * 2^24 when the sample counts, else 0; exact (r < 2 is a multiple of 2^-24).
// A counted sample has b > 0; the others divide by b | 1, never by zero, and
// without a comparison the compiler could turn into a jump.
inline float ScaledRatio(int a, int b, int take) {
    const float r = float(a) / float(b | (take ^ 1));
    return r * kRatioScaleF * float(take);
}

// Loads a pixel pair as words; a marked pair becomes two black pixels (no
// ratio, no moments). keep is all ones for a pair that takes part.
#define REFINE_LOAD_PAIR8                                                                     \
    uint32_t va, vb;                                                                          \
    std::memcpy(&va, a + 4 * x, 4);                                                           \
    std::memcpy(&vb, b + 4 * x, 4);                                                           \
    const uint32_t keep = (((va | vb) >> 24) & maskBit) - 1;                                  \
    va &= keep;                                                                               \
    vb &= keep;                                                                               \
    const int a0 = int(va & 255), a1 = int((va >> 8) & 255), a2 = int((va >> 16) & 255);     \
    const int b0 = int(vb & 255), b1 = int((vb >> 8) & 255), b2 = int((vb >> 16) & 255)

// The ratio and the moments run as two loops over the row (the second reads
// it from the cache): GCC vectorises each, but not both in one loop.
__attribute__((target_clones("avx2", "default")))
void Ratio8(const uint8_t* __restrict a, const uint8_t* __restrict b, int n, uint32_t maskBit,
            int32_t* __restrict C, uint32_t* __restrict Q) {
    for (int x = 0; x < n; x++) {
        REFINE_LOAD_PAIR8;
        const int t0 = InRange(a0, b0), t1 = InRange(a1, b1), t2 = InRange(a2, b2);
        // Each term is below 2^25: the int conversion is exact.
        const int32_t q = int32_t(ScaledRatio(a0, b0, t0)) + int32_t(ScaledRatio(a1, b1, t1)) +
                          int32_t(ScaledRatio(a2, b2, t2));
        C[x] += t0 + t1 + t2;
        Q[x] += uint32_t(q);
    }
}

template <bool kCentre>
[[gnu::always_inline]] inline void Moments8Body(const uint8_t* __restrict a, const uint8_t* __restrict b, int n,
                                                uint32_t maskBit, int32_t* __restrict N, int32_t* __restrict D,
                                                int32_t* __restrict E, int32_t* __restrict B2,
                                                int32_t* __restrict TN, int32_t* __restrict TD,
                                                int32_t* __restrict TE, int32_t* __restrict TB2) {
    for (int x = 0; x < n; x++) {
        REFINE_LOAD_PAIR8;
        const int d0 = a0 - b0, d1 = a1 - b1, d2 = a2 - b2;
        N[x] += int32_t(keep & 1);
        D[x] += d0 * d0 + d1 * d1 + d2 * d2;
        E[x] += d0 * b0 + d1 * b1 + d2 * b2;
        B2[x] += b0 * b0 + b1 * b1 + b2 * b2;
        if constexpr (kCentre) {
            TN[x] += N[x];
            TD[x] += D[x];
            TE[x] += E[x];
            TB2[x] += B2[x];
        }
    }
}

__attribute__((target_clones("avx2", "default")))
void Moments8Flat(const uint8_t* __restrict a, const uint8_t* __restrict b, int n, uint32_t maskBit,
                  int32_t* __restrict N, int32_t* __restrict D, int32_t* __restrict E, int32_t* __restrict B2) {
    Moments8Body<false>(a, b, n, maskBit, N, D, E, B2, nullptr, nullptr, nullptr, nullptr);
}

__attribute__((target_clones("avx2", "default")))
void Moments8Centre(const uint8_t* __restrict a, const uint8_t* __restrict b, int n, uint32_t maskBit,
                    int32_t* __restrict N, int32_t* __restrict D, int32_t* __restrict E, int32_t* __restrict B2,
                    int32_t* __restrict TN, int32_t* __restrict TD, int32_t* __restrict TE,
                    int32_t* __restrict TB2) {
    Moments8Body<true>(a, b, n, maskBit, N, D, E, B2, TN, TD, TE, TB2);
}

void Row8(const uint8_t* a, const uint8_t* b, int n, uint32_t maskBit, bool centre, const CBlock8& s) {
    Ratio8(a, b, n, maskBit, s.C, s.Q);
    if (centre) Moments8Centre(a, b, n, maskBit, s.N, s.D, s.E, s.B2, s.TN, s.TD, s.TE, s.TB2);
    else Moments8Flat(a, b, n, maskBit, s.N, s.D, s.E, s.B2);
}
#undef REFINE_LOAD_PAIR8

// 48-bit pixels: the ratio skips a sample marked in either image.
__attribute__((target_clones("avx2", "default")))
void Ratio16(const uint16_t* __restrict a, const uint16_t* __restrict b, int n, int32_t* __restrict C,
             uint32_t* __restrict Q) {
    for (int x = 0; x < n; x++) {
        const int a0 = a[3 * x], a1 = a[3 * x + 1], a2 = a[3 * x + 2];
        const int b0 = b[3 * x], b1 = b[3 * x + 1], b2 = b[3 * x + 2];
        const int t0 = ~(a0 | b0) & 1 & InRange(a0, b0);
        const int t1 = ~(a1 | b1) & 1 & InRange(a1, b1);
        const int t2 = ~(a2 | b2) & 1 & InRange(a2, b2);
        const int32_t q = int32_t(ScaledRatio(a0, b0, t0)) + int32_t(ScaledRatio(a1, b1, t1)) +
                          int32_t(ScaledRatio(a2, b2, t2));
        C[x] += t0 + t1 + t2;
        Q[x] += uint32_t(q);
    }
}

// The measure skips a pair marked in either third sample. Products of 16-bit
// values and their sums over a block are exact in double.
template <bool kCentre>
[[gnu::always_inline]] inline void Moments16Body(const uint16_t* __restrict a, const uint16_t* __restrict b,
                                                 int n, double* __restrict N, double* __restrict D,
                                                 double* __restrict E, double* __restrict B2,
                                                 double* __restrict TN, double* __restrict TD,
                                                 double* __restrict TE, double* __restrict TB2) {
    for (int x = 0; x < n; x++) {
        const int a0 = a[3 * x], a1 = a[3 * x + 1], a2 = a[3 * x + 2];
        const int b0 = b[3 * x], b1 = b[3 * x + 1], b2 = b[3 * x + 2];
        const double keep = double(~(a2 | b2) & 1);
        const double d0 = a0 - b0, d1 = a1 - b1, d2 = a2 - b2;
        const double e0 = b0, e1 = b1, e2 = b2;
        N[x] += keep;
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

__attribute__((target_clones("avx2", "default")))
void Moments16Flat(const uint16_t* __restrict a, const uint16_t* __restrict b, int n, double* __restrict N,
                   double* __restrict D, double* __restrict E, double* __restrict B2) {
    Moments16Body<false>(a, b, n, N, D, E, B2, nullptr, nullptr, nullptr, nullptr);
}

__attribute__((target_clones("avx2", "default")))
void Moments16Centre(const uint16_t* __restrict a, const uint16_t* __restrict b, int n, double* __restrict N,
                     double* __restrict D, double* __restrict E, double* __restrict B2, double* __restrict TN,
                     double* __restrict TD, double* __restrict TE, double* __restrict TB2) {
    Moments16Body<true>(a, b, n, N, D, E, B2, TN, TD, TE, TB2);
}

void Row16(const uint16_t* a, const uint16_t* b, int n, bool centre, const CBlock16& s) {
    Ratio16(a, b, n, s.C, s.Q);
    if (centre) Moments16Centre(a, b, n, s.N, s.D, s.E, s.B2, s.TN, s.TD, s.TE, s.TB2);
    else Moments16Flat(a, b, n, s.N, s.D, s.E, s.B2);
}

// Adds a block's partial sums to the totals. With centre weighting the rows
// k0 + t of the block weigh n0 + slope t, and sum t m_t = rows S - T.
template <class T, bool kCentre>
[[gnu::always_inline]] inline void FlushBody(int n, const CBlock<T>& s, double n0, double slope, double rows,
                                             double* totals) {
    double* tc = totals;
    double* tq = totals + n;
    double* tm[4] = {totals + 2 * size_t(n), totals + 3 * size_t(n), totals + 4 * size_t(n),
                     totals + 5 * size_t(n)};
    const T* sm[4] = {s.N, s.D, s.E, s.B2};
    const T* st[4] = {s.TN, s.TD, s.TE, s.TB2};
    for (int x = 0; x < n; x++) {
        tc[x] += double(s.C[x]);
        tq[x] += double(s.Q[x]);
    }
    for (int m = 0; m < 4; m++) {
        double* t = tm[m];
        const T* S = sm[m];
        const T* U = st[m];
        for (int x = 0; x < n; x++) {
            if constexpr (kCentre) t[x] += n0 * double(S[x]) + slope * (rows * double(S[x]) - double(U[x]));
            else t[x] += double(S[x]);
        }
    }
}

__attribute__((target_clones("avx2", "default")))
void Flush8(int n, const CBlock8& s, bool centre, double n0, double slope, double rows, double* totals) {
    if (centre) FlushBody<int32_t, true>(n, s, n0, slope, rows, totals);
    else FlushBody<int32_t, false>(n, s, n0, slope, rows, totals);
}

__attribute__((target_clones("avx2", "default")))
void Flush16(int n, const CBlock16& s, bool centre, double n0, double slope, double rows, double* totals) {
    if (centre) FlushBody<double, true>(n, s, n0, slope, rows, totals);
    else FlushBody<double, false>(n, s, n0, slope, rows, totals);
}

// Blocks of rows for the overlap's F rows: never longer than kBlockRows and,
// with centre weighting, never across the tent's peak, so each block's row
// weights F - |2k + 1 - F| rise or fall by 2 per row.
template <class F>
void ForEachBlock(int rows, bool centre, F&& f) {
    const int lastRising = (rows - 1) / 2;
    for (int k0 = 0; k0 < rows;) {
        int k1 = std::min(rows, k0 + kBlockRows);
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

void CRefineSums::Prepare(int columns) {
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

void CRefineSums::Run8(const uint8_t* const* ref, const uint8_t* const* own, const COverlap& o, bool mask,
                       bool centre) {
    Prepare(std::max(o.cols, 0));
    if (o.rows <= 0 || o.cols <= 0) return;
    const int n = o.cols;
    CBlock8 s(m_pBlock, n);
    const uint32_t maskBit = mask ? 1 : 0;
    ForEachBlock(o.rows, centre, [&](int k0, int k1, double n0, double slope) {
        s.Clear(n);
        for (int k = k0; k < k1; k++) {
            const uint8_t* a = ref[o.refRow0 + k] + o.refCol0 * 4;
            const uint8_t* b = own[o.ownRow0 + k] + o.ownCol0 * 4;
            Row8(a, b, n, maskBit, centre, s);
        }
        Flush8(n, s, centre, n0, slope, k1 - k0, m_pTotals);
    });
}

void CRefineSums::Run16(const uint16_t* const* ref, const uint16_t* const* own, const COverlap& o,
                        bool centre) {
    Prepare(std::max(o.cols, 0));
    if (o.rows <= 0 || o.cols <= 0) return;
    const int n = o.cols;
    CBlock16 s(m_pBlock, n);
    ForEachBlock(o.rows, centre, [&](int k0, int k1, double n0, double slope) {
        s.Clear(n);
        for (int k = k0; k < k1; k++) {
            const uint16_t* a = ref[o.refRow0 + k] + o.refCol0 * 3;
            const uint16_t* b = own[o.ownRow0 + k] + o.ownCol0 * 3;
            Row16(a, b, n, centre, s);
        }
        Flush16(n, s, centre, n0, slope, k1 - k0, m_pTotals);
    });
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

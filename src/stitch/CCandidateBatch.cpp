#include "stitch/CCandidateBatch.h"

#include <algorithm>
#include <cstring>

#include "platform/CAllocator.h"
#include "stitch/CAlignKernels.h"

using AlignKernels::CRowPlanes;

namespace {

// Rows per block of running sums: sums of sums of 32-bit moments of samples
// up to 255 stay below 2^31 over 64 rows.
constexpr int kBlockRows = 64;

template <class Acc>
CRowPlanes<Acc> PlanesAt(void* base, int capacity, int row) {
    // Per row: sums of squares and keep flags, then three sample planes.
    using Sample = typename CRowPlanes<Acc>::Sample;
    auto* p = static_cast<char*>(base) + size_t(row) * capacity * (3 * sizeof(Sample) + 2 * sizeof(Acc));
    auto* s = reinterpret_cast<Sample*>(p + size_t(capacity) * 2 * sizeof(Acc));
    auto* q = reinterpret_cast<Acc*>(p);
    return {s, s + capacity, s + 2 * size_t(capacity), q, q + capacity};
}

template <class Acc>
CRowPlanes<Acc> Shifted(const CRowPlanes<Acc>& p, int by) {
    return {p.s0 + by, p.s1 + by, p.s2 + by, p.sq + by, p.keep + by};
}

}  // namespace

CCandidateBatch::~CCandidateBatch() { Release(); }

void CCandidateBatch::Release() {
    CAllocator::Free(m_pTotals);
    CAllocator::Free(m_pRunning);
    CAllocator::Free(m_pPlanes);
    CAllocator::Free(m_pSum0);
    CAllocator::Free(m_pBlockSum0);
    m_pTotals = nullptr;
    m_pRunning = m_pPlanes = nullptr;
    m_pSum0 = nullptr;
    m_pBlockSum0 = nullptr;
    m_nCapacity = 0;
}

void CCandidateBatch::Reserve(int a) {
    if (a <= m_nCapacity) return;
    Release();
    // Columns per stream, padded so that the many streams the row kernel
    // walks at once do not fall on the same cache sets (4 KiB aliasing).
    const int capacity = a <= AlignKernels::kFixedStride - 48 ? AlignKernels::kFixedStride : (a + 63) / 64 * 64 + 48;
    const size_t cells = size_t(kMaxCandidates) * kMoments * capacity;
    m_pTotals = static_cast<double*>(CAllocator::Allocate(cells * sizeof(double)));
    m_pRunning = CAllocator::Allocate(2 * cells * sizeof(int64_t));
    m_pPlanes = CAllocator::Allocate(2 * size_t(capacity) * (3 * sizeof(uint32_t) + 2 * sizeof(int64_t)));
    m_pSum0 = static_cast<int64_t*>(CAllocator::Allocate(2 * size_t(capacity) * sizeof(int64_t)));
    m_pBlockSum0 = static_cast<uint32_t*>(CAllocator::Allocate(2 * size_t(capacity) * sizeof(uint32_t)));
    m_nCapacity = capacity;
}

void CCandidateBatch::Gather(const uint16_t* A, const uint16_t* B, int a, int b, int i, const int* js,
                             int count, bool centre, bool small) {
    m_nCount = std::clamp(count, 0, int(kMaxCandidates));
    m_nWidth = a;
    m_nRows = b - std::abs(i);
    m_nDen = centre ? m_nRows : 1;
    std::copy(js, js + m_nCount, m_js);
    Reserve(a);
    // Only the columns each candidate uses are cleared (streams are padded far wider).
    for (int k = 0; k < m_nCount; k++)
        for (int q = 0; q < kMoments; q++) {
            double* total = m_pTotals + (size_t(k) * kMoments + q) * m_nCapacity;
            std::fill(total, total + std::max(0, a - std::abs(m_js[k])), 0.0);
        }
    if (m_nCount == 0 || m_nRows <= 0) {
        std::fill(m_pSum0, m_pSum0 + 2 * size_t(m_nCapacity), 0);
        return;
    }
    if (small)
        Pass<int32_t>(A, B, a, i, centre);
    else
        Pass<int64_t>(A, B, a, i, centre);
}

template <class Acc>
void CCandidateBatch::Pass(const uint16_t* A, const uint16_t* B, int a, int i, bool centre) {
    // The columns any candidate uses, in the reference and in the own copy.
    AlignKernels::CColumnSpan span;
    for (int k = 0; k < m_nCount; k++) span.AddOffset(m_js[k], a - std::abs(m_js[k]));
    const int refLo = span.refLo, refHi = span.refHi, ownLo = span.ownLo, ownHi = span.ownHi;
    m_nRefCol0 = refLo;
    m_nOwnCol0 = ownLo;
    std::fill(m_pSum0, m_pSum0 + (refHi - refLo), 0);
    std::fill(m_pSum0 + m_nCapacity, m_pSum0 + m_nCapacity + (ownHi - ownLo), 0);
    const CRowPlanes<Acc> ref = PlanesAt<Acc>(m_pPlanes, m_nCapacity, 0);
    const CRowPlanes<Acc> own = PlanesAt<Acc>(m_pPlanes, m_nCapacity, 1);
    Acc* running = static_cast<Acc*>(m_pRunning);
    const size_t plane = size_t(m_nCapacity);
    Acc* run[kMaxCandidates][kMoments];
    Acc* runSum[kMaxCandidates][kMoments];
    for (int k = 0; k < m_nCount; k++)
        for (int q = 0; q < kMoments; q++) {
            run[k][q] = running + (size_t(k) * kMoments + q) * 2 * plane;
            runSum[k][q] = run[k][q] + plane;
        }

    const uint16_t* refRows = A + size_t(std::max(i, 0)) * a * 3;
    const uint16_t* ownRows = B + size_t(std::max(-i, 0)) * a * 3;
    // Blocks never straddle the peak of the tent, so the row weight is linear in each.
    const int rise = centre ? (m_nRows + 1) / 2 : m_nRows;
    for (int y0 = 0; y0 < m_nRows;) {
        const int end = y0 < rise ? rise : m_nRows;
        const int n = std::min(kBlockRows, end - y0);
        for (int k = 0; k < m_nCount; k++)
            for (int q = 0; q < kMoments; q++) {
                const int D = a - std::abs(m_js[k]);
                std::fill(run[k][q], run[k][q] + D, Acc(0));
                std::fill(runSum[k][q], runSum[k][q] + D, Acc(0));
            }
        std::fill(m_pBlockSum0, m_pBlockSum0 + (refHi - refLo), 0u);
        std::fill(m_pBlockSum0 + plane, m_pBlockSum0 + plane + (ownHi - ownLo), 0u);
        for (int y = y0; y < y0 + n; y++) {
            AlignKernels::SplitRow(refRows + (size_t(y) * a + refLo) * 3, refHi - refLo, ref, m_pBlockSum0);
            AlignKernels::SplitRow(ownRows + (size_t(y) * a + ownLo) * 3, ownHi - ownLo, own,
                                   m_pBlockSum0 + plane);
            for (int k = 0; k < m_nCount; k++) {
                const int j = m_js[k];
                const int ra = std::max(j, 0) - refLo, ro = std::max(-j, 0) - ownLo;
                if constexpr (sizeof(Acc) == 4) {
                    if (m_nCapacity == AlignKernels::kFixedStride) {
                        AlignKernels::PairRowFixed(a - std::abs(j), ref.sq + ra, own.sq + ro, run[k][0]);
                        continue;
                    }
                }
                AlignKernels::PairRow(a - std::abs(j), Shifted(ref, ra), Shifted(own, ro), run[k], runSum[k]);
            }
        }
        Flush<Acc>(y0, n, centre);
        // First samples of up to 64 rows fit 32 bits.
        for (int x = 0; x < refHi - refLo; x++) m_pSum0[x] += m_pBlockSum0[x];
        for (int x = 0; x < ownHi - ownLo; x++) m_pSum0[plane + x] += m_pBlockSum0[plane + x];
        y0 += n;
    }
}

// Adds the block of n rows from y0 to the totals with the row weights: within
// the block the weight is w0 + s (y - y0), and sum (y - y0) T = n sum T - sum of running sums.
template <class Acc>
void CCandidateBatch::Flush(int y0, int n, bool centre) {
    const int F = m_nRows;
    const int64_t w0 = centre ? F - std::abs(2 * y0 - F + 1) : 1;
    const int64_t s = centre ? (y0 < (F + 1) / 2 ? 2 : -2) : 0;
    const Acc* running = static_cast<const Acc*>(m_pRunning);
    const size_t plane = size_t(m_nCapacity);
    for (int k = 0; k < m_nCount; k++) {
        const int D = m_nWidth - std::abs(m_js[k]);
        for (int q = 0; q < kMoments; q++) {
            const Acc* run = running + (size_t(k) * kMoments + q) * 2 * plane;
            const Acc* runSum = run + plane;
            double* total = m_pTotals + (size_t(k) * kMoments + q) * plane;
            for (int x = 0; x < D; x++) {
                const int64_t c = run[x];
                total[x] += double(w0 * c + s * (n * c - int64_t(runSum[x])));
            }
        }
    }
}

void CCandidateBatch::Measure(int k, const float* colW, double K, double L, double& P, double& R) const {
    const int D = m_nWidth - std::abs(m_js[k]);
    const size_t plane = size_t(m_nCapacity);
    const double* AB = m_pTotals + (size_t(k) * kMoments + kAB) * plane;
    const double* AA = AB + (kAA - kAB) * plane;
    const double* BB = AB + (kBB - kAB) * plane;
    const double* N = AB + (kCount - kAB) * plane;
    const double KK = K * K, KL = 2 * K * L, LL = L * L;
    double p = 0, r = 0;
    for (int x = 0; x < D; x++) {
        // A sum of squares: only rounding could make it negative.
        const double v = std::max(0.0, KK * AA[x] - KL * AB[x] + LL * BB[x]);
        p += colW[x] * v;
        r += colW[x] * N[x];
    }
    P = p / m_nDen;
    R = 3 * r / m_nDen;
}

void CCandidateBatch::Brightness(int k, const float* colW, double& SA, double& SB, double& S) const {
    const int j = m_js[k], D = m_nWidth - std::abs(j);
    const int64_t* ref = m_pSum0 + std::max(j, 0) - m_nRefCol0;
    const int64_t* own = m_pSum0 + m_nCapacity + std::max(-j, 0) - m_nOwnCol0;
    double sw = 0, sa = 0, sb = 0;
    for (int x = 0; x < D; x++) {
        sw += colW[x];
        sa += colW[x] * double(ref[x]);
        sb += colW[x] * double(own[x]);
    }
    SA = 1 + 3 * sa;
    SB = 1 + 3 * sb;
    S = 3 * sw * m_nRows;
}

bool CCandidateBatch::SmallSamples(const uint16_t* p, size_t count) {
    // Any sample above 255 sets a bit above the low byte.
    uint16_t bits = 0;
    for (size_t e = 0; e < count; e++) bits |= p[e];
    return bits <= 255;
}

#include "stitch/CCandidateBatch.h"

#include <algorithm>
#include <cstring>

#include "platform/CAllocator.h"
#include "platform/Simd.h"
#include "stitch/AlignKernels.h"

using AlignKernels::CRowPlanes;

namespace {

// Rows per block of running sums: sums of sums of 32-bit moments of samples
// up to 255 stay below 2^31 over 64 rows.
constexpr int kBlockRows = 64;
// Own rows split at a time (CCandidateBatch::kChunkRows, at most kBlockRows):
// a strip of them, with the reference rows they pair with, stays in the
// first-level cache.
constexpr int kChunkRows = CCandidateBatch::kChunkRows;
static_assert(kChunkRows <= kBlockRows);

CRowPlanes<int64_t> PlanesAt(void* base, int capacity, int row) {
    // Per row: sums of squares and keep flags, then three sample planes.
    using Sample = CRowPlanes<int64_t>::Sample;
    auto* p = static_cast<char*>(base) + size_t(row) * capacity * (3 * sizeof(Sample) + 2 * sizeof(int64_t));
    auto* s = reinterpret_cast<Sample*>(p + size_t(capacity) * 2 * sizeof(int64_t));
    auto* q = reinterpret_cast<int64_t*>(p);
    return {s, s + capacity, s + 2 * size_t(capacity), q, q + capacity};
}

CRowPlanes<int64_t> Shifted(const CRowPlanes<int64_t>& p, int by) {
    return {p.s0 + by, p.s1 + by, p.s2 + by, p.sq + by, p.keep + by};
}

// The rows of the tent over F rows: rising for the first (F + 1) / 2.
int Rise(int F, bool centre) { return centre ? (F + 1) / 2 : F; }

}  // namespace

CCandidateBatch::~CCandidateBatch() { Release(); }

void CCandidateBatch::Release() {
    CAllocator::Free(m_pTotals);
    CAllocator::Free(m_pSum0);
    CAllocator::Free(m_pScratch);
    CAllocator::Free(m_pRestCount);
    m_pRestCount = nullptr;
    m_nBlocks = 0;
    m_pTotals = nullptr;
    m_pSum0 = nullptr;
    m_pScratch = nullptr;
    m_nScratch = 0;
    m_nCapacity = 0;
}

void CCandidateBatch::ReserveTotals(int a) {
    if (a <= m_nCapacity - 48) return;
    CAllocator::Free(m_pTotals);
    CAllocator::Free(m_pSum0);
    CAllocator::Free(m_pRestCount);
    // Columns per stream, padded so that the many streams a row kernel walks
    // at once do not fall on the same cache sets (4 KiB aliasing), and wide
    // enough for the pair kernel's last strip of 8.
    const int capacity = (a + 63) / 64 * 64 + 48;
    m_pTotals = static_cast<double*>(CAllocator::Allocate(size_t(kMaxCandidates) * kMoments * capacity * sizeof(double)));
    m_pSum0 = static_cast<int64_t*>(CAllocator::Allocate(size_t(kMaxCandidates) * 2 * capacity * sizeof(int64_t)));
    m_nCapacity = capacity;
    m_nBlocks = capacity / 64 + 1;
    m_pRestCount = static_cast<int64_t*>(CAllocator::Allocate(size_t(kMaxCandidates) * m_nBlocks * sizeof(int64_t)));
}

void CCandidateBatch::ReserveScratch(size_t bytes) {
    if (bytes <= m_nScratch) return;
    CAllocator::Free(m_pScratch);
    m_pScratch = CAllocator::Allocate(bytes);
    m_nScratch = bytes;
}

void CCandidateBatch::Reserve(int a, int spread) {
    ReserveTotals(a);
    ReserveScratch(SmallScratchBytes(a, std::max(spread, 0), kMaxCandidates));
}

void CCandidateBatch::Gather(const uint16_t* A, const uint16_t* B, int a, int b, int i, const int* js, int count,
                             bool centre, bool small) {
    int is[kMaxCandidates];
    std::fill(is, is + kMaxCandidates, i);
    Gather(A, B, a, b, is, js, count, centre, small);
}

bool CCandidateBatch::s_bInOrderOnly = false;

void CCandidateBatch::Begin(int a, int b, const int* is, const int* js, int count, bool centre, bool small) {
    m_nCount = std::clamp(count, 0, Capacity(small));
    m_nWidth = a;
    m_bCentre = centre;
    std::copy(js, js + m_nCount, m_js);
    std::copy(is, is + m_nCount, m_is);
    ReserveTotals(a);
    ClearTotals();
    for (int k = 0; k < m_nCount; k++) {
        m_nRows[k] = b - std::abs(m_is[k]);
        m_nDen[k] = centre ? m_nRows[k] : 1;
        m_bWhole[k] = true;
        // The passes write the first-sample sums of every candidate that overlaps.
        if (m_nRows[k] <= 0)
            std::fill(m_pSum0 + size_t(k) * 2 * m_nCapacity, m_pSum0 + size_t(k + 1) * 2 * m_nCapacity, 0);
    }
}

void CCandidateBatch::Gather(const uint16_t* A, const uint16_t* B, int a, int b, const int* is, const int* js,
                             int count, bool centre, bool small) {
    Begin(a, b, is, js, count, centre, small);
    int ks[kMaxCandidates], nk = 0;
    for (int k = 0; k < m_nCount; k++)
        if (m_nRows[k] > 0) ks[nk++] = k;
    if (nk == 0 || (small && GatherSmall(A, B, a, b, ks, nk, kAllRows))) return;
    if (small) ClearTotals();   // a wide sample turned up part way
    // Runs of candidates of one row offset, a few at a time.
    for (int k0 = 0, k1; k0 < m_nCount; k0 = k1) {
        for (k1 = k0 + 1; k1 < m_nCount && k1 - k0 < kMaxWideCandidates && m_is[k1] == m_is[k0]; k1++) {}
        if (m_nRows[k0] > 0) PassWide(A, B, a, k0, k1, centre);
    }
}

bool CCandidateBatch::GatherSample(const uint16_t* A, const uint16_t* B, int a, int b, const int* is, const int* js,
                                   int count, bool centre, int take, int every) {
    Begin(a, b, is, js, count, centre, true);
    m_nEvery = std::max(every, 1);
    m_nTake = std::clamp(take, 1, m_nEvery);
    int ks[kMaxCandidates], nk = 0;
    for (int k = 0; k < m_nCount; k++) {
        const int F = m_nRows[k], yS = std::max(0, -m_is[k]);
        if (F <= 0) continue;
        ks[nk++] = k;
        for (int c = yS / kChunkRows; c <= (yS + F - 1) / kChunkRows; c++) m_bWhole[k] = m_bWhole[k] && InSample(c);
        std::fill(m_pRestCount + size_t(k) * m_nBlocks, m_pRestCount + size_t(k + 1) * m_nBlocks, 0);
    }
    return nk == 0 || GatherSmall(A, B, a, b, ks, nk, kSampleRows);
}

void CCandidateBatch::Complete(const uint16_t* A, const uint16_t* B, int a, int b, const int* ks, int n) {
    int left[kMaxCandidates], count = 0;
    for (int q = 0; q < n; q++)
        if (!m_bWhole[ks[q]] && std::find(left, left + count, ks[q]) == left + count) left[count++] = ks[q];
    if (count == 0) return;
    // The sample's pass met no sample above 255 in any row these read.
    GatherSmall(A, B, a, b, left, count, kRestRows);
    for (int q = 0; q < count; q++) m_bWhole[left[q]] = true;
}

double CCandidateBatch::RestPairs(int k, const float* colW) const {
    if (m_bWhole[k]) return 0;
    const int D = m_nWidth - std::abs(m_js[k]);
    const int64_t* count = m_pRestCount + size_t(k) * m_nBlocks;
    double r = 0;
    for (int q = 0; q < (D + 63) / 64; q++) {
        const float* w = colW + 64 * q;
        r += double(*std::max_element(w, w + std::min(64, D - 64 * q))) * double(count[q]);
    }
    return 3 * r / m_nDen[k];
}

void CCandidateBatch::ClearTotals() {
    for (int k = 0; k < m_nCount; k++) {
        // Only the columns each candidate uses are cleared (streams are padded far wider),
        // up to the pair kernel's last strip.
        const int cols = std::min(m_nCapacity, (std::max(0, m_nWidth - std::abs(m_js[k])) + 7) / 8 * 8);
        for (int q = 0; q < kMoments; q++) {
            double* total = m_pTotals + (size_t(k) * kMoments + q) * m_nCapacity;
            std::fill(total, total + cols, 0.0);
        }
    }
}

// Jobs, reference and own strips, split planes and three rows of sums (see GatherSmall).
size_t CCandidateBatch::SmallScratchBytes(int span, int spread, int count) {
    const int P = span + 16;
    const size_t strips = size_t(AlignKernels::StripCount(span)) * (kChunkRows + spread) * AlignKernels::kStripRow;
    return 2 * size_t(count) * sizeof(AlignKernels::CPairJob) + 64 +
           (2 * strips + size_t(AlignKernels::kSmallPlanes) * P) * sizeof(int32_t) + 3 * size_t(P) * sizeof(uint32_t);
}

// Own rows are split once each, chunk by chunk, with the reference rows any
// candidate pairs with them; every candidate's rows of a chunk then form one
// or two runs (either side of its tent's peak) for the pair kernel. The
// candidates are ks[0..nk), all overlapping; part: the chunks taken (the
// first-sample sums are of all rows unless the rows outside the sample).
bool CCandidateBatch::GatherSmall(const uint16_t* A, const uint16_t* B, int a, int b, const int* ks, int nk,
                                  EPart part) {
    const bool centre = m_bCentre;
    AlignKernels::CColumnSpan span;
    int iMin = m_is[ks[0]], iMax = m_is[ks[0]];
    for (int q = 0; q < nk; q++) {
        const int k = ks[q];
        span.AddOffset(m_js[k], a - std::abs(m_js[k]));
        iMin = std::min(iMin, m_is[k]);
        iMax = std::max(iMax, m_is[k]);
    }
    const int refLo = span.refLo, ownLo = span.ownLo;
    const int refCount = span.RefCount(), ownCount = span.OwnCount();
    // Own rows some candidate uses, and the reference rows they pair with.
    const int oLo = std::max(0, -iMax), oHi = b - std::max(0, iMin);
    const int rLo = std::max(0, iMin), rHi = b + std::min(0, iMax);
    const int spread = iMax - iMin;

    // Rows are split into planes (zero beyond the row, as the strips take
    // whole 16-column spans), then stored as strips: rows of a window of
    // R = H + spread rows, own rows in one, reference rows in the other.
    const int P = std::max(refCount, ownCount) + 16;
    const int H = kChunkRows, R = H + spread;
    const size_t stripStride = size_t(R) * AlignKernels::kStripRow;
    const size_t refInts = AlignKernels::StripCount(refCount) * stripStride;
    const size_t ownInts = AlignKernels::StripCount(ownCount) * stripStride;
    const size_t planeInts = size_t(AlignKernels::kSmallPlanes) * P;
    ReserveScratch(SmallScratchBytes(std::max(refCount, ownCount), spread, nk));
    auto* jobs = static_cast<AlignKernels::CPairJob*>(m_pScratch);
    // Strips on cache lines: a plane of a strip row is one line, so no load splits.
    auto* refStrips = reinterpret_cast<int32_t*>(
        (reinterpret_cast<uintptr_t>(jobs + 2 * nk) + 63) / 64 * 64);
    int32_t* ownStrips = refStrips + refInts;
    int32_t* planes = ownStrips + ownInts;
    auto* refSum = reinterpret_cast<uint32_t*>(planes + planeInts);
    uint32_t* ownSum = refSum + P;
    uint32_t* spare = ownSum + P;   // sums of reference rows split a second time
    std::memset(planes, 0, planeInts * sizeof(int32_t) + 2 * size_t(P) * sizeof(uint32_t));

    int refNext = rLo;   // reference rows below this are in refSum
    // Chunks of own rows counted from row 0, so that every pass cuts them alike.
    for (int Y0 = oLo, Y1; Y0 < oHi; Y0 = Y1) {
        Y1 = std::min((Y0 / H + 1) * H, oHi);
        const int base = Y0 + iMin;   // reference row of window row 0
        const int r0 = std::max(rLo, base), r1 = std::min(rHi, Y1 + iMax);
        const bool taken = part == kAllRows || InSample(Y0 / H) == (part == kSampleRows);
        if (!taken) {
            if (part == kRestRows) continue;
            // Only the first-sample sums of the rows, their check and the
            // keep bits of every row the candidates pair.
            // The keep bits of the chunk's rows and of the reference rows
            // they pair with go where the strips are (none are read here).
            const size_t ownWords = size_t(ownCount + 63) / 64 + 1, refWords = size_t(refCount + 63) / 64 + 1;
            auto* ownKeep = reinterpret_cast<uint64_t*>(ownStrips);
            auto* refKeep = reinterpret_cast<uint64_t*>(refStrips);
            uint32_t bits = AlignKernels::SumKeepRows(B + (size_t(Y0) * a + ownLo) * 3, size_t(a) * 3, Y1 - Y0,
                                                      ownCount, ownSum, 0, ownKeep, ownWords);
            if (r1 > r0)
                bits |= AlignKernels::SumKeepRows(A + (size_t(r0) * a + refLo) * 3, size_t(a) * 3, r1 - r0, refCount,
                                                  refSum, refNext - r0, refKeep, refWords);
            // CountPairs reads a word beyond each row's bits.
            for (int y = Y0; y < Y1; y++) ownKeep[(y - Y0 + 1) * ownWords - 1] = 0;
            for (int r = r0; r < r1; r++) refKeep[(r - r0 + 1) * refWords - 1] = 0;
            for (int q = 0; q < nk; q++) {
                const int k = ks[q];
                const int F = m_nRows[k], i = m_is[k], j = m_js[k], yS = std::max(0, -i);
                for (int y = std::max(yS, Y0); y < std::min(yS + F, Y1); y++) {
                    const int t = y - yS, w = centre ? F - std::abs(2 * t - F + 1) : 1;
                    AlignKernels::CountPairs(refKeep + (y + i - r0) * refWords, std::max(j, 0) - refLo,
                                             ownKeep + (y - Y0) * ownWords, std::max(-j, 0) - ownLo, a - std::abs(j),
                                             w, m_pRestCount + size_t(k) * m_nBlocks);
                }
            }
            if (bits > 255) return false;
            refNext = std::max(refNext, r1);
            continue;
        }
        uint32_t bits = AlignKernels::SplitRowsStrips(B + (size_t(Y0) * a + ownLo) * 3, size_t(a) * 3, Y1 - Y0,
                                                      ownCount, planes, P, ownStrips, stripStride, ownSum, 0, spare);
        if (r1 > r0)
            bits |= AlignKernels::SplitRowsStrips(A + (size_t(r0) * a + refLo) * 3, size_t(a) * 3, r1 - r0, refCount,
                                                  planes, P, refStrips + size_t(r0 - base) * AlignKernels::kStripRow,
                                                  stripStride, refSum, refNext - r0, spare);
        if (bits > 255) return false;   // the pairs' products need the wide sums
        refNext = std::max(refNext, r1);

        int nJobs = 0;
        for (int q = 0; q < nk; q++) {
            const int k = ks[q];
            const int F = m_nRows[k], i = m_is[k], j = m_js[k];
            const int yS = std::max(0, -i), peak = yS + Rise(F, centre);
            const int lo = std::max(yS, Y0), hi = std::min(yS + F, Y1);
            const int cuts[3] = {lo, std::clamp(peak, lo, hi), hi};
            for (int s = 0; s < 2; s++) {
                if (cuts[s] >= cuts[s + 1]) continue;
                const int t0 = cuts[s] - yS;
                AlignKernels::CPairJob& job = jobs[nJobs++];
                job.ref = refStrips + size_t(cuts[s] + i - base) * AlignKernels::kStripRow;
                job.own = ownStrips + size_t(cuts[s] - Y0) * AlignKernels::kStripRow;
                job.refCol = std::max(j, 0) - refLo;
                job.ownCol = std::max(-j, 0) - ownLo;
                job.rows = cuts[s + 1] - cuts[s];
                job.cols = a - std::abs(j);
                job.w0 = centre ? F - std::abs(2 * t0 - F + 1) : 1;
                job.slope = centre ? (t0 < Rise(F, centre) ? 2 : -2) : 0;
                job.totals = m_pTotals + size_t(k) * kMoments * m_nCapacity;
            }
        }
        AlignKernels::PairJobs(jobs, nJobs, stripStride, m_nCapacity);
    }
    if (part == kRestRows) return true;
    const int refRows[2] = {rLo, rHi}, ownRows[2] = {oLo, oHi};
    FirstSampleSums(A, B, a, b, refRows, ownRows, refSum, ownSum, refLo, ownLo);
    return true;
}

// Each candidate's first-sample sums over its own rows: the sums over all
// rows any candidate reads, less the rows it does not.
void CCandidateBatch::FirstSampleSums(const uint16_t* A, const uint16_t* B, int a, int b, const int refRows[2],
                                      const int ownRows[2], const uint32_t* refSum, const uint32_t* ownSum,
                                      int refCol0, int ownCol0) {
    for (int k = 0; k < m_nCount; k++) {
        const int i = m_is[k], j = m_js[k], D = a - std::abs(j);
        if (m_nRows[k] <= 0) continue;
        const struct {
            const uint16_t* copy;
            const uint32_t* sum;
            int col, lo, hi, used0, used1;
        } sides[2] = {
            {A, refSum + std::max(j, 0) - refCol0, std::max(j, 0), refRows[0], refRows[1], std::max(i, 0),
             b + std::min(i, 0)},
            {B, ownSum + std::max(-j, 0) - ownCol0, std::max(-j, 0), ownRows[0], ownRows[1], std::max(-i, 0),
             b - std::max(i, 0)},
        };
        for (int side = 0; side < 2; side++) {
            const auto& s = sides[side];
            int64_t* out = m_pSum0 + (size_t(k) * 2 + side) * m_nCapacity;
            for (int x = 0; x < D; x++) out[x] = s.sum[x];
            for (int r = s.lo; r < s.hi; r++) {
                if (r >= s.used0 && r < s.used1) continue;
                const uint16_t* row = s.copy + (size_t(r) * a + s.col) * 3;
                for (int x = 0; x < D; x++) out[x] -= row[3 * x];
            }
        }
    }
}

void CCandidateBatch::PassWide(const uint16_t* A, const uint16_t* B, int a, int k0, int k1, bool centre) {
    const int i = m_is[k0], count = k1 - k0;
    // The columns any candidate uses, in the reference and in the own copy.
    AlignKernels::CColumnSpan span;
    for (int k = k0; k < k1; k++) span.AddOffset(m_js[k], a - std::abs(m_js[k]));
    const int refLo = span.refLo, refHi = span.refHi, ownLo = span.ownLo, ownHi = span.ownHi;
    const size_t plane = size_t(m_nCapacity);
    const size_t runningBytes = size_t(kMaxWideCandidates) * kMoments * 2 * plane * sizeof(int64_t);
    const size_t planesBytes = 2 * plane * (3 * sizeof(uint16_t) + 2 * sizeof(int64_t));
    const size_t need = runningBytes + planesBytes + 2 * plane * (sizeof(int64_t) + sizeof(uint32_t));
    ReserveScratch(need);
    auto* running = static_cast<int64_t*>(m_pScratch);
    void* planes = static_cast<char*>(m_pScratch) + runningBytes;
    auto* sum0 = reinterpret_cast<int64_t*>(static_cast<char*>(planes) + planesBytes);
    auto* blockSum0 = reinterpret_cast<uint32_t*>(sum0 + 2 * plane);
    std::fill(sum0, sum0 + 2 * plane, 0);
    const CRowPlanes<int64_t> ref = PlanesAt(planes, m_nCapacity, 0);
    const CRowPlanes<int64_t> own = PlanesAt(planes, m_nCapacity, 1);
    int64_t* run[kMaxWideCandidates][kMoments];
    int64_t* runSum[kMaxWideCandidates][kMoments];
    for (int k = 0; k < count; k++)
        for (int q = 0; q < kMoments; q++) {
            run[k][q] = running + (size_t(k) * kMoments + q) * 2 * plane;
            runSum[k][q] = run[k][q] + plane;
        }

    const int F = m_nRows[k0];
    const uint16_t* refRows = A + size_t(std::max(i, 0)) * a * 3;
    const uint16_t* ownRows = B + size_t(std::max(-i, 0)) * a * 3;
    // Blocks never straddle the peak of the tent, so the row weight is linear in each.
    const int rise = Rise(F, centre);
    for (int y0 = 0; y0 < F;) {
        const int end = y0 < rise ? rise : F;
        const int n = std::min(kBlockRows, end - y0);
        for (int k = 0; k < count; k++)
            for (int q = 0; q < kMoments; q++) {
                const int D = a - std::abs(m_js[k0 + k]);
                std::fill(run[k][q], run[k][q] + D, 0);
                std::fill(runSum[k][q], runSum[k][q] + D, 0);
            }
        std::fill(blockSum0, blockSum0 + 2 * plane, 0u);
        for (int y = y0; y < y0 + n; y++) {
            AlignKernels::SplitRow(refRows + (size_t(y) * a + refLo) * 3, refHi - refLo, ref, blockSum0);
            AlignKernels::SplitRow(ownRows + (size_t(y) * a + ownLo) * 3, ownHi - ownLo, own, blockSum0 + plane);
            for (int k = 0; k < count; k++) {
                const int j = m_js[k0 + k];
                const int ra = std::max(j, 0) - refLo, ro = std::max(-j, 0) - ownLo;
                AlignKernels::PairRow(a - std::abs(j), Shifted(ref, ra), Shifted(own, ro), run[k], runSum[k]);
            }
        }
        FlushWide(y0, n, centre, k0, k1);
        // First samples of up to 64 rows fit 32 bits.
        for (int x = 0; x < refHi - refLo; x++) sum0[x] += blockSum0[x];
        for (int x = 0; x < ownHi - ownLo; x++) sum0[plane + x] += blockSum0[plane + x];
        y0 += n;
    }
    for (int k = k0; k < k1; k++) {
        const int j = m_js[k], D = a - std::abs(j);
        std::copy(sum0 + std::max(j, 0) - refLo, sum0 + std::max(j, 0) - refLo + D, m_pSum0 + size_t(k) * 2 * plane);
        std::copy(sum0 + plane + std::max(-j, 0) - ownLo, sum0 + plane + std::max(-j, 0) - ownLo + D,
                  m_pSum0 + (size_t(k) * 2 + 1) * plane);
    }
}

// Adds the block of n rows from y0 to the totals with the row weights: within
// the block the weight is w0 + s (y - y0), and sum (y - y0) T = n sum T - sum of running sums.
void CCandidateBatch::FlushWide(int y0, int n, bool centre, int k0, int k1) {
    const int F = m_nRows[k0];
    const int64_t w0 = centre ? F - std::abs(2 * y0 - F + 1) : 1;
    const int64_t s = centre ? (y0 < (F + 1) / 2 ? 2 : -2) : 0;
    const auto* running = static_cast<const int64_t*>(m_pScratch);
    const size_t plane = size_t(m_nCapacity);
    for (int k = k0; k < k1; k++) {
        const int D = m_nWidth - std::abs(m_js[k]);
        for (int q = 0; q < kMoments; q++) {
            const int64_t* run = running + (size_t(k - k0) * kMoments + q) * 2 * plane;
            const int64_t* runSum = run + plane;
            double* total = m_pTotals + (size_t(k) * kMoments + q) * plane;
            for (int x = 0; x < D; x++) {
                const int64_t c = run[x];
                total[x] += double(w0 * c + s * (n * c - runSum[x]));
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
    P = p / m_nDen[k];
    R = 3 * r / m_nDen[k];
}

void CCandidateBatch::Brightness(int k, const float* colW, double& SA, double& SB, double& S) const {
    const int D = m_nWidth - std::abs(m_js[k]);
    const int64_t* ref = m_pSum0 + size_t(k) * 2 * m_nCapacity;
    const int64_t* own = ref + m_nCapacity;
    double sw = 0, sa = 0, sb = 0;
    for (int x = 0; x < D; x++) {
        sw += colW[x];
        sa += colW[x] * double(ref[x]);
        sb += colW[x] * double(own[x]);
    }
    SA = 1 + 3 * sa;
    SB = 1 + 3 * sb;
    S = 3 * sw * std::max(m_nRows[k], 0);
}

VISTALOOM_CLONES bool CCandidateBatch::SmallSamples(const uint16_t* p, size_t count) {
    // Any sample above 255 sets a bit above the low byte.
    uint16_t bits = 0;
    for (size_t e = 0; e < count; e++) bits |= p[e];
    return bits <= 255;
}

#include "stitch/CAlignableFullFilterImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/AlignKernels.h"
#include "stitch/CCandidateBatch.h"
#include "stitch/CandidateSearches.h"
#include "stitch/CRefineBatch.h"
#include "stitch/CRefineSums.h"

IMPLEMENT_SERIAL(CAlignableFullFilterImage, CAlignableImage, 1, false)

using AlignKernels::COverlap;

CAlignableFullFilterImage::CAlignableFullFilterImage() {}

CAlignableFullFilterImage::CAlignableFullFilterImage(CImage* pSource) : CAlignableImage(pSource) {}

CAlignableFullFilterImage::~CAlignableFullFilterImage() {
    FreePyramid();
    FreeGrid();
}

// ---- records ---------------------------------------------------------------

void CAlignableFullFilterImage::Serialize(CArchive& ar) {
    CAlignableImage::Serialize(ar);
    if (ar.IsStoring()) {
        // The grid is rebuilt from the fine-tune rectangles, never stored.
        ar << int32_t(0) << int32_t(0) << int32_t(m_nGridSpacing);
        return;
    }
    if (FileVersion(ar) >= 2) {
        int32_t columns, rows, spacing;
        ar >> columns >> rows >> spacing;
        FreeGrid();
        if (columns != 0 && rows != 0) {
            // Sizes come from the file: check them against what it can hold
            // before allocating anything.
            uint64_t nodes = uint64_t(uint32_t(columns)) * uint64_t(uint32_t(rows));
            if (columns < 0 || rows < 0 || spacing <= 0 || nodes * 16 > ar.Remaining())
                throw CArchiveException("damaged fine-tune grid");
            AllocateGrid(columns, rows);
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < columns; c++) ar >> m_ppGrid[r][c].dx >> m_ppGrid[r][c].dy;
        }
        m_nGridSpacing = spacing;
    }
    m_bDirty = true;
}

void CAlignableFullFilterImage::SwapOut() {
    const CPanoramaDoc* pDoc = m_pDoc;
    if (!pDoc || !pDoc->m_bDiscardImages || m_bDirty) return;
    if (this == pDoc->m_pCurrentImage || this == pDoc->m_pRecentImported ||
        this == pDoc->m_pPreviousImported)
        return;
    if (m_pSource) {
        // Recomputing from the source costs a copy, cheaper than a swap file.
        FreeBuffers();
        m_pSource->SwapOut();
    } else {
        CImage::SwapOut();
    }
}

// ---- buffers ---------------------------------------------------------------

uint16_t** CAlignableFullFilterImage::NewPyramid() {
    auto** pp = static_cast<uint16_t**>(CAllocator::Allocate(sizeof(uint16_t*) * (kMaxLevels + 1)));
    std::fill(pp, pp + kMaxLevels + 1, nullptr);
    return pp;
}

void CAlignableFullFilterImage::FreeLevels(uint16_t** pp) {
    if (!pp) return;
    for (int i = 0; i <= kMaxLevels && pp[i]; i++) {
        CAllocator::Free(pp[i]);
        pp[i] = nullptr;
    }
}

void CAlignableFullFilterImage::FreePyramid() {
    if (!m_ppPyramid) return;
    FreeLevels(m_ppPyramid);
    CAllocator::Free(m_ppPyramid);
    m_ppPyramid = nullptr;
    m_nPyramidSize = 0;
}

void CAlignableFullFilterImage::AllocateGrid(int columns, int rows) {
    FreeGrid();
    m_ppGrid = static_cast<CGridNode**>(CAllocator::Allocate(sizeof(CGridNode*) * rows));
    for (int r = 0; r < rows; r++) {
        m_ppGrid[r] = static_cast<CGridNode*>(CAllocator::Allocate(sizeof(CGridNode) * columns));
        std::fill(m_ppGrid[r], m_ppGrid[r] + columns, CGridNode{});
    }
    m_nGridColumns = columns;
    m_nGridRows = rows;
}

void CAlignableFullFilterImage::FreeGrid() {
    if (m_ppGrid) {
        for (int r = 0; r < m_nGridRows; r++) CAllocator::Free(m_ppGrid[r]);
        CAllocator::Free(m_ppGrid);
    }
    m_ppGrid = nullptr;
    m_nGridColumns = m_nGridRows = 0;
}

bool CAlignableFullFilterImage::HasRows(CImage* p) const {
    if (!p || p->m_nWidth <= 0 || p->m_nHeight <= 0) return false;
    if (Is48Bit()) return p->GetRow16(0) && p->GetRow16(p->m_nHeight - 1);
    p->RenderDisplayAll();
    return p->GetDisplayRow(0) && p->GetDisplayRow(p->m_nHeight - 1);
}

bool CAlignableFullFilterImage::Cancelled() const {
    return CVistaloomApp::Get()->m_nAbortRequest != 0;
}

// ---- reduced copies --------------------------------------------------------

bool CAlignableFullFilterImage::BaseCopiesFit(int m) {
    if (IsAcceptableSize(m, m) && CAllocator::CanHold(size_t(m) * size_t(m) * 12)) return true;
    CHost::Get()->MessageBox("The images are too large to align.", "Alert", EMessageIcon::Error, EMessageButtons::OK);
    // The stitch stops as a cancelled one does: nothing half made is kept.
    CVistaloomApp::Get()->m_nAbortRequest = 2;
    return false;
}

int CAlignableFullFilterImage::BaseSize(int w, int h, int wr, int hr) {
    unsigned n = unsigned(std::max({w, h, wr, hr, 1}) - 1);
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return std::max(int((n + 1) / 2), 1);
}

namespace {

// One axis of the base-copy resampling: source index and 7-bit fraction per
// output position, or a repeated edge pixel (fraction -1).
struct CAxisStep {
    int index, frac;
};

std::vector<CAxisStep> AxisSteps(int n, int m) {
    std::vector<CAxisStep> steps(m);
    for (int k = 0; k < m; k++) {
        int64_t p = (int64_t(k) * n * 128 + int64_t(n) * 64) / m - 64;
        if (p < 0) steps[k] = {0, -1};
        else if ((p >> 7) >= n - 1) steps[k] = {n - 1, -1};
        else steps[k] = {int(p >> 7), int(p & 127)};
    }
    return steps;
}

// Bilinear steps as one formula: out = ((V1 - V0) fx + 128 V0 + round) >> 14
// over the vertical interpolations V = (r1 - r0) fy + 128 r0. An edge column
// (fx 0, both taps on the edge pixel) or an edge row (fy 0, both rows the
// edge row) rounds with 64 << 7 instead of 1 << 7, which gives exactly the
// one-dimensional steps and the plain copy of a corner pixel.
template <class T, int S>
void ResampleRows(CRowsOf<T> rows, const std::vector<CAxisStep>& xs, const std::vector<CAxisStep>& ys,
                  uint16_t* out) {
    const int W = rows.view.width;
    // 8-bit samples interpolate in 16 bits (at most 255 * 128).
    using V = std::conditional_t<S == 4, int16_t, int32_t>;
    const int m = int(xs.size());
    std::vector<int32_t> i0(m), i1(m), fx(m), round(m), weight(m);
    for (int k = 0; k < m; k++) {
        i0[k] = xs[k].index * S;
        i1[k] = xs[k].frac >= 0 ? i0[k] + S : i0[k];
        fx[k] = std::max(xs[k].frac, 0);
        round[k] = xs[k].frac >= 0 ? 128 : 64 << 7;
        weight[k] = (128 - fx[k]) | (fx[k] << 16);
    }
    // Room for the taps read beyond the last pixel.
    auto* v = static_cast<V*>(CAllocator::Allocate((size_t(W) * S + 8) * sizeof(V)));
    std::fill(v + size_t(W) * S, v + size_t(W) * S + 8, V(0));
    for (const CAxisStep& ys_k : ys) {
        const T* r0 = rows[ys_k.index];
        const T* r1 = ys_k.frac >= 0 ? rows[ys_k.index + 1] : r0;
        AlignKernels::VerticalStep(r0, r1, W * S, std::max(ys_k.frac, 0), v);
        const int32_t* r = ys_k.frac >= 0 ? round.data() : nullptr;
        if constexpr (S == 4)
            AlignKernels::HorizontalStep8(v, m, i0.data(), weight.data(), r, out);
        else
            AlignKernels::HorizontalStep(v, m, i0.data(), i1.data(), fx.data(), r, out);
        out += size_t(m) * 3;
    }
    CAllocator::Free(v);
}

}  // namespace

uint16_t* CAlignableFullFilterImage::MakeBaseCopy(int m) {
    StartTimer(CTimingRecord::kResample);
    const int W = m_nWidth, H = m_nHeight;
    auto* out = static_cast<uint16_t*>(CAllocator::Allocate(size_t(m) * m * 6));
    std::vector<CAxisStep> xs = AxisSteps(W, m), ys = AxisSteps(H, m);
    const bool b48 = Is48Bit();
    if (!b48) RenderDisplayAll();
    const CPixelRows rows = PreparedRows(b48);
    if (b48) ResampleRows<uint16_t, 3>({rows}, xs, ys, out);
    else ResampleRows<uint8_t, 4>({rows}, xs, ys, out);
    StopTimer(CTimingRecord::kResample);
    return out;
}

// ---- the search ------------------------------------------------------------

namespace {

thread_local CCandidateBatch* g_pSearchBatch = nullptr;   // the batch of the search under way on this thread

// Makes a search's own batch the one of its thread unless an outer level's
// is, and forgets it however the outermost call ends.
class CSearchBatchScope {
public:
    CSearchBatchScope(int size, int range) : m_bOutermost(!g_pSearchBatch) {
        if (!m_bOutermost) return;
        g_pSearchBatch = &m_batch;
        m_batch.Reserve(size, range);
    }
    ~CSearchBatchScope() {
        if (m_bOutermost) g_pSearchBatch = nullptr;
    }
    CSearchBatchScope(const CSearchBatchScope&) = delete;
    CSearchBatchScope& operator=(const CSearchBatchScope&) = delete;

private:
    CCandidateBatch m_batch;
    const bool m_bOutermost;
};

}  // namespace

void CAlignableFullFilterImage::SearchOffset(uint16_t** A, uint16_t** B, int a, int b, int& dx,
                                             int& dy, bool d, bool e, int f, int g, int h, int l,
                                             bool m) {
    const int range = Settings().m_nSearchRange;
    // The levels share the outermost call's batch, sized for its (largest)
    // copies before the smaller levels run, so its buffers are made once.
    const CSearchBatchScope scope(a, 2 * range);
    int gx, gy;
    // The halving filter needs four pixels each way.
    if (f < a && f < b && a >= 4 && b >= 4) {
        const int a2 = a / 2, b2 = b / 2;
        for (uint16_t** P : {A, B}) {
            if (e && P[1]) continue;
            // Halving writes only the output rows (its first pass runs just
            // ahead of the second), so the half size is all it needs.
            if (!P[1]) P[1] = static_cast<uint16_t*>(CAllocator::Allocate(size_t(a2) * b2 * 6));
            Decimate(P[0], true, a, b, P[1]);
        }
        SearchOffset(A + 1, B + 1, a2, b2, dx, dy, d, e, f, g, h, l, m);
        dx *= 2;
        dy *= 2;
        gx = gy = range;
    } else {
        dx = a - int(int64_t(a) * l / 100);
        dy = 0;
        gx = std::min(g, f - 1);
        gy = m ? range : gx;
    }

    StartTimer(CTimingRecord::kAlign);
    const int minD = int(int64_t(a) * h / 100), maxD = int(int64_t(a) * l / 100);
    auto columnsAllowed = [&](int j) {
        const int D = a - std::abs(j);
        return D > 0 && !(m && j < 1) && D >= minD && D <= maxD;
    };
    auto measured = [&](int j, int i) { return b - std::abs(i) > 0 && columnsAllowed(j); };
    // Candidates in the order they are taken; a batch gathers the next few in
    // one pass over the rows, across row offsets (with 32-bit sums, unless
    // the pass meets a sample above 255), then they are taken one at a time
    // (cancel and ties as one at a time).
    std::vector<std::pair<int, int>> order;
    for (int i = dy - gy; i <= dy + gy; i++)
        for (int j = dx - gx; j <= dx + gx; j++)
            if (measured(j, i)) order.emplace_back(j, i);
    CCandidateBatch& batch = *g_pSearchBatch;
    int bx = dx, by = dy;
    const bool bounded = !CCandidateBatch::s_bInOrderOnly && CBoundedSearch::Takes(order.size()) &&
                         CBoundedSearch(batch, *this, A[0], B[0], a, b, d, order).Run(bx, by);
    if (!bounded) CInOrderSearch(batch, *this, A[0], B[0], a, b, d, order).Run(dx - gx, dx + gx, dy - gy, dy + gy, bx, by);
    dx = bx;
    dy = by;
    StopTimer(CTimingRecord::kAlign);
}

void CAlignableFullFilterImage::StepRows(int rows) {
    if (!m_bProgress) return;
    int before = m_nProgressDone / 100;
    m_nProgressDone += rows;
    if (m_nProgressDone / 100 != before && m_nProgressTotal > 0)
        CVistaloomApp::Get()->StepProgress(std::min(1.0f, float(m_nProgressDone) / m_nProgressTotal));
}

// ---- alignment -------------------------------------------------------------

void CAlignableFullFilterImage::Align() {
    if (!m_pReference) {
        m_nOffsetX = m_nOffsetY = 0;
        return;
    }
    auto* pRef = dynamic_cast<CAlignableFullFilterImage*>(m_pReference);
    if (!pRef) return;
    Update(0);
    pRef->Update(0);
    // Nothing to compare: the offset and gains stay as they are.
    if (!HasRows(this) || !HasRows(pRef)) return;
    // The square base copies of both images (of the longer side, whatever
    // the shorter): refused with a message when memory cannot hold them.
    const int base = BaseSize(m_nWidth, m_nHeight, pRef->m_nWidth, pRef->m_nHeight);
    if (!BaseCopiesFit(base)) return;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    std::string title = BatchTitle("Aligning", "Aligning images %d and %d of %d", true);
    pApp->BeginProgress(0, title.c_str(), 0, "");
    m_bProgress = true;
    FreeGrid();

    // A cancelled alignment leaves everything as it was.
    const int oldX = m_nOffsetX, oldY = m_nOffsetY;
    const float oldRatio = m_fGainRatio, oldRefGain = m_fReferenceGain, oldGain = m_fGain;

    const CPanoramaDoc& s = Settings();
    const int m = base;
    // Copies of the reference made while it was aligned itself are reused.
    for (CAlignableFullFilterImage* p : {pRef, this}) {
        if (p->m_ppPyramid && p->m_nPyramidSize != m) p->FreePyramid();
        if (!p->m_ppPyramid) {
            p->m_ppPyramid = NewPyramid();
            p->m_ppPyramid[0] = p->MakeBaseCopy(m);
            p->m_nPyramidSize = m;
        }
    }
    const int G = s.m_nSearchRange;
    m_nProgressDone = 0;
    m_nProgressTotal = std::max(1, (2 * std::min(s.m_nLowResSize, m) + 1) * (2 * G + 1) * s.m_nLowResSize +
                                       (2 * G + 1) * (2 * G + 1) * (m + m_nHeight));

    int dx = 0, dy = 0;
    SearchOffset(pRef->m_ppPyramid, m_ppPyramid, m, m, dx, dy, true, true, s.m_nLowResSize,
                 s.m_nLowResSize, s.m_nMinOverlap, s.m_nMaxOverlap, true);
    bool cancelled = Cancelled();
    if (!cancelled) {
        dx = int(double(pRef->m_nWidth) * dx / m + 0.5);
        dy = int(double(pRef->m_nHeight) * dy / m + 0.5);
        if (!Is48Bit()) {
            pRef->RenderDisplayAll();
            RenderDisplayAll();
        }
        StartTimer(CTimingRecord::kFinalAlign);
        int bx = dx, by = dy;
        float bestRatio = 1, bestRefGain = 1, bestGain = 1;
        cancelled = !Refine(dx, dy, G, bx, by, bestRatio, bestRefGain, bestGain);
        StopTimer(CTimingRecord::kFinalAlign);
        if (!cancelled) {
            m_nOffsetX = bx;
            m_nOffsetY = by;
            m_fGainRatio = bestRatio;
            m_fReferenceGain = bestRefGain;
            m_fGain = bestGain;
        }
    }
    if (cancelled) {
        m_nOffsetX = oldX;
        m_nOffsetY = oldY;
        m_fGainRatio = oldRatio;
        m_fReferenceGain = oldRefGain;
        m_fGain = oldGain;
    }
    pApp->EndProgress();
    m_bProgress = false;
}

namespace {

// The blocks of rows (index mod 8) the refinement's bounds sum, stage by
// stage: a quarter, three eighths, half, all.
constexpr unsigned kFirstSample = 0x11;
constexpr unsigned kLaterSamples[] = {0x15, 0x55, CRefineSums::kAllBlocks};

// A candidate of the refinement with a lower bound of its squared measure
// (CRefineSums::LowerBound). A candidate whose bound exceeds the best measure
// found by more than the rounding of the bound can neither win nor tie, and
// its ratio is never needed.
struct CBound {
    int j = 0, i = 0;
    bool valid = false;
    double bound = 0, margin = 0;   // of the squared measure
};

CBound Bound(int j, int i, const CRefineSums& sums, const float* colW, bool autoExposure, bool sampled,
             bool centre, int rows) {
    CBound b{j, i};
    b.valid = sums.LowerBound(colW, autoExposure, sampled, centre, rows, b.bound, b.margin);
    return b;
}

}  // namespace

bool CAlignableFullFilterImage::Refine(int dx, int dy, int G, int& bx, int& by, float& bestRatio,
                                       float& bestRefGain, float& bestGain) {
    CVistaloomApp* pApp = CVistaloomApp::Get();
    auto* pRef = m_pReference;
    CRefineBatch batch(this, pRef, Is48Bit(), m_bMaskNoData, m_bCenterWeighted);
    double best = 1.0e10;
    int bestIndex = INT_MAX;
    // One candidate measured in full; ties keep the earlier one in order.
    auto measure = [&](int j, int i, int index, const CRefineSums& sums) {
        double m;
        if (MeasureFull(j, i, sums, m) && (m < best || (m == best && index < bestIndex))) {
            best = m;
            bestIndex = index;
            bx = j;
            by = i;
            bestRatio = m_fGainRatio;
            bestRefGain = m_fReferenceGain;
            bestGain = m_fGain;
        }
    };
    auto valid = [&](int j, int i) { return m_nHeight - std::abs(i) > 0 && m_nWidth - std::abs(j) > 0; };
    auto poll = [&] {
        pApp->PollAbort();
        return !Cancelled();
    };

    // A fine-tune grid or row weights on 24-bit pixels: every candidate in
    // full, in order.
    // Otherwise first the bounds of all, from their moments.
    bool bounded = Is48Bit() || !m_bCenterWeighted;
    bool first = true;
    std::vector<CBound> bounds;
    std::vector<int> pending;
    for (int i = dy - G; i <= dy + G; i++)
        for (int j = dx - G; j <= dx + G; j++) {
            const int index = int(bounds.size());
            bounds.push_back(CBound{j, i});
            if (!valid(j, i)) continue;
            if (first) {
                // As measuring the first candidate would.
                if (!m_ppGrid) BuildGrid();
                bounded = bounded && !m_ppGrid;
                first = false;
            }
            if (bounded) {
                pending.push_back(index);
                continue;
            }
            if (!poll()) return false;
            measure(j, i, index, batch.Sums(j, i, dx + G));
        }
    if (!bounded) return true;
    // Bounds of the candidates `list` from the moments of the blocks of rows
    // in `blocks` (all blocks summed so far), in passes of up to kPass, each
    // row read once for all of a pass. Up to kPass candidates keep their sums
    // from stage to stage and only add the blocks not yet summed; more (a
    // huge search range) start afresh at each stage.
    constexpr int kPass = 64;
    const bool keep = int(pending.size()) <= kPass;
    std::unique_ptr<CRefineSums[]> sums(new CRefineSums[std::min(int(pending.size()), kPass)]);
    std::vector<int> slot(bounds.size(), -1);   // a kept candidate's sums
    for (size_t k = 0; keep && k < pending.size(); k++) slot[pending[k]] = int(k);
    unsigned summed = 0;   // the blocks the kept sums hold
    bool exact = false;    // the bounds are of all rows already
    auto boundAll = [&](const std::vector<int>& list, unsigned blocks) {
        const unsigned todo = keep ? blocks & ~summed : blocks;
        const int n = int(list.size());
        for (int p0 = 0; p0 < n; p0 += kPass) {
            if (!poll()) return false;
            const int count = std::min(kPass, n - p0);
            int js[kPass], is[kPass];
            CRefineSums* ps[kPass];
            for (int k = 0; k < count; k++) {
                js[k] = bounds[list[p0 + k]].j;
                is[k] = bounds[list[p0 + k]].i;
                ps[k] = keep ? &sums[slot[list[p0 + k]]] : &sums[k];
            }
            const bool sampled = batch.Moments(js, is, count, ps, todo, keep && summed != 0) &&
                                 blocks != CRefineSums::kAllBlocks;
            exact = !sampled;
            for (int k = 0; k < count; k++) {
                const COverlap o =
                    AlignKernels::Overlap(m_nWidth, m_nHeight, pRef->m_nWidth, pRef->m_nHeight, js[k], is[k]);
                bounds[list[p0 + k]] = Bound(js[k], is[k], *ps[k], MakeTentWeights(o.cols, 0, float(o.cols)),
                                             m_bAutoExposure, sampled, m_bCenterWeighted, o.rows);
            }
        }
        summed = blocks;
        return true;
    };
    auto ruledOut = [&](const CBound& b) { return b.bound > best * best + b.margin; };

    // First a quarter of the rows bounds every candidate; the likeliest
    // winner is measured, and its measure rules out most others.
    if (!boundAll(pending, kFirstSample)) return false;
    int likeliest = -1;
    for (int c : pending)
        if (bounds[c].valid && (likeliest < 0 || bounds[c].bound < bounds[likeliest].bound)) likeliest = c;
    if (likeliest < 0) return true;
    if (!poll()) return false;
    measure(bounds[likeliest].j, bounds[likeliest].i, likeliest,
            batch.Sums(bounds[likeliest].j, bounds[likeliest].i, bounds[likeliest].j));
    // Those left get the bound of more of their rows, step by step (a bound
    // of a fraction f of the rows rules out what measures over 1 / f times
    // the best), and those still left that of all.
    for (unsigned blocks : kLaterSamples) {
        std::vector<int> left;
        for (int c : pending)
            if (c != likeliest && bounds[c].valid && !ruledOut(bounds[c])) left.push_back(c);
        if (exact || left.empty()) break;
        if (!boundAll(left, blocks)) return false;
    }
    for (int c : pending) {
        const CBound& b = bounds[c];
        if (c == likeliest || !b.valid) continue;
        if (!poll()) return false;
        if (ruledOut(b)) {
            StepRows(m_nHeight - std::abs(b.i));
            continue;
        }
        measure(b.j, b.i, c, batch.Sums(b.j, b.i, b.j));
    }
    return true;
}

bool CAlignableFullFilterImage::MeasureFull(int j, int i, const CRefineSums& sums, double& measure) {
    auto* pRef = m_pReference;
    COverlap o = AlignKernels::Overlap(m_nWidth, m_nHeight, pRef->m_nWidth, pRef->m_nHeight, j, i);
    const bool any = o.rows > 0 && o.cols > 0;
    m_fGainRatio = -1;
    // With fine-tune rectangles on the reference the ratio is the grid's, as
    // ComputeGain would measure it.
    if (!m_ppGrid) BuildGrid();
    if (m_ppGrid) {
        ComputeGain(j, i);
    } else {
        // The same ratio as ComputeGain, from the sums of this pass.
        const float ratio = any ? sums.GainRatio(MakeTentWeights(o.cols, 0, float(o.cols))) : 1.0f;
        m_fReferenceGain = 1;
        m_fGainRatio = m_fGain = ratio;
    }
    if (!any) return false;
    const double K = m_bAutoExposure ? m_fReferenceGain : 1.0;
    const double L = m_bAutoExposure ? m_fGain : 1.0;
    StepRows(o.rows);
    double P, R;
    if (!sums.Measure(MakeTentWeights(o.cols, 0, float(o.cols)), K, L, P, R)) return false;
    measure = std::sqrt(P / R);
    return true;
}

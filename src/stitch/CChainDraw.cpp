#include "stitch/CChainDraw.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/CByteBudget.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CElementBytes.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CRowBand.h"
#include "stitch/CSeam.h"

namespace {
// What a task leaves for the waiting thread.
struct CSlot {
    double seconds[CTimingRecord::kCount] = {};
    std::vector<CImage*> released;
};

// Elements in flight at most beyond one per thread.
constexpr int kExtraInFlight = 2;

bool Cancelled() { return CVistaloomApp::Get()->m_nAbortRequest == 2; }

// Canvas columns a task may read or write, at least: tasks of different
// elements whose columns do not meet touch no pixel in common and need no
// order between them.
struct CColumns {
    long long x0, x1;
    bool Meets(const CColumns& c) const { return x0 < c.x1 && c.x0 < x1; }
};

// The seam band of E's pair, as blending it clips it (BandOf, shifted by the
// element's part left of its reference); without a seam all of E's overlap.
CColumns BlendColumns(CAlignableImage* E, int a, const CSeam* left) {
    const long long ex = std::max(0, -E->m_nOffsetX);
    if (!left) return {(long long)a, a + ex + std::max(E->m_nWidth, E->GetOverlapWidth())};
    return {left->m_x + ex, (long long)left->m_x + left->m_cx + ex};
}

// E's own columns between its seam bands, as drawing it clips them.
CColumns DrawColumns(CAlignableImage* E, int a, const CSeam* left, const CSeam* right) {
    const int e = left ? std::max(0, std::min(left->m_x + left->m_cx - a, E->GetOverlapWidth())) : 0;
    const long long f = right ? std::min(right->m_x - a, E->m_nWidth) : E->m_nWidth;
    return {(long long)a + e, a + f};
}
}  // namespace

bool CChainDraw::Draw(CPanoramaImage& pano) { return Run(pano, true); }

bool CChainDraw::Blend(CPanoramaImage& pano) {
    if (CThreadCount::Get() < 2) return false;
    // A panorama swapped out is read back here, not by the first blend.
    if (pano.m_bDirty && !pano.m_strPixelFile.empty()) pano.Update(0);
    return Run(pano, false);
}

bool CChainDraw::Run(CPanoramaImage& pano, bool bDraw) {
    if (CThreadCount::Get() < 2) return false;
    const std::vector<CAlignableImage*>& chain = pano.m_listImages;
    const int n = int(chain.size());
    const bool b48 = pano.m_pDoc && pano.m_pDoc->m_bUse45BitPixels;
    CThreadPool& pool = CThreadPool::Shared();
    // Elements load in order while their bytes fit: a blend needs two at
    // once, which always may. The canvas is there already, so what one
    // thread holds beside it counts against the budget too.
    std::vector<size_t> resident(n), working(n);
    for (int k = 0; k < n; k++) {
        resident[k] = CElementBytes::Resident(chain[k], b48, 0);
        working[k] = CElementBytes::Working(chain[k]);
    }
    CByteBudget budget(CElementBytes::kBeyondOneThread - CElementBytes::kBesideElements, 2,
                       pool.Workers() + kExtraInFlight);

    std::vector<std::unique_ptr<CSlot>> slots;
    CTaskGraph graph;
    // A task's worker part hands over its time and the sources it let go.
    auto add = [&](auto work, const std::vector<int>& after, CTaskGraph::Done then = {},
                   CTaskGraph::Admit admit = {}) {
        CSlot& s = *slots.emplace_back(std::make_unique<CSlot>());
        auto onWorker = [&s, work] {
            work();
            CTimingRecord::TakeThreadSeconds(s.seconds);
            s.released = CImage::TakeDeferredSwapOuts();
        };
        auto onMain = [&s, then] {
            const CVistaloomApp::CHold hold(CVistaloomApp::Get());
            g_timing.AddSeconds(s.seconds);
            for (CImage* p : s.released) p->SwapOut();
            if (then) then();
        };
        return admit ? graph.AddAdmitted(std::move(admit), onWorker, onMain, after)
                     : graph.Add(onWorker, onMain, after);
    };
    std::vector<int> loaded(n), blended(n, -1);
    std::vector<std::vector<int>> drawn(n);
    // When drawing: the canvas tasks so far with their columns and elements.
    struct CCanvasTask {
        int id, k;
        CColumns columns;
    };
    std::vector<CCanvasTask> canvas;
    auto meeting = [&canvas](int k, const CColumns& columns, std::vector<int>& after) {
        for (const CCanvasTask& c : canvas)
            if (c.k < k && c.columns.Meets(columns)) after.push_back(c.id);
    };
    for (int k = 0; k < n; k++) {
        CAlignableImage* E = chain[k];
        CAlignableImage* P = k > 0 ? chain[k - 1] : nullptr;
        CAlignableImage* N = k + 1 < n ? chain[k + 1] : nullptr;
        const CPoint o = pano.GetImageOrigin(E);
        CSeam* left = P ? pano.FindSeam(P, E) : nullptr;
        CSeam* right = N ? pano.FindSeam(E, N) : nullptr;

        // Its pixels (read back from its swap file, or computed again once
        // when that file is gone), as far ahead of the drawing as the budget allows.
        loaded[k] = add(
            [E, b48] {
                for (int tries = 0; tries < 2 && E->m_bDirty && !Cancelled(); tries++) E->Update(0);
                if (!b48 && !E->m_bDirty) E->RenderDisplayAll();
            },
            {}, [&budget, bytes = working[k]] { budget.Free(bytes); },
            [&budget, bytes = resident[k] + working[k]](bool bAlone) { return budget.Admit(bytes, bAlone); });
        std::vector<int> ready{loaded[k]};
        if (P) {
            // Drawing, the band waits only for the earlier tasks whose
            // columns it meets; the elements' pixels it reads stay until
            // every task that reads them is done.
            std::vector<int> after;
            if (bDraw) meeting(k, BlendColumns(E, o.x, left), after);
            else after = drawn[k - 1];
            if (!bDraw && blended[k - 1] >= 0) after.push_back(blended[k - 1]);
            after.push_back(loaded[k]);
            after.push_back(loaded[k - 1]);
            blended[k] = add(
                [E, P, &pano, o, left] {
                    if (!E->m_bDirty && !P->m_bDirty) E->BlendInto(&pano, o.x, o.y, left);
                },
                after);
            if (bDraw) canvas.push_back({blended[k], k, BlendColumns(E, o.x, left)});
            std::vector<int> readers = drawn[k - 1];
            readers.push_back(blended[k]);
            add([] {}, readers, [P, &budget, bytes = resident[k - 1]] {
                P->SwapOut();
                budget.Leave(bytes);
            });
            ready = {blended[k]};
        }
        if (!bDraw) continue;
        const CColumns columns = DrawColumns(E, o.x, left, right);
        meeting(k, columns, ready);
        const int y0 = std::max(o.y, 0);
        const int y1 = int(std::min<long long>((long long)o.y + E->GetOutputHeight(), pano.m_nHeight));
        const int bands = std::clamp((y1 - y0) / kMinRows, 1, 2 * pool.Workers());
        for (int b = 0; b < bands; b++) {
            const int first = y0 + int((long long)(y1 - y0) * b / bands);
            const int end = y0 + int((long long)(y1 - y0) * (b + 1) / bands);
            drawn[k].push_back(add(
                [E, &pano, o, left, right, first, end] {
                    if (E->m_bDirty) return;
                    const CRowBand band(first, end);
                    E->DrawInto(&pano, o.x, o.y, left, right);
                },
                ready));
        }
        for (int id : drawn[k]) canvas.push_back({id, k, columns});
    }
    CVistaloomApp* pApp = CVistaloomApp::Get();
    graph.Run(pool, [pApp] {
        pApp->PollAbort();
        return pApp->m_nAbortRequest != 2;
    });
    return true;
}

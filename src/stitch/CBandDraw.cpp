/*
 * Splits the drawing of one element into bands of canvas rows that run as tasks, after readying
 * the pixels on the calling thread. Each task keeps its timings and postponed swap-outs in a slot
 * of its own, and a second function per band hands them on. Small jobs, single-threaded runs and
 * elements whose pixels are still dirty are drawn by one plain DrawInto call.
 */
#include "stitch/CBandDraw.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CRowBand.h"

namespace {
struct CBandSlot {
    double seconds[CTimingRecord::kCount] = {};
    std::vector<CImage*> released;
};
}  // namespace

void CBandDraw::DrawInto(CAlignableImage* e, CPanoramaImage* pPanorama, int x, int y, CSeam* pLeft, CSeam* pRight) {
    const int threads = CThreadCount::Get();
    const int y0 = std::max(y, 0), y1 = std::min<long long>((long long)y + e->GetOutputHeight(), pPanorama->m_nHeight);
    // Fewer than 64 visible rows cannot fill two bands; an element wholly off the canvas also
    // lands here.
    if (threads < 2 || y1 - y0 < 2 * kMinRows) {
        e->DrawInto(pPanorama, x, y, pLeft, pRight);
        return;
    }
    // What DrawInto would compute first, here, so that its tasks only read.
    e->Update(0);
    if (!pPanorama->m_pDoc || !pPanorama->m_pDoc->m_bUse45BitPixels) e->RenderDisplayAll();
    // Pixels that could not be had (a cancelled read): the tasks would each
    // try again; in order, the drawing stops as it always did.
    if (e->m_bDirty) {
        e->DrawInto(pPanorama, x, y, pLeft, pRight);
        return;
    }

    CThreadPool& pool = CThreadPool::Shared();
    const int bands = std::min(2 * pool.Workers(), (y1 - y0) / kMinRows);
    // Each slot is allocated separately, so the references held by the tasks stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<CBandSlot>> slots;
    CTaskGraph graph;
    for (int b = 0; b < bands; b++) {
        // Neighbouring bands share their boundary, leaving no gap or overlap: 100 rows in 3 bands
        // give 0-33, 33-66 and 66-100, ends excluded. The 64-bit product cannot overflow.
        const int first = y0 + int((long long)(y1 - y0) * b / bands);
        const int end = y0 + int((long long)(y1 - y0) * (b + 1) / bands);
        CBandSlot& s = *slots.emplace_back(std::make_unique<CBandSlot>());
        graph.Add(
            [=, &s] {
                {
                    // The arguments of DrawInto are the same for every task; only this object,
                    // alive during the call, tells the bands apart.
                    const CRowBand band(first, end);
                    e->DrawInto(pPanorama, x, y, pLeft, pRight);
                }
                CTimingRecord::TakeThreadSeconds(s.seconds);
                s.released = CImage::TakeDeferredSwapOuts();
            },
            [&s] {
                g_timing.AddSeconds(s.seconds);
                for (CImage* p : s.released) p->SwapOut();
            });
    }
    CVistaloomApp* pApp = CVistaloomApp::Get();
    // The callback polls for an abort and returns false once the request is 2.
    graph.Run(pool, [pApp] {
        pApp->PollAbort();
        return pApp->m_nAbortRequest != 2;
    });
}

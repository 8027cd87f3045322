#include "image/CReadAhead.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "image/CImage.h"
#include "image/CImageReader.h"
#include "image/CPixelFileSearch.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

namespace {
// The image and every image its samples may reach: through those whose
// samples come from their sources, or that must be computed first. One
// whose pixels are there and whose samples read them ends the walk.
std::vector<CImage*> Reached(CImage& image) {
    std::vector<CImage*> all{&image};
    for (size_t i = 0; i < all.size(); i++) {
        if (!all[i]->SamplesSources() && !all[i]->m_bDirty) continue;
        std::vector<const CImage*> sources;
        all[i]->GetSourceImages(sources);
        for (const CImage* s : sources)
            if (s && std::find(all.begin(), all.end(), s) == all.end()) all.push_back(const_cast<CImage*>(s));
    }
    return all;
}

// What a task leaves for the waiting thread.
struct CSlot {
    double seconds[CTimingRecord::kCount] = {};
    std::vector<CImage*> released;
};
}  // namespace

void CReadAhead::ReadPhotographs(CImage& image) {
    if (CThreadCount::Get() < 2 || CThreadPool::OnWorker()) return;
    std::vector<CImage*> photos;
    for (CImage* p : Reached(image)) {
        if (p->m_bHasRecipe || !p->m_bDirty || p->m_strPixelFile.empty()) continue;
        // Found (or given up) here: the worker's read then asks nothing.
        if (CImageReader* r = OpenPixelFile(p)) CloseImageReader(r);
        if (!p->m_strPixelFile.empty()) photos.push_back(p);
    }
    if (photos.size() < 2) return;
    std::vector<std::unique_ptr<CSlot>> slots;
    CTaskGraph graph;
    for (CImage* p : photos) {
        CSlot& s = *slots.emplace_back(std::make_unique<CSlot>());
        graph.Add(
            [p, &s] {
                p->Update(1);
                CTimingRecord::TakeThreadSeconds(s.seconds);
                s.released = CImage::TakeDeferredSwapOuts();
            },
            [&s] {
                const CVistaloomApp::CHold hold(CVistaloomApp::Get());
                g_timing.AddSeconds(s.seconds);
                for (CImage* q : s.released) q->SwapOut();
            });
    }
    CVistaloomApp* pApp = CVistaloomApp::Get();
    graph.Run(CThreadPool::Shared(), [pApp] {
        pApp->PollAbort();
        return true;
    });
}

#include "stitch/CParallelStitch.h"

#include <algorithm>
#include <memory>

#include "image/CImageReader.h"
#include "image/CPixelFileSearch.h"
#include "imageops/CColorCorrection.h"
#include "platform/CByteBudget.h"
#include "platform/CHost.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CElementBytes.h"
#include "stitch/CPanoramaImage.h"

struct CParallelStitch::CSlot {
    std::vector<CImage*> released;
    double seconds[CTimingRecord::kCount] = {};
};

namespace {
const CPanoramaDoc& SettingsOf(const CPanoramaImage& p) {
    static const CPanoramaDoc s_defaults;
    return p.m_pDoc ? *p.m_pDoc : s_defaults;
}

bool Aborted() { return CVistaloomApp::Get()->m_nAbortRequest != 0; }

// Photographs in flight at most beyond one per thread: a pair waits for its two.
constexpr int kExtraInFlight = 2;
// The progress bar moves at most this often (seconds).
constexpr double kStepEvery = 0.05;
}  // namespace

CParallelStitch::CParallelStitch(CPanoramaImage& panorama)
    : m_panorama(panorama), m_chain(panorama.m_listImages) {}

bool CParallelStitch::Applies() const {
    if (CThreadCount::Get() < 2 || m_chain.size() < 2) return false;
    // One size for all: every pair then searches reduced copies of one side,
    // made once per photograph.
    for (CAlignableImage* e : m_chain) {
        if (!dynamic_cast<CAlignableFullFilterImage*>(e)) return false;
        if (e->GetOutputWidth() != m_chain[0]->GetOutputWidth() ||
            e->GetOutputHeight() != m_chain[0]->GetOutputHeight())
            return false;
    }
    return true;
}

// A warped element whose focal length changed forgets its pixels on its first
// Update, which walks the live images and invalidates the panorama: that
// happens here, and so the workers' Update finds nothing left to forget.
// Files are looked for here too (a photograph that cannot be found asks for
// its alternate file), and the project correction's tables are made once.
void CParallelStitch::PrepareSerialParts() {
    for (CAlignableImage* e : m_chain) {
        if (auto* f = dynamic_cast<CAlignableFlatSourceImage*>(e); f && f->WarpIsStale()) {
            f->OnRecipeChanged();
            f->m_bDirty = true;
            f->m_fWarpedFocalLength = f->m_fFocalLength;
        }
        // The first image down the chain whose pixels its Update would read.
        for (CImage* p = e; p && p->m_bDirty; p = p->m_pSource) {
            if (p->m_strPixelFile.empty()) continue;
            if (CImageReader* r = OpenPixelFile(p)) CloseImageReader(r);
            if (!p->m_strPixelFile.empty()) break;
        }
    }
    if (CColorCorrection* c = m_panorama.ProjectCorrection(); c && !c->HasTables()) c->BuildTables();
}

void CParallelStitch::Prepare(CAlignableImage* e) const {
    auto* f = static_cast<CAlignableFullFilterImage*>(e);
    f->Update(0);
    if (!SettingsOf(m_panorama).m_bUse45BitPixels) f->RenderDisplayAll();
    if (m_nPyramidSize > 0) f->BuildPyramid(m_nPyramidSize);
}

bool CParallelStitch::AlignPair(CAlignableImage* e) const {
    if (m_bFineTuneOnly) {
        e->FineTune(nullptr);
        e->BuildGrid();
        return true;
    }
    auto* f = static_cast<CAlignableFullFilterImage*>(e);
    auto* r = static_cast<CAlignableFullFilterImage*>(e->m_pReference);
    const int m = CAlignableFullFilterImage::BaseSize(f->m_nWidth, f->m_nHeight, r->m_nWidth, r->m_nHeight);
    // A search that would make copies of its own would remake those of a
    // neighbour another pair is reading.
    if (!f->m_ppPyramid || !r->m_ppPyramid || f->m_nPyramidSize != m || r->m_nPyramidSize != m) return false;
    e->Align();
    return true;
}

void CParallelStitch::FineTuneAligned(CAlignableImage* e) {
    if (Aborted()) return;
    e->FineTune(nullptr);
    if (Aborted()) return;
    e->BuildGrid();
}

void CParallelStitch::AlignPairInOrder(CAlignableImage* e) const {
    e->Align();
    if (SettingsOf(m_panorama).m_bAutoFineTune) FineTuneAligned(e);
}

// What a task left for this thread: its time, and the sources it no longer
// needs. Nothing in the stitch reads a trimmed image again once its element
// has its pixels (the element keeps them or swaps them out itself), so one
// that can be recomputed is freed without writing a swap file.
void CParallelStitch::TakeOver(CSlot& slot) {
    const CVistaloomApp::CHold hold(CVistaloomApp::Get());
    g_timing.AddSeconds(slot.seconds);
    for (CImage* p : slot.released) ReleaseSource(p);
    slot.released.clear();
}

void CParallelStitch::ReleaseSource(CImage* p) {
    if (p->m_bHasRecipe && p->m_strPixelFile.empty()) {
        if (p->IsSwappable()) p->FreeBuffers();
        return;
    }
    p->SwapOut();
}

void CParallelStitch::Release(int k) {
    if (--m_vPairsLeft[k] > 0) return;
    const CVistaloomApp::CHold hold(CVistaloomApp::Get());
    CAlignableImage* e = m_chain[k];
    e->FreePyramid();
    // A warped element is swapped out as any image; a curved-film one frees
    // its copy of its source's pixels and swaps out the source.
    if (dynamic_cast<CAlignableFlatSourceImage*>(e)) m_vSwapName[k] = e->ReserveSwapFile();
    // A file it has already (or none to be named): as SwapOut does.
    if (m_vSwapName[k].empty()) e->SwapOut();
}

void CParallelStitch::AdoptSwapFile(int k) {
    if (m_vSwapName[k].empty()) return;
    m_chain[k]->AdoptSwapFile(m_vSwapName[k], m_vWritten[k] != 0);
    m_vSwapName[k].clear();
}

void CParallelStitch::DropSwapFiles() {
    for (size_t k = 0; k < m_chain.size(); k++)
        if (!m_vSwapName[k].empty()) m_chain[k]->AdoptSwapFile(m_vSwapName[k], false);
}

bool CParallelStitch::Poll() {
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->PollAbort();
    if (pApp->m_nAbortRequest != 0) return false;
    const double now = CHost::Get()->Now();
    if (m_pGraph && now - m_dLastStep >= kStepEvery) {
        m_dLastStep = now;
        // Counted tasks only ever grow: the bar never moves back.
        const float fraction = float(m_pGraph->Finished()) / float(std::max(m_pGraph->Count(), 1));
        m_fLastFraction = std::max(m_fLastFraction, fraction);
        pApp->StepProgress(m_fLastFraction);
    }
    return true;
}

bool CParallelStitch::AlignChain() {
    const CPanoramaDoc& doc = SettingsOf(m_panorama);
    for (CAlignableImage* e : m_chain) {
        e->m_fFocalLength = m_panorama.m_fFocalLength;
        e->m_bAutoExposure = doc.m_bAutoExposure;
        e->m_bCenterWeighted = doc.m_bCenterWeighted;
    }
    const int W = m_chain[0]->GetOutputWidth(), H = m_chain[0]->GetOutputHeight();
    m_nPyramidSize = CAlignableFullFilterImage::BaseSize(W, H, W, H);
    if (!CAlignableFullFilterImage::BaseCopiesFit(m_nPyramidSize)) return false;
    m_bFineTuneOnly = false;
    return Run();
}

// Interrupted, the pairs being tuned keep what they found and those not
// reached keep the tuning they had, as in order; every element is swapped out.
void CParallelStitch::FineTuneChain() {
    m_nPyramidSize = 0;
    m_bFineTuneOnly = true;
    Run();
}

bool CParallelStitch::Run() {
    const int n = int(m_chain.size());
    PrepareSerialParts();

    m_vPairsLeft.assign(n, 2);
    m_vPairsLeft.front() = m_vPairsLeft.back() = 1;
    std::vector<int> alignsLeft = m_vPairsLeft;
    m_vDeferred.assign(n, false);
    m_vSwapName.assign(n, std::string());
    m_vWritten.assign(n, 0);
    std::vector<std::unique_ptr<CSlot>> slots;
    auto slot = [&]() -> CSlot& { return *slots.emplace_back(std::make_unique<CSlot>()); };
    // The worker's part of a task ends by handing over what it noted.
    auto onWorker = [](CSlot& s, auto work) {
        return [&s, work] {
            work();
            CTimingRecord::TakeThreadSeconds(s.seconds);
            s.released = CImage::TakeDeferredSwapOuts();
        };
    };

    CThreadPool& pool = CThreadPool::Shared();
    // Photographs start in order while their bytes fit: a pair needs two at
    // once, and a single thread holds those two (one being computed).
    const bool b48 = SettingsOf(m_panorama).m_bUse45BitPixels;
    std::vector<size_t> resident(n), working(n);
    size_t largest = 0, largestWorking = 0;
    for (int k = 0; k < n; k++) {
        resident[k] = CElementBytes::Resident(m_chain[k], b48, m_nPyramidSize);
        working[k] = CElementBytes::Working(m_chain[k]);
        largest = std::max(largest, resident[k]);
        largestWorking = std::max(largestWorking, working[k]);
    }
    CByteBudget budget(CElementBytes::kBeyondOneThread + 2 * largest + largestWorking, 2,
                       pool.Workers() + kExtraInFlight);
    // Fine tuning reads no reduced copies: an element's go once both its
    // pairs are aligned, and the pixels they held may start more photographs
    // while the pairs are being tuned.
    const bool bTuneAfter = m_nPyramidSize > 0 && SettingsOf(m_panorama).m_bAutoFineTune;
    const size_t pyramidBytes = m_nPyramidSize > 0 ? CElementBytes::Resident(m_chain[0], b48, m_nPyramidSize) -
                                                         CElementBytes::Resident(m_chain[0], b48, 0)
                                                   : 0;
    auto aligned = [&](int j) {
        if (--alignsLeft[j] > 0) return;
        const CVistaloomApp::CHold hold(CVistaloomApp::Get());
        m_chain[j]->FreePyramid();
        budget.Free(pyramidBytes);
        resident[j] -= pyramidBytes;
    };
    CTaskGraph graph;
    std::vector<int> prepared(n, -1);
    // Element k's release: the swap file Release named, written off this thread.
    auto addRelease = [&](int k, std::vector<int> after) {
        CSlot& r = slot();
        graph.Add(onWorker(r, [this, k] {
                      if (!m_vSwapName[k].empty()) m_vWritten[k] = m_chain[k]->WriteSwapFile(m_vSwapName[k]);
                  }),
                  [this, &r, &budget, &resident, k] {
                      TakeOver(r);
                      const CVistaloomApp::CHold hold(CVistaloomApp::Get());
                      AdoptSwapFile(k);
                      // The photographs of a pair aligned later stay in memory.
                      if (m_vPairsLeft[k] == 0) budget.Leave(resident[k]);
                  },
                  after);
    };
    int previousPair = -1;
    for (int k = 0; k < n; k++) {
        CAlignableImage* e = m_chain[k];
        CSlot& p = slot();
        prepared[k] = graph.AddAdmitted(
            [&budget, bytes = resident[k] + working[k]](bool bAlone) { return budget.Admit(bytes, bAlone); },
            onWorker(p, [this, e] { Prepare(e); }),
            [&p, &budget, bytes = working[k]] {
                TakeOver(p);
                budget.Free(bytes);
            });
        if (k == 0) continue;
        CSlot& a = slot();
        int pair = graph.Add(onWorker(a, [this, e, k] { m_vDeferred[k] = !AlignPair(e); }),
                             [this, &a, &aligned, bTuneAfter, k] {
                                 TakeOver(a);
                                 if (m_vDeferred[k]) return;
                                 if (bTuneAfter) {
                                     aligned(k - 1);
                                     aligned(k);
                                     return;
                                 }
                                 Release(k - 1);
                                 Release(k);
                             },
                             {prepared[k - 1], prepared[k]});
        if (bTuneAfter) {
            CSlot& t = slot();
            pair = graph.Add(onWorker(t, [this, e, k] {
                                 if (!m_vDeferred[k]) FineTuneAligned(e);
                             }),
                             [this, &t, k] {
                                 TakeOver(t);
                                 if (m_vDeferred[k]) return;
                                 Release(k - 1);
                                 Release(k);
                             },
                             {pair});
        }
        addRelease(k - 1, previousPair >= 0 ? std::vector<int>{previousPair, pair} : std::vector<int>{pair});
        previousPair = pair;
    }
    addRelease(n - 1, {previousPair});
    m_pGraph = &graph;
    m_dLastStep = CHost::Get()->Now();
    const bool done = graph.Run(pool, [this] { return Poll(); });
    m_pGraph = nullptr;
    if (!done || Aborted()) {
        DropSwapFiles();
        for (CAlignableImage* e : m_chain) {
            e->FreePyramid();
            if (m_bFineTuneOnly) e->SwapOut();
        }
        return false;
    }
    // Pairs a worker could not take, in order on this thread.
    for (int k = 1; k < n; k++) {
        if (!m_vDeferred[k]) continue;
        AlignPairInOrder(m_chain[k]);
        for (CImage* p : CImage::TakeDeferredSwapOuts()) ReleaseSource(p);
        if (Aborted()) {
            DropSwapFiles();
            for (CAlignableImage* e : m_chain) e->FreePyramid();
            return false;
        }
        for (int j : {k - 1, k}) {
            Release(j);
            if (m_vSwapName[j].empty()) continue;
            m_vWritten[j] = m_chain[j]->WriteSwapFile(m_vSwapName[j]);
            AdoptSwapFile(j);
        }
    }
    return true;
}

// The project window's editing of one seam: the pair shown as one alignment
// image, and the commands on a panorama's pairs.
#include <algorithm>

#include "app/CChildFrame.h"
#include "app/CPanoramaPane.h"
#include "app/CWorkflow.h"
#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "platform/CHost.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"

namespace {
void Alert(const char* text) { CHost::Get()->MessageBox(text, "Alert", EMessageIcon::Error, EMessageButtons::OK); }
}  // namespace

// Every image pane the window gets sends the clicks on a seam's edit handle here.
void CChildFrame::HookImagePane() {
    // The cast leaves a missing pane, or one of another kind, without the handler.
    if (auto* pPane = dynamic_cast<CPanoramaPane*>(GetImagePane()))
        pPane->m_onSeamEdit = [this](CPanoramaImage* p, CImage* a, CImage* b) { BeginSeamEdit(p, a, b); };
}

bool CChildFrame::HasSeamPair() const { return m_pSeamPanorama && m_pSeamImageA && m_pSeamImageB; }

// Stores the pair before asking for modeSeam, because EnterSeamMode reads these pointers when it
// builds the alignment image. Both change flags start false for each pair, since CommitSeamEdit
// uses them to decide how much of the panorama to redo.
void CChildFrame::BeginSeamEdit(CPanoramaImage* pPanorama, CImage* a, CImage* b) {
    m_pSeamPanorama = pPanorama;
    m_pSeamImageA = a;
    m_pSeamImageB = b;
    SetMode(modeNone);
    m_bOffsetChanged = m_bFineTuned = false;
    PostRequest(ERequest::Mode, modeSeam);
}

CPoint CChildFrame::LimitScroll(CPoint position) const {
    CPanoramaView* pView = GetImagePane();
    CImage* pShown = GetShownImage();
    if (!pView || !pShown) return {};
    // The last reachable position is the content minus the client area: a scroll width of 1000 in
    // a client width of 400 allows 0 to 600. Content smaller than the window gives a negative
    // difference, which max turns into 0, so clamp never gets an upper bound below its lower one.
    const CSize size = CPanoramaView::ScrollSizeFor(pShown);
    const CSize client = pView->GetClientSize();
    return {std::clamp(position.x, 0, std::max(0, size.cx - client.cx)),
            std::clamp(position.y, 0, std::max(0, size.cy - client.cy))};
}

// The pair superimposed at the second image's offset, with the first
// image's measuring rectangles, the same content kept on screen.
void CChildFrame::EnterSeamMode() {
    CPanoramaView* pView = GetImagePane();
    auto* b = dynamic_cast<CAlignableImage*>(m_pSeamImageB);
    if (!pView || !b) return;
    auto* pPair = new CAlignImage(m_pDoc, m_pSeamImageA, b, b->m_nOffsetX, b->m_nOffsetY);
    // Origin and scroll are read while the panorama is still displayed. Subtracting the origin
    // turns a panorama position into one in the pair: scroll 900 with the first image at 700
    // becomes 200.
    const CPoint origin = m_pSeamPanorama->GetImageOrigin(m_pSeamImageA);
    const CPoint scroll = pView->GetScrollPosition();
    pPair->SetDocument(m_pDoc);
    m_pDoc->AddImage(pPair, m_pDoc->m_allImages);
    pPair->SetCorrection(&m_pDoc->m_colorCorrection);
    m_nMode = modeSeam;
    DisplayImage(pPair, nullptr);
    m_pSeamImageA->ShowDecorations(pView);
    // Cleared after the decorations are shown, so that CommitSeamEdit can take a set flag for an
    // edit made since then.
    pView->m_bChanged = false;
    ScrollTo(LimitScroll({scroll.x - origin.x, scroll.y - origin.y}));
}

// Takes the pair's offset and rectangles into the panorama and ends the edit. With no seam open it
// does nothing and still returns true.
bool CChildFrame::CommitSeamEdit() {
    CPanoramaView* pView = GetImagePane();
    auto* pPair = dynamic_cast<CAlignImage*>(GetShownImage());
    auto* b = dynamic_cast<CAlignableImage*>(m_pSeamImageB);
    if (m_nMode != modeSeam || !HasSeamPair() || !pPair || !b) return true;
    CImage* a = m_pSeamImageA;
    CPanoramaImage* pPanorama = m_pSeamPanorama;
    a->SetDecorations(pView->GetDecorations());
    // Compared before SetPairOffset is called, while b's own offset is still there to compare
    // with.
    if (pPair->m_nOffsetX != b->m_nOffsetX || pPair->m_nOffsetY != b->m_nOffsetY) m_bOffsetChanged = true;
    pPanorama->SetPairOffset(a, b, pPair->m_nOffsetX, pPair->m_nOffsetY);
    if (pView->m_bChanged) {
        m_bFineTuned = true;
        b->BuildGrid();
        // A moved pair gets the full Render below, so this pair is reblended alone just when its
        // offset stayed the same.
        if (!m_bOffsetChanged) pPanorama->ReblendPair(a, b);
    }
    if (m_bOffsetChanged || m_bFineTuned) {
        pPanorama->PropagateRecipeChange();
        if (m_bOffsetChanged) pPanorama->Render();
        pView->InvalidateAll();
        m_pDoc->SetModifiedFlag(true);
    }
    m_pDoc->RemoveImage(pPair);
    OnImagesChanged();
    a->SwapOut();
    b->SwapOut();
    // From here on HasSeamPair is false, so a second commit returns at the guard above.
    m_pSeamImageA = m_pSeamImageB = nullptr;
    m_pSeamPanorama = nullptr;
    return true;
}

void CChildFrame::OnApproveSeam() {
    CPanoramaView* pView = GetImagePane();
    CPanoramaImage* pPanorama = m_pSeamPanorama;
    if (!pView || !HasSeamPair()) return;
    // Read before the commit, which clears m_pSeamImageA and removes the alignment image. Adding
    // the origin reverses EnterSeamMode: 200 with the first image at 700 goes back to 900.
    const CPoint origin = pPanorama->GetImageOrigin(m_pSeamImageA);
    const CPoint scroll = pView->GetScrollPosition();
    CommitSeamEdit();
    m_pTarget = nullptr;
    if (!SetMode(modePanorama)) return;
    DisplayImage(pPanorama, nullptr);
    ScrollTo(LimitScroll({scroll.x + origin.x, scroll.y + origin.y}));
}

// The pair is committed in full (rendered, its alignment image removed)
// before the neighbouring pair is opened; past either end the chain wraps.
void CChildFrame::OnNextPreviousSeam(int step) {
    CPanoramaImage* pPanorama = m_pSeamPanorama;
    const auto& chain = pPanorama->m_listImages;
    const int n = int(chain.size());
    int first;
    if (step > 0) {
        const int b = pPanorama->IndexOf(m_pSeamImageB);
        // The next pair starts with this pair's second image. In a chain of four, pair 1-2 leads
        // to start 2; from pair 2-3, b is 3 and the start wraps to 0.
        first = b >= n - 1 ? 0 : b;
    } else {
        const int a = pPanorama->IndexOf(m_pSeamImageA);
        // Going back from pair 0-1 wraps to n - 2, the last index that still has a successor: 2 in
        // a chain of four.
        first = a <= 0 ? n - 2 : a - 1;
    }
    CommitSeamEdit();
    // A single image can give first = 0, whose successor would lie past the end of the chain.
    if (n < 2 || first < 0) return;
    BeginSeamEdit(pPanorama, chain[size_t(first)], chain[size_t(first) + 1]);
}

// ---------------------------------------------------------------------------
// Commands on the pairs

// The shown panorama's pairs changed by one of its operations, and shown again.
void CChildFrame::ChangeAllPairs(void (CPanoramaImage::*change)()) {
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(GetShownImage());
    if (!pPanorama) return;
    pPanorama->PropagateRecipeChange();
    (pPanorama->*change)();
    GetImagePane()->InvalidateAll();
    DisplayImage(pPanorama, nullptr);
    m_pDoc->SetModifiedFlag(true);
}

void CChildFrame::OnFineTune() {
    CWait wait(this);
    if (m_nMode == modeSeam) {
        if (auto* pPair = dynamic_cast<CAlignImage*>(GetShownImage())) {
            pPair->FineTune(GetImagePane());
            m_pDoc->SetModifiedFlag(true);
        }
        return;
    }
    ChangeAllPairs(&CPanoramaImage::FineTuneAll);
}

void CChildFrame::OnClearFineTune() {
    CWait wait(this);
    if (m_nMode == modeSeam) {
        if (auto* b = dynamic_cast<CAlignableImage*>(m_pSeamImageB)) {
            b->ClearFineTune(GetImagePane());
            m_pDoc->SetModifiedFlag(true);
        }
        return;
    }
    ChangeAllPairs(&CPanoramaImage::ClearFineTuneAll);
}

void CChildFrame::OnRestitch() {
    CWait wait(this);
    if (m_nMode == modeSeam) {
        RestitchPair();
        return;
    }
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(GetShownImage());
    if (!pPanorama) return;
    bool bCancelled = false;
    const char* problem = CWorkflow(m_pDoc).Restitch(pPanorama, bCancelled);
    // A message means failure and leaves the view and the modified flag as they are. A cancelled
    // run without a message is still shown again, but does not mark the document.
    if (problem) {
        Alert(problem);
        return;
    }
    GetImagePane()->InvalidateAll();
    DisplayImage(pPanorama, nullptr);   // a restored panorama has a new chain: its seams are shown again
    if (!bCancelled) m_pDoc->SetModifiedFlag(true);
}

// The pair aligned again from scratch, its fine tuning cleared.
void CChildFrame::RestitchPair() {
    CPanoramaView* pView = GetImagePane();
    auto* pPair = dynamic_cast<CAlignImage*>(GetShownImage());
    auto* b = dynamic_cast<CAlignableImage*>(m_pSeamImageB);
    if (!pPair || !b || !HasSeamPair()) return;
    m_pSeamPanorama->PropagateRecipeChange();
    b->ClearFineTune(pView);
    // Marked before realigning, because the cleared fine tuning is a change even if RealignPair
    // then reports a problem.
    m_pDoc->SetModifiedFlag(true);
    if (const char* problem = m_pSeamPanorama->RealignPair(m_pSeamImageA, b)) {
        Alert(problem);
        return;
    }
    // The alignment image still has its old offset here. SetOffset then brings the two into line,
    // so the comparison in CommitSeamEdit could miss the move; the flag carries it there and makes
    // the commit render.
    if (b->m_nOffsetX != pPair->m_nOffsetX || b->m_nOffsetY != pPair->m_nOffsetY) m_bOffsetChanged = true;
    pPair->SetOffset(b->m_nOffsetX, b->m_nOffsetY);
    m_pSeamPanorama->SetPairOffset(m_pSeamImageA, b, b->m_nOffsetX, b->m_nOffsetY);
    if (m_bOffsetChanged) {
        pView->InvalidateAll();
        m_pDoc->SetModifiedFlag(true);
    }
}

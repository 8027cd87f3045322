/*
 * Decides what the window's panes show and takes the image being prepared, the target, from its
 * creation to its approval or removal. ShowImage picks a mode from an image and its derived image,
 * SetMode settles the old target and makes the pane that the mode needs, and DisplayImage then
 * fills the pane. DisplayImage branches on m_nMode, so SetMode has to succeed first. The target is
 * held twice, in m_pTarget and in the view, and the two have to be cleared together. Work that
 * must wait for the current event goes out through PostRequest and comes back in OnRequest.
 */
#include "app/CChildFrame.h"

#include <algorithm>

#include "app/CThumbView.h"
#include "app/CWorkflow.h"
#include "image/CImage.h"
#include "image/decorations/CCropRect.h"
#include "image/decorations/CPanoramaView.h"
#include "imageops/CCropImage.h"
#include "imageops/CFilterImage.h"
#include "imageops/CResampledImage.h"
#include "stitch/CAlignImage.h"
#include "stitch/CPanoramaImage.h"

namespace {
bool Contains(const CImageList& list, const CImage* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}
}  // namespace

int CChildFrame::ModeOfTool(int tool) {
    switch (tool) {
        case 1: return modeTrimCropRect;
        case 2: return modeTrimFixedRect;
        case 3:
        case 4: return modeTrimCorners;
        // Tool 0 also ends here. The result -1 is no EMode value, so ShowImage and
        // OnTrimmingPropertiesApplied single out tool 0 before they use the answer.
        default: return -1;
    }
}

bool CChildFrame::InWorking(const CImage* p) const { return Contains(m_pDoc->m_workingImages, p); }
bool CChildFrame::InImported(const CImage* p) const { return Contains(m_pDoc->m_importedImages, p); }

CImage* CChildFrame::GetShownImage() const {
    CPanoramaView* pView = GetImagePane();
    return pView ? pView->GetImage() : nullptr;
}

void CChildFrame::PostRequest(ERequest request, int param) {
    // Counted before posting, so that the decrement in OnRequest finds the request even if Post
    // were to deliver it at once.
    m_nPending[int(request)]++;
    Post(request, param);
}

// ---------------------------------------------------------------------------
// Modes

bool CChildFrame::SetMode(int mode) {
    if (!m_pDoc) return false;
    // Entering the current mode again succeeds without touching the target. A caller that moves to
    // another image in the same mode has to settle the target itself, as OnNextPrevious does.
    if (mode == m_nMode) return true;
    if (mode == modeSeam && !HasSeamPair()) return false;   // no seam was opened
    // Asked while m_nMode still names the old mode, because ApproveTarget refuses a target outside
    // the trimming, enhance and crop modes.
    if (!CanLeaveTarget()) return false;
    // Has to run while the m_pSeam pointers still name the edited pair; they are cleared further
    // down.
    if (mode != modeSeam && mode != modeNone) CommitSeamEdit();
    ShowUpperWorkingList();
    if (mode == modeImported) {
        if (!GetLowerStrip()) {
            if (!ReplaceLowerPane(EPane::Strip)) return false;
            ShowLowerStrip();
        }
    } else if (mode != modeNone) {
        // An image pane that is already there is kept, so going from viewing to cropping, for
        // example, does not rebuild it.
        if (!GetImagePane() && !ShowLowerImagePane()) return false;
        if (mode == modeSeam) EnterSeamMode();
    }
    if (mode != modeSeam && mode != modeNone) {
        m_pSeamImageA = m_pSeamImageB = nullptr;
        m_pSeamPanorama = nullptr;
    }
    // Stored last, so a refusal or a pane that could not be made leaves the old mode in force.
    // EnterSeamMode above is therefore called before m_nMode says modeSeam.
    m_nMode = mode;
    OnStateChanged();
    return true;
}

void CChildFrame::ShowUpperWorkingList() {
    CThumbView* pUpper = GetUpperStrip();
    // Both SetMode and ShowLowerImagePane come here, so a strip that already has the working list
    // is left alone.
    if (pUpper && pUpper->GetImageList() != &m_pDoc->m_workingImages) {
        pUpper->SetImageList(&m_pDoc->m_workingImages);
        pUpper->SetThumbnailBox(500, 150, 0);
    }
}

void CChildFrame::ShowLowerStrip() {
    CThumbView* pLower = GetLowerStrip();
    pLower->SetImageList(&m_pDoc->m_importedImages);
    pLower->SetThumbnailBox(100, 700, 1);
}

bool CChildFrame::ShowLowerImagePane() {
    if (!ReplaceLowerPane(EPane::Image)) return false;
    HookImagePane();
    ShowUpperWorkingList();
    return true;
}

void CChildFrame::ShowImage(CImage* pImage, CImage* pDerived) {
    if (!pImage || !m_pDoc) return;
    int mode = m_nMode;
    bool bResize = false;
    // Tested before the CCropImage case because a trimmed image is a CCropImage too; only its name
    // and its imported source tell it from a crop.
    if (InImported(pImage) && (!pDerived || pDerived->GetName() == "trimmed")) {
        // With tool 3 the photograph opens in modeTrimCorners. A tool outside 0 to 4 keeps the
        // current mode.
        const int tool = m_pDoc->m_nTrimTool;
        if (tool == 0) mode = modeView;
        else if (ModeOfTool(tool) >= 0) mode = ModeOfTool(tool);
    } else if (dynamic_cast<CCropImage*>(pDerived)) {
        mode = modeCrop;
    } else if (!dynamic_cast<CPanoramaImage*>(pImage) && !pDerived) {
        mode = modeView;
    } else if (!pDerived) {
        mode = modePanorama;
    } else if (dynamic_cast<CFilterImage*>(pDerived)) {
        mode = modeEnhance;
    } else {
        mode = modeView;
        bResize = dynamic_cast<CResampledImage*>(pDerived) != nullptr;
    }
    if (!SetMode(mode)) return;
    // Handled after the current event, when DisplayImage below has already given the view the
    // target that OnResizeRequest looks for.
    if (bResize) PostRequest(ERequest::Resize, 0);
    DisplayImage(pImage, pDerived);
    if (IsTrimmingMode(m_nMode) || m_nMode == modeCrop) ScrollToTrimOrigin(pDerived);
}

// Brings the derived image's first corner (less the trim edge and a margin) into view.
void CChildFrame::ScrollToTrimOrigin(CImage* pDerived) {
    auto* pCrop = dynamic_cast<CCropImage*>(pDerived);
    CPanoramaView* pView = GetImagePane();
    if (!pCrop || !pView) return;
    const CPoint origin = pCrop->GetTrimOrigin();
    // An origin at x 400 with a left edge of 20 gives 400 - 20 - 50 = 330; an origin at x 30 would
    // give -40 and is held at 0.
    const CPoint at{std::max(0, origin.x - pCrop->m_nEdgeLeft - 50), std::max(0, origin.y - pCrop->m_nEdgeTop - 50)};
    const CPoint scroll = pView->GetScrollPosition();
    const CSize client = pView->GetClientSize();
    // Scrolls only when the point is outside the visible part. With a scroll position of 100 and a
    // client width of 800, x from 100 to 899 counts as visible.
    if (at.x < scroll.x || at.y < scroll.y || at.x >= scroll.x + client.cx || at.y >= scroll.y + client.cy)
        ScrollTo(at);
}

void CChildFrame::DisplayImage(CImage* pImage, CImage* pDerived) {
    CPanoramaView* pView = GetImagePane();
    if (!pImage || !m_pDoc || !pView) return;
    pView->RemoveAllDecorations();
    switch (m_nMode) {
        case modeView:
        case modeSeam:
            pView->SetImage(pImage);
            m_pTarget = pDerived;
            break;
        case modeTrimCropRect:
        case modeTrimCorners:
        case modeTrimFixedRect:
            DisplayTrimmed(pView, pImage, pDerived);
            break;
        case modePanorama:
            pView->SetImage(pImage);
            pImage->ShowDecorations(pView);
            break;
        case modeEnhance:
            DisplayEnhanced(pView, pImage, pDerived);
            break;
        case modeCrop:
            DisplayCropped(pView, pImage, pDerived);
            break;
        default:
            break;
    }
    ShowFilterPanel(m_nMode == modeEnhance);
    if (CThumbView* pUpper = GetUpperStrip()) {
        // Showing an imported photograph clears the upper selection, while an image in neither
        // list leaves it as it was.
        if (InWorking(pImage)) pUpper->SelectImage(pImage);
        else if (InImported(pImage)) pUpper->SelectImages(nullptr);
    }
    pView->m_bChanged = false;
    ActivateImagePane();
    m_pDoc->UpdateAllViews(nullptr, 1, pImage);
    // The view gets the new target only here, because RemoveStaleTarget, called from the helpers
    // above, still needs to find the previous one in the view.
    pView->SetTarget(m_pTarget);
    OnStateChanged();
}

// Showing the same image again keeps the view's target: one never approved goes.
void CChildFrame::RemoveStaleTarget(CPanoramaView* pView) {
    CImage* pStale = pView->GetTarget();
    // Membership of the working list marks a target as approved, and such an image must survive
    // the change of display.
    if (!pStale || InWorking(pStale)) return;
    // Both pointers are dropped before the removal, so neither is left naming an image that has
    // gone from the project.
    pView->SetTarget(nullptr);
    if (m_pTarget == pStale) m_pTarget = nullptr;
    m_pDoc->RemoveImage(pStale);
}

// False means there was no derived image to take up, which tells the three callers to make a new
// one.
bool CChildFrame::ShowOnPane(CPanoramaView* pView, CImage* pImage, CImage* pDerived) {
    pView->SetImage(pImage);
    RemoveStaleTarget(pView);
    if (!pDerived) return false;
    pDerived->ShowDecorations(pView);
    m_pTarget = pDerived;
    return true;
}

void CChildFrame::DisplayTrimmed(CPanoramaView* pView, CImage* pImage, CImage* pDerived) {
    if (ShowOnPane(pView, pImage, pDerived)) {
        if (auto* pCrop = dynamic_cast<CCropImage*>(pDerived)) {
            const CPoint origin = pCrop->GetTrimOrigin();
            // The position is kept in the project so that the next trimmed image made below starts
            // at the same place through MoveFixedRect.
            m_pDoc->m_ptTrim.x = origin.x;
            m_pDoc->m_ptTrim.y = origin.y;
        }
        return;
    }
    auto* pTrimmed = new CCropImage(pImage);
    pTrimmed->SetName("trimmed");
    pTrimmed->SetDocument(m_pDoc);
    pTrimmed->SetTrimmedSize(m_pDoc->m_nTrimWidth, m_pDoc->m_nTrimHeight);
    pTrimmed->SetEdges(m_pDoc->m_nTrimLeft, m_pDoc->m_nTrimRight, m_pDoc->m_nTrimTop, m_pDoc->m_nTrimBottom);
    pTrimmed->SetTool(pView, m_pDoc->m_nTrimTool, m_pDoc->m_nTrimWidth, m_pDoc->m_nTrimHeight);
    pTrimmed->MoveFixedRect(pView, m_pDoc->m_ptTrim.x, m_pDoc->m_ptTrim.y);
    pTrimmed->SetCorrection(&m_pDoc->m_colorCorrection);
    // The document takes the image over, but it stays out of the working list until ApproveTarget
    // adds it.
    m_pDoc->AddImage(pTrimmed, m_pDoc->m_allImages);
    m_pTarget = pTrimmed;
}

void CChildFrame::DisplayCropped(CPanoramaView* pView, CImage* pImage, CImage* pDerived) {
    if (ShowOnPane(pView, pImage, pDerived)) return;
    auto* pCropped = new CCropImage(pImage);
    pCropped->SetName("cropped");
    pCropped->SetDocument(m_pDoc);
    pCropped->SetTrimmedSize(0, 0);
    pCropped->SetEdges(m_pDoc->m_nTrimLeft, m_pDoc->m_nTrimRight, m_pDoc->m_nTrimTop, m_pDoc->m_nTrimBottom);
    // A crop uses tool 1, the crop rectangle, whatever trimming tool the project has set.
    pCropped->SetTool(pView, 1, m_pDoc->m_nTrimWidth, m_pDoc->m_nTrimHeight);
    pCropped->SetCorrection(&m_pDoc->m_colorCorrection);
    m_pDoc->AddImage(pCropped, m_pDoc->m_allImages);
    const int w = pImage->GetWidth(), h = pImage->GetHeight();
    // The starting rectangle lies 25 pixels inside each edge: a 1000 by 600 image gets 25,25 to
    // 975,575. At the minimum of 100 pixels a side of 50 remains; smaller images start without a
    // rectangle.
    if (w >= 100 && h >= 100) {
        pView->AddDecoration(new CCropRect(CRect{25, 25, w - 25, h - 25}));
        pView->InvalidateAll();
    }
    m_pTarget = pCropped;
}

void CChildFrame::DisplayEnhanced(CPanoramaView* pView, CImage* pImage, CImage* pDerived) {
    if (ShowOnPane(pView, pImage, pDerived)) return;
    CFilterImage* pEnhanced = CFilterImage::CreateEnhanced(m_pDoc, pImage);
    m_pDoc->AddImage(pEnhanced, m_pDoc->m_allImages);
    m_pTarget = pEnhanced;
}

// ---------------------------------------------------------------------------
// Targets

bool CChildFrame::CanLeaveTarget() {
    CPanoramaView* pView = GetImagePane();
    CImage* pTarget = pView ? pView->GetTarget() : nullptr;
    if (!pTarget) return true;
    // Answers 1 and IDNO discard the target, IDYES approves it and IDCANCEL keeps everything as it
    // is. Another answer lets the caller go on with the target still in place.
    switch (pTarget->QueryApply(pView)) {
        case 1:
        case IDNO:
            pView->SetTarget(nullptr);
            // A target that is already a working image is only released by the view, not removed
            // from the project.
            if (!InWorking(pTarget)) {
                if (m_pTarget == pTarget) m_pTarget = nullptr;
                m_pDoc->RemoveImage(pTarget);
            }
            break;
        case IDYES:
            // A failed approval counts as a refusal to leave, so the user's edits stay on the
            // pane.
            if (!ApproveTarget()) return false;
            break;
        case IDCANCEL:
            return false;
        default:
            return true;
    }
    m_pTarget = nullptr;
    return true;
}

bool CChildFrame::ApproveTarget() {
    CPanoramaView* pView = GetImagePane();
    if (!pView) return false;
    CImage* pTarget = pView->GetTarget();
    if (!pTarget) return false;
    const bool bTrimming = IsTrimmingMode(m_nMode);
    // A resized image is shown in modeView and is approved through ApproveResized instead.
    if (!bTrimming && m_nMode != modeEnhance && m_nMode != modeCrop) return false;
    auto* pCrop = dynamic_cast<CCropImage*>(pTarget);
    // The first trimmed image to be approved drops the size DisplayTrimmed gave it. The size it
    // ends up with is stored in the project below, and trimmed images made later receive it.
    if (bTrimming && pCrop && std::none_of(m_pDoc->m_workingImages.begin(), m_pDoc->m_workingImages.end(),
                                           [](const CImage* p) { return p->GetName() == "trimmed"; }))
        pCrop->SetTrimmedSize(0, 0);
    pTarget->OnRecipeChanged();
    // Failing here leaves the target in the view and out of the working list, so it can be edited
    // further.
    if (!pTarget->ApplyViewDecorations(pView)) return false;
    pTarget->SetDecorations(pView->GetDecorations());
    // Only the view's pointer is cleared; m_pTarget is left for the caller, and both
    // CanLeaveTarget and OnApprove reset it.
    pView->SetTarget(nullptr);
    m_pDoc->AddImage(pTarget, m_pDoc->m_workingImages);
    if (bTrimming) {
        if (pCrop) {
            const CPoint origin = pCrop->GetTrimOrigin();
            m_pDoc->m_ptTrim.x = origin.x;
            m_pDoc->m_ptTrim.y = origin.y;
        }
        m_pDoc->m_nTrimWidth = pTarget->GetWidth();
        m_pDoc->m_nTrimHeight = pTarget->GetHeight();
    }
    return true;
}

void CChildFrame::OnImagesChanged() {
    // The pointer is compared and not followed, so this works even when the image no longer
    // exists.
    if (m_pTarget && !Contains(m_pDoc->m_allImages, m_pTarget)) m_pTarget = nullptr;
    // Images that left the project must not stay shown.
    if (CPanoramaView* pView = GetImagePane()) pView->ForgetImagesNotIn(m_pDoc->m_allImages);
}

// ---------------------------------------------------------------------------
// Requests and activation

void CChildFrame::OnActivate() {
    if (m_bActivated) return;
    m_bActivated = true;
    SetTitle(m_pDoc->MakeTitle());
    SetMode(modeImported);
}

void CChildFrame::OnRequest(ERequest request, int param) {
    int& pending = m_nPending[int(request)];
    // Taken off before the handler runs, so a request being handled no longer counts as queued.
    // The test keeps the count from going below zero for a request that PostRequest did not count.
    if (pending > 0) pending--;
    switch (request) {
        case ERequest::Mode:
            SetMode(param);
            break;
        case ERequest::Resize:
            OnResizeRequest();
            break;
        case ERequest::Approve:
            Run(cmdApprove);
            break;
    }
}

void CChildFrame::OnResizeRequest() {
    CPanoramaView* pView = GetImagePane();
    if (!m_pDoc || !pView) return;
    auto* pResized = dynamic_cast<CResampledImage*>(pView->GetTarget());
    CImage* pShown = pView->GetImage();
    // The target may have changed between the posting and now; then there is nothing to resize and
    // the request lapses.
    if (!pResized || !pShown) return;
    // The project's resize fields carry the values to the dialog and back. The image itself is
    // changed only after the dialog is accepted.
    m_pDoc->m_nResizeWidth = pResized->GetWidth();
    m_pDoc->m_nResizeHeight = pResized->GetHeight();
    m_pDoc->m_nResizeAspect = pResized->m_nAspectMode;
    if (!RunResizeDialog(pShown)) return;
    pResized->OnRecipeChanged();
    pResized->SetWidth(m_pDoc->m_nResizeWidth);
    pResized->SetHeight(m_pDoc->m_nResizeHeight);
    pResized->m_nAspectMode = m_pDoc->m_nResizeAspect;
    if (!ApproveResized(pResized)) return;
    m_pDoc->SetModifiedFlag(true);
}

// False is returned only before the image is handed to the document, so a caller that made it may
// still delete it, as OnResize does.
bool CChildFrame::ApproveResized(CImage* pResized) {
    CPanoramaView* pView = GetImagePane();
    if (!pResized->ApplyViewDecorations(pView)) return false;
    pResized->SetDecorations(pView->GetDecorations());
    pView->SetTarget(nullptr);
    m_pTarget = nullptr;
    // An image being resized again is already a working image and must not be listed twice.
    if (!InWorking(pResized)) m_pDoc->AddImage(pResized, m_pDoc->m_workingImages);
    DisplayImage(pResized, nullptr);
    return true;
}

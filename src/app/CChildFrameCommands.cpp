// The project window's commands: their enabling rules and what they do.
#include <algorithm>

#include "app/CChildFrame.h"
#include "app/CColorToolPanel.h"
#include "app/CThumbView.h"
#include "app/CWorkflow.h"
#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "imageops/CCropImage.h"
#include "imageops/CFilterImage.h"
#include "imageops/CResampledImage.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"

namespace {
bool Contains(const CImageList& list, const CImage* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

// Reads its pixels from a file and may be turned.
bool IsRotatable(const CImage* p) { return p && !p->m_strPixelFile.empty() && p->m_bRotatable; }

// The one selected image of a strip, or null.
CImage* SingleSelected(CThumbView* pStrip) {
    if (!pStrip || pStrip->GetSelection()->size() != 1) return nullptr;
    return pStrip->GetSelection()->front();
}
}  // namespace

bool CChildFrame::IsFocalLengthEnabled() const {
    CImage* pShown = GetShownImage();
    if (!pShown) return true;
    // In seam mode the image on the pane is not the panorama itself, so the stored panorama of the
    // pair is asked instead.
    const CImage* pPanorama = m_nMode == modeSeam ? m_pSeamPanorama : dynamic_cast<CPanoramaImage*>(pShown);
    return pPanorama && pPanorama->m_bHasRecipe;
}

bool CChildFrame::SelectionRotatable() const {
    if (CThumbView* pStrip = GetActiveStrip()) {
        const CImageList* pSelection = pStrip->GetSelection();
        // The test for an empty selection is needed because all_of is true for an empty range.
        return !pSelection->empty() && std::all_of(pSelection->begin(), pSelection->end(), IsRotatable);
    }
    return IsImagePaneActive() && IsRotatable(GetShownImage());
}

bool CChildFrame::IsEnabled(ECommand command) const {
    if (!m_pDoc) return false;
    const bool bPane = GetImagePane() != nullptr;
    CImage* pShown = GetShownImage();
    CThumbView* pActiveStrip = GetActiveStrip();
    // These rules are also preconditions: Run checks them first, and several handlers follow the
    // shown image, the active strip or the single selected image without a null test of their own.
    switch (command) {
        case cmdImport: return m_nMode == modeImported;
        case cmdTrimCorners:
        case cmdTrimRectangle:
        case cmdTrimAsIs:
            return m_nMode == modeImported || m_nMode == modeTrimCorners || m_nMode == modeTrimFixedRect;
        case cmdStitch: return m_nMode != modePanorama;
        case cmdCrop:
        case cmdEnhance:
        case cmdResize:
        case cmdImproveQuality: return bPane && m_nMode != modeSeam;
        case cmdShowSource: return pShown && pShown->m_pSource;
        case cmdNext:
        case cmdPrevious: return pShown != nullptr;
        case cmdDeleteSelected:
        case cmdDuplicateSelected: return pActiveStrip && !pActiveStrip->GetSelection()->empty();
        case cmdRotateRight:
        case cmdRotateLeft:
        case cmdRotate180: return SelectionRotatable();
        case cmdStripShowSource: {
            CImage* p = SingleSelected(pActiveStrip);
            return p && p->m_pSource;
        }
        case cmdFineTune:
        case cmdClearFineTune: return m_nMode == modePanorama || m_nMode == modeSeam;
        case cmdRestitch:
            return m_nMode == modeSeam || (m_nMode == modePanorama && pShown && pShown->m_bHasRecipe);
        case cmdColorPanel:
        case cmdPositiveNegative: return ColorToolMayBeUsed();
        // Commands without a rule are enabled, among them Approve, whose handler decides by mode
        // what there is to do.
        default: return true;
    }
}

bool CChildFrame::IsChecked(ECommand command) const {
    if (!m_pDoc) return false;
    const int tool = m_pDoc->m_nTrimTool;
    switch (command) {
        // Both tools work in the corner mode, as in ModeOfTool.
        case cmdTrimCorners: return tool == 3 || tool == 4;
        case cmdTrimRectangle: return tool == 2;
        case cmdTrimAsIs: return tool == 0;
        case cmdColorPanel: return ColorToolMayBeUsed() && GetColorPanel() && GetColorPanel()->IsVisible();
        case cmdPositiveNegative: return ColorToolMayBeUsed() && m_pDoc->m_colorCorrection.m_bNegative;
        case cmdHistogram: return IsHistogramPanelVisible();
        default: return false;
    }
}

void CChildFrame::Run(ECommand command) {
    // Checked here as well as for menus, so a command that arrives another way, such as the posted
    // Approve request, obeys the same rule.
    if (!m_pDoc || !IsEnabled(command)) return;
    switch (command) {
        case cmdImport:
            m_pDoc->ImportImages();
            break;
        case cmdShowImported: SetMode(modeImported); break;
        case cmdTrimCorners: OnChangeTrimTool(3, modeTrimCorners); break;
        case cmdTrimRectangle: OnChangeTrimTool(2, modeTrimFixedRect); break;
        case cmdTrimAsIs: OnTrimAsIs(); break;
        case cmdStitch: OnStitch(); break;
        case cmdCrop: OnModeCommand(modeCrop); break;
        case cmdEnhance: OnModeCommand(modeEnhance); break;
        case cmdResize: OnResize(); break;
        case cmdImproveQuality:
            if (CImage* pShown = GetShownImage()) {
                CWait wait(this);
                CWorkflow(m_pDoc).ImproveQuality(pShown);
            }
            break;
        case cmdApprove: OnApprove(); break;
        case cmdShowSource: {
            CWait wait(this);
            CImage* pShown = GetShownImage();
            // The shown image is passed as the derived one, so ShowImage returns to the mode it
            // was made in: from a crop of a panorama, the panorama opens in modeCrop with that
            // crop as the target.
            ShowImage(pShown->m_pSource, pShown);
            break;
        }
        case cmdNext: OnNextPrevious(1); break;
        case cmdPrevious: OnNextPrevious(-1); break;
        case cmdDeleteSelected: OnDeleteSelected(); break;
        case cmdDuplicateSelected: OnDuplicateSelected(); break;
        case cmdRotateRight: OnRotate(1); break;
        // Turns are counted to the right, so one turn left is three turns right.
        case cmdRotateLeft: OnRotate(3); break;
        case cmdRotate180: OnRotate(2); break;
        case cmdHistogram: ShowHistogramPanel(); break;
        case cmdStripShowImage:
            if (CThumbView* pStrip = GetActiveStrip(); pStrip && !pStrip->GetSelection()->empty())
                ShowImage(pStrip->GetSelection()->front(), nullptr);
            break;
        case cmdStripShowSource: {
            CImage* p = SingleSelected(GetActiveStrip());
            ShowImage(p->m_pSource, p);
            break;
        }
        case cmdFineTune: OnFineTune(); break;
        case cmdClearFineTune: OnClearFineTune(); break;
        case cmdRestitch: OnRestitch(); break;
        case cmdColorPanel: ShowColorPanel(); break;
        case cmdPositiveNegative: OnPositiveNegative(); break;
        case cmdCount: break;
    }
    OnStateChanged();
}

void CChildFrame::OnModeCommand(int mode) {
    CWait wait(this);
    CImage* pShown = GetShownImage();
    if (!SetMode(mode)) return;
    DisplayImage(pShown, nullptr);
}

void CChildFrame::OnResize() {
    CImage* pShown = GetShownImage();
    {
        CWait wait(this);
        // Going to modeView first settles any target of the old mode, and a cancelled question
        // ends the command before the dialog opens.
        if (!pShown || !SetMode(modeView)) return;
        DisplayImage(pShown, nullptr);
    }
    // The dialog waits for the user without the wait cursor.
    if (!RunResizeDialog(pShown)) return;
    CWait wait(this);
    CResampledImage* pResized = CWorkflow(m_pDoc).MakeResized(pShown);
    // The new image belongs to this method until ApproveResized gives it to the document, so it is
    // deleted when that fails.
    if (!ApproveResized(pResized)) delete pResized;
}

void CChildFrame::OnApprove() {
    CWait wait(this);
    CImage* pShown = GetShownImage();
    switch (m_nMode) {
        case modeView:
            // Plain viewing has no target to approve, so Approve simply goes back to the imported
            // images.
            SetMode(modeImported);
            break;
        case modeTrimCropRect:
        case modeTrimCorners:
        case modeTrimFixedRect:
            if (ApproveTarget()) {
                m_pTarget = nullptr;
                // The same photograph is shown again with no derived image, so DisplayTrimmed
                // prepares a fresh target, starting at the position ApproveTarget has just stored.
                DisplayImage(pShown, nullptr);
            }
            break;
        case modePanorama:
            // Approving a panorama moves on to cropping it, with a new crop as the target.
            if (SetMode(modeCrop)) DisplayImage(pShown, nullptr);
            break;
        case modeSeam:
            OnApproveSeam();
            break;
        case modeEnhance: {
            // Read before ApproveTarget, which clears the view's target; the approved image is
            // needed afterwards to show it.
            CImage* pTarget = GetImagePane()->GetTarget();
            if (pTarget && ApproveTarget()) {
                m_pTarget = nullptr;
                // The view has no target by now, so SetMode does not ask the user about the image
                // just approved.
                if (SetMode(modeView)) DisplayImage(pTarget, nullptr);
                if (auto* pEnhanced = dynamic_cast<CFilterImage*>(pTarget)) pEnhanced->StoreDefaults(m_pDoc);
            }
            break;
        }
        case modeCrop: {
            CImage* pTarget = GetImagePane()->GetTarget();
            // ApproveTarget resets the size only in the trimming modes, so a crop has it reset
            // here.
            if (auto* pCrop = dynamic_cast<CCropImage*>(pTarget)) pCrop->SetTrimmedSize(0, 0);
            if (pTarget && ApproveTarget()) {
                m_pTarget = nullptr;
                if (SetMode(modeView)) DisplayImage(pTarget, nullptr);
            }
            break;
        }
        default:
            break;
    }
}

void CChildFrame::OnChangeTrimTool(int tool, int mode) {
    // Within the trimming modes the mode is assigned directly. SetMode would ask about the target,
    // whereas here it stays on the pane and RetrimTarget adapts it.
    if (IsTrimmingMode(m_nMode)) m_nMode = mode;
    else if (!SetMode(modeImported)) return;
    const int current = m_pDoc->m_nTrimTool;
    // Tool 4 is a corner tool as well, so choosing corners while the project has 4 changes nothing
    // and spares the working images a new trim.
    if (current == tool || (tool == 3 && current == 4)) return;
    m_pDoc->m_nTrimTool = tool;
    CWait wait(this);
    CWorkflow(m_pDoc).RetrimWorkingImages(tool);
    RetrimTarget(tool);
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CChildFrame::RetrimTarget(int tool) {
    CPanoramaView* pView = GetImagePane();
    auto* pTarget = pView ? dynamic_cast<CCropImage*>(pView->GetTarget()) : nullptr;
    // The target of modeCrop is also a CCropImage, but it is named "cropped" and must not take the
    // project's trimming settings.
    if (!pTarget || pTarget->GetName() != "trimmed") return;
    pTarget->SetDocument(m_pDoc);
    pTarget->SetTrimmedSize(m_pDoc->m_nTrimWidth, m_pDoc->m_nTrimHeight);
    pTarget->SetEdges(m_pDoc->m_nTrimLeft, m_pDoc->m_nTrimRight, m_pDoc->m_nTrimTop, m_pDoc->m_nTrimBottom);
    pTarget->SetTool(pView, tool, m_pDoc->m_nTrimWidth, m_pDoc->m_nTrimHeight);
    pTarget->SetCorrection(&m_pDoc->m_colorCorrection);
    pView->InvalidateAll();
}

void CChildFrame::OnTrimmingPropertiesApplied() {
    const int tool = m_pDoc->m_nTrimTool;
    if (IsTrimmingMode(m_nMode)) {
        // Tool 0 has no trimming mode of its own, so the window goes back to the imported images.
        if (tool == 0) SetMode(modeImported);
        else m_nMode = ModeOfTool(tool);
    }
    CWait wait(this);
    if (tool == 0) {
        CWorkflow(m_pDoc).TrimAsIs();
    } else {
        CWorkflow(m_pDoc).ApplyTrimmingSettings(tool);
        RetrimTarget(tool);
    }
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CChildFrame::OnTrimAsIs() {
    if (!SetMode(modeImported)) return;
    // The command does nothing more when as-is is already set, unlike OnTrimmingPropertiesApplied,
    // which trims afresh for tool 0.
    if (m_pDoc->m_nTrimTool == 0) return;
    CWait wait(this);
    CWorkflow(m_pDoc).TrimAsIs();
}

void CChildFrame::OnStitch() {
    CWait wait(this);
    CThumbView* pUpper = GetUpperStrip();
    CThumbView* pLower = m_nMode == modeImported ? GetLowerStrip() : nullptr;
    static const CImageList s_none;
    // The first list that is not empty is stitched: the upper selection, the lower selection, all
    // upper images, then all lower ones. With nothing selected above and three photographs
    // selected below, those three are used even if the working list is full.
    const CImageList* candidates[] = {
        pUpper ? pUpper->GetOrderedSelection() : nullptr,
        pLower ? pLower->GetOrderedSelection() : nullptr,
        pUpper ? pUpper->GetImageList() : nullptr,
        pLower ? pLower->GetImageList() : nullptr,
    };
    CImageList images;
    for (const CImageList* p : candidates)
        if (p && !p->empty()) {
            // Copied, so that a change to the strip's list during stitching does not alter the
            // images being stitched.
            images = *p;
            break;
        }
    CPanoramaImage* pPanorama = CWorkflow(m_pDoc).Stitch(images);
    if (!pPanorama) return;
    if (!SetMode(modePanorama)) return;
    DisplayImage(pPanorama, nullptr);
    m_pDoc->SetModifiedFlag(true);
}

void CChildFrame::OnNextPrevious(int step) {
    CWait wait(this);
    CImage* pShown = GetShownImage();
    if (m_nMode == modeSeam && dynamic_cast<CAlignImage*>(pShown) && HasSeamPair()) {
        OnNextPreviousSeam(step);
        return;
    }
    // Asked here because the next image often needs the same mode, and then SetMode returns at
    // once without asking about the target.
    if (!pShown || !CanLeaveTarget()) return;
    // The imported list is searched first, so an image found there steps among the photographs. An
    // image in neither list leaves the display unchanged.
    for (const CImageList* pList : {&m_pDoc->m_importedImages, &m_pDoc->m_workingImages}) {
        auto it = std::find(pList->begin(), pList->end(), pShown);
        if (it == pList->end()) continue;
        const int count = int(pList->size());
        // Adding count keeps the sum from being negative and makes the ends meet: of 5 images,
        // index 0 with step -1 gives 4, and index 4 with step 1 gives 0.
        const int index = (int(it - pList->begin()) + step + count) % count;
        ShowImage((*pList)[index], nullptr);
        return;
    }
}

void CChildFrame::OnDeleteSelected() {
    CWait wait(this);
    // A copy, since removing images may change the strip's selection while it is still being used.
    const CImageList selected = *GetActiveStrip()->GetOrderedSelection();
    CImage::ClearAllMarks();
    for (CImage* p : selected) p->MarkDependents();
    // A second loop is needed because one selected image may depend on another. If A and its
    // dependent B are both selected, marking A after clearing B would mark B again. Only images
    // that stay in the project should be detached.
    for (CImage* p : selected) p->ClearMark();
    CImage::DetachMarkedImages();
    m_pDoc->RemoveImages(selected);
    CImageList pairs;
    // An alignment pair is useless once either of its images is gone. The pairs are collected
    // first, because removing them inside the loop would change the list being walked.
    for (CImage* p : m_pDoc->m_allImages)
        if (auto* pPair = dynamic_cast<CAlignImage*>(p))
            if (!Contains(m_pDoc->m_allImages, pPair->m_pFirstImage) ||
                !Contains(m_pDoc->m_allImages, pPair->m_pSecondImage))
                pairs.push_back(p);
    m_pDoc->RemoveImages(pairs);
    OnImagesChanged();
    // The range covers the trimming, panorama, seam, enhance and crop modes, which together with
    // modeView work on a shown image. Without one the window returns to the imported images.
    if (!GetShownImage() && (m_nMode == modeView || (m_nMode >= modeTrimCropRect && m_nMode <= modeCrop)))
        SetMode(modeImported);
}

void CChildFrame::OnDuplicateSelected() {
    CThumbView* pStrip = GetActiveStrip();
    CImageList* pList = pStrip->GetImageList();
    if (!pList) return;
    // Walks a copy of the selection because adding to the strip's list may change it. Each clone
    // joins the list its original was selected from.
    for (CImage* p : CImageList(*pStrip->GetOrderedSelection())) m_pDoc->AddImage(p->Clone(), *pList);
}

void CChildFrame::OnRotate(int quarterTurns) {
    CImageList images;
    if (CThumbView* pStrip = GetActiveStrip()) images = *pStrip->GetOrderedSelection();
    else if (CImage* pShown = GetShownImage()) images.push_back(pShown);
    for (CImage* p : images) p->Rotate(quarterTurns);
    // A quarter turn swaps width and height, so a 4000 by 3000 image needs scroll sizes for 3000
    // by 4000. This is done for a selection in a strip too, since the pane may be showing one of
    // those images.
    if (CPanoramaView* pView = GetImagePane(); pView && pView->GetImage())
        pView->SetScrollSizes(CPanoramaView::ScrollSizeFor(pView->GetImage()));
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

/*
 * Keeps the stack of decorations over the image pane, along with the shown image, the target
 * prepared from it and the preview rectangle. Index 0 of m_decorations is the front, and the add
 * and remove methods keep a decoration's view pointer in step with its place in that list.
 * Finished drags arrive in OnDecorationChanged, which passes them to the target or to a shown
 * alignment image. Switching images forgets the target, so SetTarget has to come after SetImage.
 */
#include "image/decorations/CPanoramaView.h"

#include <algorithm>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

namespace {
// Classes of later parts, found by name so that the view does not depend on them.
bool IsKindOfName(const CObject* pObj, const char* className) {
    // The lookup runs on each call; a null object or a name that yields no class answers false.
    const CRuntimeClass* pClass = CRuntimeClass::FromName(className);
    return pObj && pClass && pObj->IsKindOf(pClass);
}
}  // namespace

bool CPanoramaView::IsFilterImage(const CImage* pImage) const { return IsKindOfName(pImage, "CFilterImage"); }
bool CPanoramaView::IsAlignImage(const CImage* pImage) const { return IsKindOfName(pImage, "CAlignImage"); }
bool CPanoramaView::IsSeam(const CDecoration* pDecoration) const { return IsKindOfName(pDecoration, "CSeam"); }

CPanoramaView::CPanoramaView() : m_previewRect(CRect{10, 10, 60, 60}) {}

CPanoramaView::~CPanoramaView() {
    // The derived window is gone already: detach without repainting.
    CDecorationList list;
    // Emptying the member list and clearing each view pointer first keeps a decoration's
    // destructor from calling back into this half-destroyed view.
    list.swap(m_decorations);
    m_pGrabbed = nullptr;
    for (CDecoration* p : list) {
        p->m_pView = nullptr;
        // The preview rectangle is a member, destroyed after this body, so deleting it here would
        // destroy it twice.
        if (p != &m_previewRect) delete p;
    }
    m_previewRect.m_pView = nullptr;
    if (OwnsPrintImage()) delete m_pPrintImage;
}

CSize CPanoramaView::ScrollSizeFor(const CImage* pImage) {
    if (!pImage) return {1, 1};
    // The fraction is cut off: 1001 pixels at zoom 0.5 give 500.
    return {int(pImage->GetWidth() * pImage->m_fZoom), int(pImage->GetHeight() * pImage->m_fZoom)};
}

void CPanoramaView::SetImage(CImage* pImage) {
    CSize size = ScrollSizeFor(pImage);
    if (CPanoramaDoc* pDoc = GetProject()) pDoc->SetCurrentImage(pImage);
    // The same image again keeps the target and its tool's decorations.
    if (pImage == m_pImage && size == m_sizeScroll) return;
    InvalidateAll();
    m_previewRect.SetImage(nullptr);
    // A changed zoom alone also gets here, with the same image, which must not be swapped out
    // while it is still shown.
    if (m_pImage && m_pImage != pImage) m_pImage->SwapOut();
    m_pImage = pImage;
    m_pTarget = nullptr;
    SetScrollSizes(size);
    InvalidateAll();
}

void CPanoramaView::SetTarget(CImage* pImage) {
    m_pTarget = pImage;
    // A preview of a target that was discarded (an enhancement left for a
    // crop) would draw a deleted image: only the project's images stay.
    CPanoramaDoc* pDoc = GetProject();
    CImage* pPreviewed = m_previewRect.GetImage();
    if (pDoc && pPreviewed && pPreviewed != pImage &&
        std::find(pDoc->m_allImages.begin(), pDoc->m_allImages.end(), pPreviewed) == pDoc->m_allImages.end())
        m_previewRect.SetImage(nullptr);
    // A filter target takes over a visible preview at once; its computed state is dropped so that
    // the preview does not show an old result.
    if (IsFilterImage(pImage) && IsPreviewShown()) {
        m_previewRect.SetImage(pImage);
        pImage->InvalidateComputed();
    }
}

void CPanoramaView::ForgetImagesNotIn(const std::vector<CImage*>& images) {
    // Pointers are only compared here, not followed, and a null pointer does not count as gone.
    auto gone = [&images](CImage* p) { return p && std::find(images.begin(), images.end(), p) == images.end(); };
    if (gone(m_pImage)) {
        m_pImage = nullptr;
        RemoveAllDecorations();
    }
    if (gone(m_pTarget)) {
        m_pTarget = nullptr;
        RemoveAllDecorations();
    }
}

CDecoration* CPanoramaView::GetFrontDecoration() const {
    return m_decorations.empty() ? nullptr : m_decorations.front();
}

bool CPanoramaView::HasDecoration(const CDecoration* pDecoration) const {
    return std::find(m_decorations.begin(), m_decorations.end(), pDecoration) != m_decorations.end();
}

// Brings a new or already listed decoration to index 0. With the list A B C, adding C gives C A B
// and repaints both A and C.
void CPanoramaView::AddDecoration(CDecoration* pDecoration) {
    if (!pDecoration) return;
    auto it = std::find(m_decorations.begin(), m_decorations.end(), pDecoration);
    // In an empty list begin() equals end(), so the second test keeps a new decoration from
    // passing for the front one.
    if (it == m_decorations.begin() && it != m_decorations.end()) return;
    if (it != m_decorations.end())
        m_decorations.erase(it);
    else if (pDecoration->GetView() && pDecoration->GetView() != this)
        pDecoration->SetView(nullptr);
    // The old front loses the active pen.
    if (!m_decorations.empty()) m_decorations.front()->Invalidate();
    m_decorations.insert(m_decorations.begin(), pDecoration);
    pDecoration->SetView(this);
    pDecoration->Invalidate();
}

void CPanoramaView::AddDecorationTail(CDecoration* pDecoration) {
    if (!pDecoration) return;
    auto it = std::find(m_decorations.begin(), m_decorations.end(), pDecoration);
    if (it != m_decorations.end()) {
        if (it + 1 == m_decorations.end()) return;
        // Has to be read before the erase, which invalidates the iterator. The return above
        // guarantees another element behind this one, so front() exists afterwards.
        bool wasFront = it == m_decorations.begin();
        m_decorations.erase(it);
        if (wasFront) m_decorations.front()->Invalidate();
    } else if (pDecoration->GetView() && pDecoration->GetView() != this) {
        pDecoration->SetView(nullptr);
    }
    m_decorations.push_back(pDecoration);
    pDecoration->SetView(this);
    pDecoration->Invalidate();
}

void CPanoramaView::RemoveDecoration(CDecoration* pDecoration) {
    auto it = std::find(m_decorations.begin(), m_decorations.end(), pDecoration);
    if (it == m_decorations.end()) return;
    // Later mouse and key events go through m_pGrabbed, so it must not outlive the decoration's
    // place in the list.
    if (pDecoration == m_pGrabbed) m_pGrabbed = nullptr;
    bool wasFront = it == m_decorations.begin();
    m_decorations.erase(it);
    pDecoration->SetView(nullptr);
    if (wasFront && !m_decorations.empty()) m_decorations.front()->Invalidate();
}

void CPanoramaView::DiscardDecoration(CDecoration* pDecoration) {
    if (!pDecoration || pDecoration == &m_previewRect || !HasDecoration(pDecoration)) return;
    RemoveDecoration(pDecoration);
    // Ownership moves to m_discarded, which OnLButtonUp empties as its last step.
    m_discarded.emplace_back(pDecoration);
}

void CPanoramaView::RemoveAllDecorations() {
    bool hadPreview = false;
    // Each decoration leaves the list before it is deleted. Deletion is immediate, unlike in
    // DiscardDecoration, so pointers held by callers are dead afterwards.
    while (!m_decorations.empty()) {
        CDecoration* p = m_decorations.front();
        RemoveDecoration(p);
        if (p == &m_previewRect)
            hadPreview = true;
        else
            delete p;
    }
    if (hadPreview) AddDecoration(&m_previewRect);
}

void CPanoramaView::OnDecorationChanged(CDecoration* pDecoration) {
    if (m_pTarget)
        m_pTarget->OnViewDecorationChanged(this, pDecoration);
    else if (IsAlignImage(m_pImage))
        m_pImage->OnViewDecorationChanged(this, pDecoration);
    // Moving the preview does not edit the decorations, so it returns before m_bChanged is set;
    // the target has already been told by then.
    if (pDecoration && pDecoration->IsKindOf(RUNTIME_CLASS(CPreviewRect))) {
        OnPreviewChanged();
        return;
    }
    m_bChanged = true;
    if (IsSeam(pDecoration)) OnSeamChanged(pDecoration);
}

void CPanoramaView::ShowPreview(bool bShow) {
    if (!bShow) {
        RemoveDecoration(&m_previewRect);
        return;
    }
    if (IsFilterImage(m_pTarget)) {
        m_previewRect.SetImage(m_pTarget);
        m_pTarget->InvalidateComputed();
    }
    // At the back, the other decorations are hit-tested before the preview and drawn over it.
    AddDecorationTail(&m_previewRect);
}

CPoint CPanoramaView::ClientToImage(CPoint client) const {
    CPoint scroll = GetScrollPosition();
    // Client (10, 20) at scroll position (100, 50) is image point (110, 70). The zoom plays no
    // part here.
    return {client.x + scroll.x, client.y + scroll.y};
}

void CPanoramaView::InvalidateImageRect(const CRect& imageRect) {
    CPoint scroll = GetScrollPosition();
    InvalidateRect({imageRect.left - scroll.x, imageRect.top - scroll.y, imageRect.right - scroll.x,
                    imageRect.bottom - scroll.y});
}

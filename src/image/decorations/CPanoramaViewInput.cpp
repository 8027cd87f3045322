// The image pane's routing of mouse and keys to decorations and images.
#include <algorithm>

#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"

namespace {
// Bits of m_nButtonMask, set while the view itself has seen that button go down. The initial -4
// has both clear and all higher bits set, so masking message flags drops unseen buttons but keeps
// Shift and Ctrl: 5 & -4 is 4.
constexpr int kLeftBit = 1, kRightBit = 2;
}  // namespace

bool CPanoramaView::ShowsAlignImage() const { return m_pImage && IsAlignImage(m_pImage); }

// Picks the decoration under the pointer and stores it in m_pGrabbed, where the next press, key or
// menu request finds it. Images are asked only if no decoration claims the point and the preview
// is hidden.
CursorId CPanoramaView::HoverTest(unsigned nFlags) {
    // Front to back: the first decoration that claims the point becomes active.
    for (CDecoration* p : m_decorations) {
        CursorId cursor = p->HitTest(m_ptLast.x, m_ptLast.y);
        if (cursor == kNoCursor) continue;
        m_pGrabbed = p;
        // This reorders the list being iterated, so the loop must not continue after it.
        if (p != GetFrontDecoration()) AddDecoration(p);
        return cursor;
    }
    m_pGrabbed = nullptr;
    CursorId cursor = kNoCursor;
    if (!IsPreviewShown() && m_pTarget)
        cursor = m_pTarget->OnViewMouseMove(this, nFlags, m_ptLast);
    else if (!IsPreviewShown() && ShowsAlignImage())
        cursor = m_pImage->OnViewMouseMove(this, nFlags, m_ptLast);
    return cursor != kNoCursor ? cursor : kCursorArrow;
}

void CPanoramaView::OnMouseMove(unsigned nFlags, CPoint client) {
    m_ptLast = ClientToImage(client);
    nFlags &= unsigned(m_nButtonMask);
    CursorId cursor = GetCursor();
    // While the left button is down no hit test runs: the grabbed decoration stays the same and
    // the cursor keeps its shape, even if the pointer leaves the figure.
    if (m_nButtonMask & kLeftBit) {
        if (m_pGrabbed)
            m_pGrabbed->OnMouseMove(nFlags, m_ptLast.x, m_ptLast.y);
        else if (IsPreviewShown())
            m_previewRect.OnMouseMove(nFlags, m_ptLast.x, m_ptLast.y);
        else if (ShowsAlignImage())
            m_pImage->OnViewMouseMove(this, nFlags, m_ptLast);
    } else if (m_nButtonMask & kRightBit) {
        // With only the right button down m_pGrabbed is left alone, so a context menu still refers
        // to the decoration that was under the pointer.
        cursor = kCursorArrow;
    } else {
        cursor = HoverTest(nFlags);
    }
    SetCursor(cursor);
}

void CPanoramaView::OnLButtonDown(unsigned nFlags, CPoint client) {
    // The left bit is added by hand because the mask gets it only on the next line. Flags 3 (both
    // buttons) become 1 if no right press was seen.
    nFlags &= unsigned(m_nButtonMask | kLeftBit);
    m_nButtonMask |= kLeftBit;
    SetCapture();
    m_ptLast = ClientToImage(client);
    const int x = m_ptLast.x, y = m_ptLast.y;
    if (CDecoration* p = m_pGrabbed) {
        // The cursor left by the last move or key decides between deleting and dragging.
        if (GetCursor() == kCursorDelete) {
            // Ctrl over a handle: the click deletes the decoration.
            RemoveDecoration(p);
            if (p != &m_previewRect) {
                m_bChanged = true;
                // The decoration has no view any more and cannot repaint itself, so the view does
                // it, reading the bounds before the delete. A preview rectangle is only taken out
                // of the list.
                InvalidateImageRect(p->GetBounds());
                delete p;
            }
            m_pGrabbed = nullptr;
            if (ShowsAlignImage()) OnAlignDecorationDeleted();
        } else {
            p->OnLButtonDown(nFlags, x, y);
        }
    } else if (IsPreviewShown()) {
        m_previewRect.OnLButtonDown(nFlags, x, y);
    } else {
        CDecoration* pNew = nullptr;
        if (m_pTarget)
            pNew = m_pTarget->OnViewLButtonDown(this, nFlags, x, y);
        else if (ShowsAlignImage())
            pNew = m_pImage->OnViewLButtonDown(this, nFlags, x, y);
        if (pNew) {
            m_pGrabbed = pNew;
            m_bChanged = true;
            // The press arrives before AddDecoration attaches the decoration to this view. Until
            // it has a view, its IsKeyDown answers false.
            pNew->OnLButtonDown(nFlags, x, y);
            AddDecoration(pNew);
        }
    }
}

void CPanoramaView::OnLButtonUp(unsigned nFlags, CPoint client) {
    // A release whose press the view did not see is ignored, so no drag ends that never began.
    if (!(m_nButtonMask & kLeftBit)) return;
    unsigned flags = nFlags & unsigned(m_nButtonMask);
    m_nButtonMask &= ~kLeftBit;
    ReleaseCapture();
    m_ptLast = ClientToImage(client);
    // The local pointer is needed because a decoration discarded during OnLButtonUp clears
    // m_pGrabbed; it stays alive in m_discarded for the NotifyChanged call.
    if (CDecoration* p = m_pGrabbed) {
        p->OnLButtonUp(flags, m_ptLast.x, m_ptLast.y);
        p->NotifyChanged();
    } else if (IsPreviewShown()) {
        m_previewRect.OnLButtonUp(flags, m_ptLast.x, m_ptLast.y);
        m_previewRect.NotifyChanged();
    }
    SetCursor(kCursorArrow);
    // With the left bit now clear this runs a fresh hover test, choosing the grabbed decoration
    // and cursor for the place of the release.
    OnMouseMove(nFlags, client);
    m_discarded.clear();
}

void CPanoramaView::OnRButtonDown(unsigned nFlags, CPoint client) {
    // Set before the move is routed, so that no hover test replaces the grabbed decoration.
    m_nButtonMask |= kRightBit;
    OnMouseMove(nFlags, client);
}

void CPanoramaView::OnRButtonUp(unsigned nFlags, CPoint client) {
    if (!(m_nButtonMask & kRightBit)) return;
    m_nButtonMask &= ~kRightBit;
    OnMouseMove(nFlags, client);
}

void CPanoramaView::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) {
    CursorId cursor = kNoCursor;
    // Just one receiver is asked, even if it answers kNoCursor, which leaves the cursor as it is.
    // Keys carry no position, so the last mouse point stands in.
    if (m_pGrabbed)
        cursor = m_pGrabbed->OnKeyDown(nChar, nRepCnt, nFlags, m_ptLast.x, m_ptLast.y);
    else if (m_pTarget)
        cursor = m_pTarget->OnViewKeyDown(this, nChar, nRepCnt, nFlags, m_ptLast);
    else if (ShowsAlignImage())
        cursor = m_pImage->OnViewKeyDown(this, nChar, nRepCnt, nFlags, m_ptLast);
    if (cursor != kNoCursor) SetCursor(cursor);
}

void CPanoramaView::OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags) {
    CursorId cursor = kNoCursor;
    if (m_pGrabbed)
        cursor = m_pGrabbed->OnKeyUp(nChar, nRepCnt, nFlags, m_ptLast.x, m_ptLast.y);
    else if (m_pTarget)
        cursor = m_pTarget->OnViewKeyUp(this, nChar, nRepCnt, nFlags, m_ptLast);
    else if (ShowsAlignImage())
        cursor = m_pImage->OnViewKeyUp(this, nChar, nRepCnt, nFlags, m_ptLast);
    if (cursor != kNoCursor) SetCursor(cursor);
}

int CPanoramaView::GetContextMenuAt(void* pWindow, CPoint point) {
    int menu = 0;
    // Unlike keys, a request answered with 0 passes on to the next candidate: grabbed decoration,
    // preview, target, shown image.
    if (m_pGrabbed) menu = m_pGrabbed->GetContextMenu(pWindow, point.x, point.y);
    if (!menu && IsPreviewShown()) menu = m_previewRect.GetContextMenu(pWindow, point.x, point.y);
    if (!menu && m_pTarget) menu = m_pTarget->GetViewContextMenu(pWindow, point.x, point.y, m_pImage);
    if (!menu && m_pImage) menu = m_pImage->GetViewContextMenu(pWindow, point.x, point.y, m_pImage);
    return menu;
}

void CPanoramaView::DrawDecorations(CDC* pDC) {
    // A copy: drawing must not be disturbed by a list change.
    CDecorationList list = m_decorations;
    // The copy holds only pointers, so Draw may reorder the view's list but must not delete a
    // decoration.
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->Draw(pDC);
}

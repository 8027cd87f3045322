/*
 * Draws a rectangle and lets it be dragged by a band around its outline, its size staying as it
 * was. A press stores the position in m_ptStart through StartMove, and each later move recomputes
 * the position from it. HitTest and the inherited Invalidate both rely on GetBounds.
 */
#include "image/decorations/CFixedSizeRect.h"

#include <algorithm>

#include "image/decorations/VirtualKeys.h"

IMPLEMENT_SERIAL(CFixedSizeRect, CDecoration, 1, false)

namespace {
bool Contains(const CRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
CRect Inflated(const CRect& r, int n) { return {r.left - n, r.top - n, r.right + n, r.bottom + n}; }
}  // namespace

CFixedSizeRect::CFixedSizeRect(const CFixedSizeRect& other) : CDecoration(other), m_ptStart(other.m_ptStart) {}

void CFixedSizeRect::DrawAt(CDC* pDC, int dx, int dy, float scale) {
    if (!IsShown()) return;
    int saved = pDC->SaveDC();
    pDC->SelectPen(ChoosePen());
    // The edges are scaled, not the size: at scale 0.5, m_x = 3 and m_cx = 4 give edges 1 and 3.
    pDC->Rectangle({dx + int(scale * m_x), dy + int(scale * m_y), dx + int(scale * (m_x + m_cx)),
                    dy + int(scale * (m_y + m_cy))});
    pDC->RestoreDC(saved);
}

CursorId CFixedSizeRect::HitTest(int x, int y) {
    if (!m_bVisible || !m_bMovable) return kNoCursor;
    // A band from 10 pixels inside the outline to 5 pixels outside it.
    CRect bounds = GetBounds();
    // When a side is 20 pixels or less the inner rectangle contains no point, so the whole inside
    // can be grabbed.
    if (!Contains(Inflated(bounds, 5), x, y) || Contains(Inflated(bounds, -10), x, y)) return kNoCursor;
    return IsKeyDown(VK_CONTROL) ? kCursorDelete : kCursorHand;
}

void CFixedSizeRect::OnLButtonDown(unsigned, int x, int y) {
    if (m_bVisible && m_bMovable) StartMove(m_ptStart, x, y);
}

void CFixedSizeRect::OnMouseMove(unsigned, int x, int y) {
    if (m_bVisible && m_bMovable) MoveWithPointer(m_ptStart, x, y);
}

// Puts the edges in order for a negative size: m_x = 50 with m_cx = -20 spans 30 to 50.
CRect CFixedSizeRect::GetBounds() const {
    int r = m_x + m_cx, b = m_y + m_cy;
    return {std::min(m_x, r), std::min(m_y, b), std::max(m_x, r), std::max(m_y, b)};
}

CDecoration* CFixedSizeRect::Clone() const { return new CFixedSizeRect(*this); }

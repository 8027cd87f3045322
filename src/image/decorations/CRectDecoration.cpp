/*
 * Draws a rectangle's outline and lets the mouse resize it by its edges and corners. HitTest must
 * run first: it records which handle is near the mouse, with the edges that will move and stay.
 * OnLButtonDown then stores the grab point, and OnMouseMove derives position and size afresh from
 * these values. The handle is kept as a cursor id, which also tells OnMouseMove which axis is
 * locked.
 */
#include "image/decorations/CRectDecoration.h"

#include <cstdlib>

#include "image/decorations/VirtualKeys.h"

IMPLEMENT_SERIAL(CRectDecoration, CDecoration, 1, false)

namespace {
constexpr int kGrip = 5;   // how near a handle the mouse must be, in pixels
bool Near(int a, int b) { return std::abs(a - b) <= kGrip; }
}  // namespace

CRectDecoration::CRectDecoration(const CRectDecoration& other)
    : CDecoration(other), m_nHandle(other.m_nHandle), m_nMoveX(other.m_nMoveX),
      m_nMoveY(other.m_nMoveY), m_nFixX(other.m_nFixX), m_nFixY(other.m_nFixY) {}

// Scales the far edges rather than the size, so rectangles sharing an edge still share it on
// screen. With m_x = 3, m_cx = 3 and scale 0.5 the right edge is 3; a separately truncated width
// would give 2.
CRect CRectDecoration::ScaledRect(int dx, int dy, float scale) const {
    return {dx + int(scale * m_x), dy + int(scale * m_y), dx + int(scale * (m_x + m_cx)),
            dy + int(scale * (m_y + m_cy))};
}

void CRectDecoration::DrawOutline(CDC* pDC, int dx, int dy, float scale) {
    if (!IsShown()) return;
    int saved = pDC->SaveDC();   // the device's pen comes back afterwards
    pDC->SelectPen(ChoosePen());
    pDC->Rectangle(ScaledRect(dx, dy, scale));
    pDC->RestoreDC(saved);
}

void CRectDecoration::DrawAt(CDC* pDC, int dx, int dy, float scale) { DrawOutline(pDC, dx, dy, scale); }

CursorId CRectDecoration::HitTest(int x, int y) {
    m_nHandle = 0;
    if (!m_bVisible || !m_bMovable) return kNoCursor;
    const int L = m_x, T = m_y, R = m_x + m_cx, B = m_y + m_cy;
    auto set = [this](int handle, int moveX, int moveY, int fixX, int fixY) {
        m_nHandle = handle;
        m_nMoveX = moveX, m_nMoveY = moveY, m_nFixX = fixX, m_nFixY = fixY;
    };
    // The left edge is tested before the right, so a rectangle narrower than the grip is grabbed
    // at its left.
    if (Near(x, L)) {
        if (Near(y, T))
            set(kCursorSizeNWSE, L, T, R, B);
        else if (Near(y, B))
            set(kCursorSizeNESW, L, B, R, T);
        else if (T < y && y < B)
            set(kCursorSizeWE, L, 0, R, 0);
    } else if (Near(x, R)) {
        if (Near(y, T))
            set(kCursorSizeNESW, R, T, L, B);
        else if (Near(y, B))
            set(kCursorSizeNWSE, R, B, L, T);
        else if (T < y && y < B)
            set(kCursorSizeWE, R, 0, L, 0);
    } else if (L < x && x < R) {
        if (Near(y, T))
            set(kCursorSizeNS, 0, T, 0, B);
        else if (Near(y, B))
            set(kCursorSizeNS, 0, B, 0, T);
    }
    if (m_nHandle != 0 && IsKeyDown(VK_CONTROL)) {
        m_nHandle = 0;
        return kCursorDelete;
    }
    return m_nHandle;
}

void CRectDecoration::OnLButtonDown(unsigned, int x, int y) {
    if (!m_bVisible || !m_bMovable) return;
    if (m_nHandle == 0) {
        // Off the handles: a new rectangle is drawn from the click point.
        m_nMoveX = m_nFixX = x;
        m_nMoveY = m_nFixY = y;
    }
    m_ptGrab = {x, y};
}

void CRectDecoration::OnLButtonUp(unsigned, int, int) {}

void CRectDecoration::OnMouseMove(unsigned, int x, int y) {
    if (!m_bVisible || !m_bMovable) return;
    // Invalidated before and after the change, so that both the old and the new extent are
    // covered.
    Invalidate();
    if (m_nHandle != kCursorSizeNS) {
        // Keeps the grab offset: an edge at 100 grabbed at 103 goes to 117 when the mouse is at
        // 120.
        int mx = x + (m_nMoveX - m_ptGrab.x);
        // Dragging past the fixed edge flips the rectangle: fixed 50 and moving 30 give m_x = 30
        // and m_cx = 20, never a negative width.
        m_x = std::min(mx, m_nFixX);
        m_cx = std::abs(mx - m_nFixX);
    }
    if (m_nHandle != kCursorSizeWE) {
        int my = y + (m_nMoveY - m_ptGrab.y);
        m_y = std::min(my, m_nFixY);
        m_cy = std::abs(my - m_nFixY);
    }
    Invalidate();
}

CDecoration* CRectDecoration::Clone() const { return new CRectDecoration(*this); }

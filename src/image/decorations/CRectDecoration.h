#pragma once
#include "image/decorations/CDecoration.h"

// A rectangle resized by its edge and corner handles (5-pixel grip). It is
// not moved as a whole; a drag that starts off the handles draws a new
// rectangle from the click point. Seams reuse this behaviour.
class CRectDecoration : public CDecoration {
    DECLARE_SERIAL(CRectDecoration)
public:
    CRectDecoration() = default;
    explicit CRectDecoration(const CRect& rect) : CDecoration(rect) {}
    CRectDecoration(int x, int y, int cx, int cy) : CDecoration(x, y, cx, cy) {}
    CRectDecoration(const CRectDecoration& other);

    void DrawAt(CDC* pDC, int dx, int dy, float scale) override;
    CursorId HitTest(int x, int y) override;
    void OnLButtonDown(unsigned nFlags, int x, int y) override;
    void OnLButtonUp(unsigned nFlags, int x, int y) override;
    void OnMouseMove(unsigned nFlags, int x, int y) override;
    CDecoration* Clone() const override;

    // The outline at an offset and scale (each edge dx + trunc(scale * edge)).
    CRect ScaledRect(int dx, int dy, float scale) const;
    // The rectangle's outline in the chosen pen.
    void DrawOutline(CDC* pDC, int dx, int dy, float scale);

    // The standard cursor of the handle found by the last hit test (0: none).
    int m_nHandle = 0;
    // At the start of a drag: the moving and the fixed edge per direction.
    int m_nMoveX = 0, m_nMoveY = 0;
    int m_nFixX = 0, m_nFixY = 0;
};

#pragma once
#include "image/decorations/CDecoration.h"

// A rectangle of fixed size that can only be moved, grabbed near its outline.
class CFixedSizeRect : public CDecoration {
    DECLARE_SERIAL(CFixedSizeRect)
public:
    CFixedSizeRect() = default;
    CFixedSizeRect(int x, int y, int cx, int cy) : CDecoration(x, y, cx, cy) {}
    CFixedSizeRect(const CFixedSizeRect& other);

    void DrawAt(CDC* pDC, int dx, int dy, float scale) override;
    CursorId HitTest(int x, int y) override;
    void OnLButtonDown(unsigned nFlags, int x, int y) override;
    void OnMouseMove(unsigned nFlags, int x, int y) override;
    CRect GetBounds() const override;
    CDecoration* Clone() const override;

    CPoint m_ptStart;   // position at the start of a drag
};

#pragma once
#include "image/decorations/CDecoration.h"

// An L-shaped marker of one corner of a photograph (0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left) with arms m_cx x m_cy. Moved as a whole;
// when dropped it snaps to the nearest true corner of the shown image
// (unless Alt is held).
class CCorner : public CDecoration {
    DECLARE_SERIAL(CCorner)
public:
    CCorner() = default;
    CCorner(int x, int y, int corner);
    CCorner(const CCorner& other);

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    void DrawAt(CDC* pDC, int dx, int dy, float scale) override;
    CursorId HitTest(int x, int y) override;
    void OnLButtonDown(unsigned nFlags, int x, int y) override;
    void OnLButtonUp(unsigned nFlags, int x, int y) override;
    void OnMouseMove(unsigned nFlags, int x, int y) override;
    CRect GetBounds() const override;
    CDecoration* Clone() const override;

    virtual void SetCorner(int corner);
    int GetCorner() const { return m_nCorner; }
    // The signed arms: from the corner point into the photograph.
    CSize GetArms() const;
    // Moves the corner onto the nearest edge corner of the shown image;
    // false (and unmoved) when the search finds none.
    bool Snap();

    int m_nCorner = 0;
    CPoint m_ptStart;   // position at the start of a drag
};

#pragma once
#include "image/decorations/CRectDecoration.h"

// A point or vector in image pixels with fractional coordinates.
struct CDoublePoint {
    double x = 0, y = 0;
    bool operator==(const CDoublePoint&) const = default;
};

// A cropping rectangle that can be rotated: a centre line from m_ptStart to
// m_ptEnd with the height m_nTop above it (against the normal) and m_nBottom
// below it. Handles: 1-4 corners, 5-6 the line's ends, 7-10 the sides
// (top, right, bottom, left), 11 the centre line itself.
class CCropRect : public CRectDecoration {
    DECLARE_SERIAL(CCropRect)
public:
    CCropRect();
    explicit CCropRect(const CRect& rect);
    CCropRect(int x, int y, int cx, int cy);
    CCropRect(double x0, double y0, double x1, double y1, int top, int bottom);
    CCropRect(const CCropRect& other);

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    void DrawAt(CDC* pDC, int dx, int dy, float scale) override;
    CursorId HitTest(int x, int y) override;
    void OnLButtonDown(unsigned nFlags, int x, int y) override;
    void OnLButtonUp(unsigned nFlags, int x, int y) override;
    void OnMouseMove(unsigned nFlags, int x, int y) override;
    CRect GetBounds() const override;
    CDecoration* Clone() const override;

    virtual CDoublePoint GetCorner(int i) const;
    // Direction and normal from the line, then the four corners.
    virtual void Recompute();

    CDoublePoint m_ptStart, m_ptEnd;
    CDoublePoint m_vecDir{1, 0};
    CDoublePoint m_vecNormal{0, 1};
    CDoublePoint m_ptCorner[4];
    int m_nTop = 0, m_nBottom = 0;
    // The geometry at left button down, the base of a drag.
    CDoublePoint m_ptSavedStart, m_ptSavedEnd;
    CDoublePoint m_vecSavedDir{1, 0};
    CDoublePoint m_vecSavedNormal{0, 1};
    int m_nSavedTop = 0, m_nSavedBottom = 0;
    // The handle of the last hit test, 0..11 (shadows the base's cursor).
    int m_nHandle = 0;

private:
    void InitFromRect(int left, int top, int right, int bottom);
};

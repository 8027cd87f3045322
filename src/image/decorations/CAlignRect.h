#pragma once
#include <cstdint>

#include "image/decorations/CRectDecoration.h"

class CAlignRect;

// Implemented by the image that can render the comparison picture of a
// fine-tune rectangle (the alignment image of a seam).
class CRectPreviewSource {
public:
    virtual ~CRectPreviewSource() = default;
    // The picture of the rectangle's bounds: GetBounds().Width() x Height()
    // pixels of four bytes (blue, green, red, flag), rows top-down. Owned by
    // the source and valid until its next call; null when unavailable.
    virtual const uint8_t* GetRectPreview(const CAlignRect& rect) = 0;
};

// A fine-tune rectangle with the displacement (dx, dy) that a match found
// for it, drawn as an arrow from its centre; the arrow keys change it.
class CAlignRect : public CRectDecoration {
    DECLARE_SERIAL(CAlignRect)
public:
    CAlignRect() = default;
    explicit CAlignRect(const CRect& rect) : CRectDecoration(rect) {}
    CAlignRect(const CAlignRect& other);

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    void DrawAt(CDC* pDC, int dx, int dy, float scale) override;
    CursorId OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags, int x, int y) override;
    // The bounds and the arrow, which may reach beyond them.
    void Invalidate() override;
    CDecoration* Clone() const override;

    int m_nDx = 0, m_nDy = 0;

private:
    void DrawPreview(CDC* pDC, int dx, int dy, float scale);
};

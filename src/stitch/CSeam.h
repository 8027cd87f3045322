#pragma once
#include "image/decorations/CRectDecoration.h"

class CImage;
class CPanoramaImage;

// The blend band between two neighbours of a panorama, in canvas pixels: x
// and width are the band, y and height the pair's overlap rows. Its run-time
// class names CDecoration as its base (a seam is not a kind of
// CRectDecoration for kind-of tests), but it reuses the rectangle's handles.
// A seam is found by its pair (CPanoramaImage::FindSeam).
class CSeam : public CRectDecoration {
    DECLARE_SERIAL(CSeam)
public:
    CSeam() = default;
    CSeam(int x, int y, int cx, int cy);
    CSeam(const CSeam& other);   // same rectangle and links, cloned lists
    ~CSeam() override;

    // The decoration record, both lists, then the links: left, panorama,
    // owner, right.
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    CDecoration* Clone() const override;
    // Top or bottom edge between the sides: the edit handle (cursor 178,
    // the drag would move that edge); left or right edge between top and
    // bottom: that edge is dragged (west-east cursor).
    CursorId HitTest(int x, int y) override;
    // The rectangle inflated by 1 on every side.
    CRect GetBounds() const override;
    // The edit handle drags its horizontal edge only.
    void OnMouseMove(unsigned nFlags, int x, int y) override;

    void SetLeftImage(CImage* p) { m_pLeftImage = p; }
    void SetPanorama(CPanoramaImage* p) { m_pPanorama = p; }
    void SetOwnerImage(CImage* p) { m_pOwnerImage = p; }
    void SetRightImage(CImage* p) { m_pRightImage = p; }
    // Whether the current drag is on the edit handle.
    bool IsEditHandle() const { return m_nHandle == kCursorEdit; }

    // Fields, in declaration order (links not owned; lists owned).
    CImage* m_pLeftImage = nullptr;
    CImage* m_pOwnerImage = nullptr;
    CImage* m_pRightImage = nullptr;
    CPanoramaImage* m_pPanorama = nullptr;
    CDecorationList m_listFirst;
    CDecorationList m_listSecond;
};

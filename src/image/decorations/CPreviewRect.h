#pragma once
#include "image/decorations/CRectDecoration.h"

class CImage;

// A rectangle that shows an image inside it (the enhanced image being
// prepared). The image is not owned and not stored in the project file.
class CPreviewRect : public CRectDecoration {
    DECLARE_SERIAL(CPreviewRect)
public:
    CPreviewRect() = default;
    explicit CPreviewRect(const CRect& rect) : CRectDecoration(rect) {}
    CPreviewRect(const CPreviewRect& other);

    void DrawAt(CDC* pDC, int dx, int dy, float scale) override;
    void OnLButtonDown(unsigned nFlags, int x, int y) override;
    CDecoration* Clone() const override;

    virtual void SetImage(CImage* pImage) { m_pImage = pImage; }
    virtual CImage* GetImage() const { return m_pImage; }

    CImage* m_pImage = nullptr;
};

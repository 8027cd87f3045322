#include "image/decorations/CPreviewRect.h"

#include "image/CImage.h"

IMPLEMENT_SERIAL(CPreviewRect, CRectDecoration, 1, false)

CPreviewRect::CPreviewRect(const CPreviewRect& other) : CRectDecoration(other), m_pImage(other.m_pImage) {}

void CPreviewRect::DrawAt(CDC* pDC, int dx, int dy, float scale) {
    if (IsShown() && m_pImage) {
        // The device offers only exclusion: clip to the rectangle by cutting
        // away the four bands of the clip box around it.
        CRect r = ScaledRect(dx, dy, scale);
        CRect clip = pDC->GetClipBox();
        int saved = pDC->SaveDC();
        auto exclude = [pDC](const CRect& band) {
            if (!band.IsEmpty()) pDC->ExcludeClipRect(band);
        };
        exclude({clip.left, clip.top, clip.right, r.top});
        exclude({clip.left, r.bottom, clip.right, clip.bottom});
        exclude({clip.left, r.top, r.left, r.bottom});
        exclude({r.right, r.top, clip.right, r.bottom});
        m_pImage->DrawScaled(pDC, float(dx), float(dy), scale, -1);
        pDC->RestoreDC(saved);
    }
    DrawOutline(pDC, dx, dy, scale);
}

void CPreviewRect::OnLButtonDown(unsigned nFlags, int x, int y) {
    // The preview is computed for the rectangle's place: the next drawing redoes it.
    if (m_pImage) m_pImage->InvalidateComputed();
    CRectDecoration::OnLButtonDown(nFlags, x, y);
}

CDecoration* CPreviewRect::Clone() const { return new CPreviewRect(*this); }

// Painting the image pane.
#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"

void CPanoramaView::OnDraw(CDC* pDC) {
    CRect clip = pDC->GetClipBox();
    if (clip.Width() <= 0 || clip.Height() <= 0) return;
    const CSize client = GetClientSize();
    const CPoint origin = GetScrollPosition();
    if (m_pImage && pDC->IsPrinting()) {
        CImage* pPrint = m_pPrintImage ? m_pPrintImage : m_pImage;
        float zoom = pPrint->m_fZoom;
        float x = (pDC->GetDeviceCaps(CDC::HORZRES) - zoom * pPrint->GetWidth()) * 0.5f;
        float y = (pDC->GetDeviceCaps(CDC::VERTRES) - zoom * pPrint->GetHeight()) * 0.5f;
        pPrint->DrawScaled(pDC, x, y, zoom, m_nOrientation);
    } else if (m_pImage) {
        // The preview rectangle paints its own image: keep the shown one out of it.
        int saved = 0;
        bool bExclude = IsPreviewShown() && m_previewRect.GetImage();
        if (bExclude) {
            saved = pDC->SaveDC();
            CPoint p = m_previewRect.GetPosition();
            CSize s = m_previewRect.GetSize();
            pDC->ExcludeClipRect({p.x, p.y, p.x + s.cx, p.y + s.cy});
        }
        m_pImage->Draw(pDC, -1);
        if (bExclude) pDC->RestoreDC(saved);
        const int w = m_pImage->GetWidth(), h = m_pImage->GetHeight();
        if (w < client.cx) pDC->FillRect({w, 0, w + client.cx, h + client.cy}, 255, 255, 255);
        if (h < client.cy) pDC->FillRect({0, h, w + client.cx, h + client.cy}, 255, 255, 255);
    } else if (!pDC->IsPrinting()) {
        pDC->FillRect({origin.x, origin.y, origin.x + client.cx, origin.y + client.cy}, 255, 255, 255);
    }
    // Decorations are for editing on the screen; on a page they would land
    // at their image coordinates, away from the centred picture.
    if (!pDC->IsPrinting()) DrawDecorations(pDC);
}

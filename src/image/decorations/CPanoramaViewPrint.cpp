// Printing the shown image fitted to the page.
#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "imageops/CResampledImage.h"
#include "project/CPanoramaDoc.h"

CImage* CPanoramaView::PreparePrint(int pageWidth, int pageHeight, bool bPreview) {
    EndPrint();
    if (!m_pImage || m_pImage->GetWidth() <= 0 || m_pImage->GetHeight() <= 0 || pageWidth <= 0 || pageHeight <= 0)
        return nullptr;
    const double sx = static_cast<double>(pageWidth) / m_pImage->GetWidth();
    const double sy = static_cast<double>(pageHeight) / m_pImage->GetHeight();
    const bool bFitHeight = sx > sy;
    const double scale = bFitHeight ? sy : sx;
    m_fZoomBeforePrint = m_pImage->m_fZoom;
    if (scale >= 1 || bPreview) {
        m_pImage->m_fZoom = static_cast<float>(scale);
        m_pPrintImage = m_pImage;
        return m_pPrintImage;
    }
    // Fewer pixels than the page has dots: printing through a page-sized
    // copy keeps the printer's data and the rendering small.
    // The aspect mode makes the other side follow the fitted one.
    auto* pCopy = new CResampledImage(m_pImage, pageWidth, pageHeight, true, bFitHeight ? 2 : 1, "print", 0, 0);
    if (CPanoramaDoc* pDoc = GetProject()) {
        pCopy->SetDocument(pDoc);
        pCopy->SetCorrection(&pDoc->m_colorCorrection);
    } else if (m_pImage->m_pCorrection) {
        pCopy->SetCorrection(m_pImage->m_pCorrection);
    }
    pCopy->SetDecorations(&m_decorations);
    if (!pCopy->ApplyDecorations(&pCopy->m_decorations)) {
        delete pCopy;
        m_pPrintImage = m_pImage;
        return m_pPrintImage;
    }
    // Computed now: the page is laid out from its size.
    pCopy->Update(0);
    m_pPrintImage = pCopy;
    return m_pPrintImage;
}

void CPanoramaView::EndPrint() {
    if (!m_pPrintImage) return;
    if (OwnsPrintImage())
        delete m_pPrintImage;
    else
        m_pPrintImage->m_fZoom = m_fZoomBeforePrint;
    m_pPrintImage = nullptr;
}

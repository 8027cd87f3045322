/*
 * Sorts images and decorations by their class for the base view and reacts to two edits made in
 * it. The class tests use dynamic_cast, which also gives null for a null pointer, so "no image"
 * simply counts as "not of that kind". A changed seam runs through one method: it is clamped,
 * compared with the panorama's own copy, and only then passed on.
 */
#include "app/CPanoramaPane.h"

#include <algorithm>

#include "imageops/CFilterImage.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "project/CPanoramaDoc.h"
#include "stitch/CSeam.h"

bool CPanoramaPane::IsFilterImage(const CImage* pImage) const {
    return dynamic_cast<const CFilterImage*>(pImage) != nullptr;
}

bool CPanoramaPane::IsAlignImage(const CImage* pImage) const {
    return dynamic_cast<const CAlignImage*>(pImage) != nullptr;
}

bool CPanoramaPane::IsSeam(const CDecoration* pDecoration) const {
    return dynamic_cast<const CSeam*>(pDecoration) != nullptr;
}

void CPanoramaPane::OnAlignDecorationDeleted() {
    auto* pPair = dynamic_cast<CAlignImage*>(GetImage());
    if (!pPair) return;
    if (auto* pFirst = dynamic_cast<CAlignableImage*>(pPair->m_pFirstImage)) pFirst->FreeGrid();
}

void CPanoramaPane::RequestSeamEdit(CPanoramaImage* pPanorama, CImage* a, CImage* b) {
    if (m_onSeamEdit) m_onSeamEdit(pPanorama, a, b);
}

namespace {
// The overlap of a seam's pair: the later image's overlap with its
// reference, whichever side of the band each one lies on.
CRect PairRect(CPanoramaImage* pPanorama, const CImage* a, const CImage* b) {
    const CRect r = pPanorama->GetPairRect(a, b);
    return r.IsEmpty() ? pPanorama->GetPairRect(b, a) : r;
}
}  // namespace

void CPanoramaPane::OnSeamChanged(CDecoration* pDecoration) {
    auto* pSeam = dynamic_cast<CSeam*>(pDecoration);
    CPanoramaImage* pPanorama = pSeam ? pSeam->m_pPanorama : nullptr;
    if (!pPanorama) return;
    CImage* a = pSeam->m_pLeftImage;
    CImage* b = pSeam->m_pRightImage;
    if (pSeam->IsEditHandle()) {
        RequestSeamEdit(pPanorama, a, b);
        return;
    }
    // The clamp works on the left and right edges only; top and bottom stay as dropped.
    const CRect overlap = PairRect(pPanorama, a, b);
    const int top = pSeam->m_y, bottom = pSeam->m_y + pSeam->m_cy;
    const int left = std::max(pSeam->m_x, overlap.left);
    int right = std::min(pSeam->m_x + pSeam->m_cx, overlap.right);
    // With an overlap of 100 to 200 and a seam dropped at 90 to 105, left becomes 100 and right
    // 105, which is widened to 110.
    if (right < left + 10) right = left + 10;
    if (left != pSeam->m_x || right != pSeam->m_x + pSeam->m_cx) pSeam->SetRect(left, top, right, bottom);
    // Compared after the clamp, so a seam pushed back to where it was does not mark the project as
    // modified.
    const CSeam* pKept = pPanorama->FindSeam(a, b);
    if (pKept && pKept->m_x == pSeam->m_x && pKept->m_y == pSeam->m_y && pKept->m_cx == pSeam->m_cx &&
        pKept->m_cy == pSeam->m_cy)
        return;
    if (CPanoramaDoc* pDoc = pPanorama->m_pDoc) pDoc->SetModifiedFlag(true);
    pPanorama->PropagateRecipeChange();
    // The seams are handed over before the pair is redrawn and reblended, which work on the
    // panorama.
    pPanorama->SetDecorations(GetDecorations());
    pPanorama->RedrawPair(a, b);
    pPanorama->ReblendPair(a, b);
    InvalidateAll();
}

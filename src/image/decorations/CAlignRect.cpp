/*
 * Draws a rectangle whose displacement can be nudged with the arrow keys. Painting puts down the
 * comparison picture, then the outline, then an arrow from the centre by (m_nDx, m_nDy). The keys
 * change that pair, the archive stores it, and Invalidate derives the arrow's area from it, so a
 * change needs an Invalidate both before and after.
 */
#include "image/decorations/CAlignRect.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <cmath>

#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "image/decorations/VirtualKeys.h"
#include "platform/CAllocator.h"
#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CAlignRect, CRectDecoration, 1, false)

namespace {
CRect Intersect(const CRect& a, const CRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
}  // namespace

CAlignRect::CAlignRect(const CAlignRect& other) : CRectDecoration(other), m_nDx(other.m_nDx), m_nDy(other.m_nDy) {}

void CAlignRect::Serialize(CArchive& ar) {
    // Calls CDecoration directly, not CRectDecoration. The displacement follows as two 32-bit
    // values, dx before dy, and loading must keep that order.
    CDecoration::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t(m_nDx) << int32_t(m_nDy);
    } else {
        m_nDx = ReadCoordinate(ar);
        m_nDy = ReadCoordinate(ar);
    }
}

void CAlignRect::DrawPreview(CDC* pDC, int dx, int dy, float scale) {
    CImage* pImage = m_pView ? m_pView->GetImage() : nullptr;
    if (!pImage) return;
    CRect clip = pDC->GetClipBox();
    CRect paint = Intersect(clip, {dx, dy, int(std::floor(dx + scale * pImage->GetWidth())),
                                   int(std::floor(dy + scale * pImage->GetHeight()))});
    // The picture is copied pixel for pixel, so it is shown only at zoom 1; the offsets below rely
    // on that and leave out scale.
    if (paint.IsEmpty() || scale < 0.9999f || scale > 1.0001f) return;
    CRect bounds = GetBounds();
    CRect device{bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy};
    CRect part = Intersect(paint, device);
    if (part.IsEmpty()) return;
    auto* pSource = dynamic_cast<CRectPreviewSource*>(pImage);
    const uint8_t* pPicture = pSource ? pSource->GetRectPreview(*this) : nullptr;
    if (!pPicture) return;
    // Strips of about 64 KB of the picture. The device takes bottom-up rows,
    // so each strip's part is turned over into a scratch bitmap.
    const int width = bounds.Width(), partWidth = part.Width();
    // part is not empty, so width is at least 1 here. A width of 200 gives 65536 / 800 = 81 rows;
    // a picture row above 64 KB still gets a strip of one.
    const int rows = std::max(1, 65536 / (4 * width));
    const size_t stride = size_t(4) * partWidth;
    auto* strip = static_cast<uint8_t*>(CAllocator::Allocate(stride * std::min(rows, part.Height())));
    const int srcX = part.left - device.left;
    for (int top = part.top; top < part.bottom; top += rows) {
        int n = std::min(rows, part.bottom - top);
        int firstRow = top - device.top;   // picture row of the strip's top
        // Picture row k of a strip lands in row n - 1 - k: with n = 3, rows 0, 1, 2 go to 2, 1, 0.
        for (int k = 0; k < n; k++)
            std::copy_n(pPicture + (size_t(width) * (firstRow + k) + srcX) * 4, stride,
                        strip + stride * (n - 1 - k));
        // The strip's top row is the last row in memory.
        pDC->StretchBits(part.left, top, partWidth, n, 0, firstRow, partWidth, n, strip + stride * (n - 1),
                         partWidth, firstRow, n);
    }
    CAllocator::Free(strip);
}

void CAlignRect::DrawAt(CDC* pDC, int dx, int dy, float scale) {
    DrawPreview(pDC, dx, dy, scale);
    DrawOutline(pDC, dx, dy, scale);
    if (!IsShown()) return;
    // The displacement as an arrow from the centre, in image coordinates.
    CRect bounds = GetBounds();
    int cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    int saved = pDC->SaveDC();
    pDC->SelectPen(ChoosePen());
    pDC->MoveTo(cx, cy);
    pDC->LineTo(cx + m_nDx, cy + m_nDy);
    pDC->RestoreDC(saved);
}

void CAlignRect::Invalidate() {
    CRectDecoration::Invalidate();
    if (!m_pView) return;
    CRect bounds = GetBounds();
    int cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    // The displacement may be negative, hence min and max. With cx = 50 and m_nDx = -10 the area
    // spans x from 39 to 52.
    CRect arrow{std::min(cx, cx + m_nDx) - 1, std::min(cy, cy + m_nDy) - 1, std::max(cx, cx + m_nDx) + 2,
                std::max(cy, cy + m_nDy) + 2};
    m_pView->InvalidateImageRect(arrow);
}

CursorId CAlignRect::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags, int x, int y) {
    int ux = 0, uy = 0;
    switch (nChar) {
    case VK_LEFT: ux = -1; break;
    case VK_UP: uy = -1; break;
    case VK_RIGHT: ux = 1; break;
    case VK_DOWN: uy = 1; break;
    default: return CRectDecoration::OnKeyDown(nChar, nRepCnt, nFlags, x, y);
    }
    // Ctrl and Shift multiply: 10 with either, 100 with both.
    int step = 1;
    if (IsKeyDown(VK_CONTROL)) step *= 10;
    if (IsKeyDown(VK_SHIFT)) step *= 10;
    // The displacement stays short of the rectangle's own size.
    CRect bounds = GetBounds();
    // A width of 40 allows -39 to 39. The floor of 0 keeps the lower limit from passing the upper,
    // which std::clamp requires.
    int wx = std::max(0, bounds.Width() - 1), wy = std::max(0, bounds.Height() - 1);
    // Marks the old arrow's area while m_nDx and m_nDy still describe it; the second call marks
    // the new one.
    Invalidate();
    m_nDx = std::clamp(m_nDx + ux * step, -wx, wx);
    m_nDy = std::clamp(m_nDy + uy * step, -wy, wy);
    Invalidate();
    return kNoCursor;
}

CDecoration* CAlignRect::Clone() const { return new CAlignRect(*this); }

void CAlignRect::Describe(CFieldWriter& w) const {
    CDecoration::Describe(w);
    w.Int("m_nDx", m_nDx);
    w.Int("m_nDy", m_nDy);
}

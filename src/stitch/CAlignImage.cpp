/*
 * Superimposes two images at an adjustable offset and measures how far they disagree locally.
 * Update refreshes the sources and makes the store, while ComputeRect fills the requested area
 * through PrepareSources and CompositeRow; a change of offset invalidates what was computed. A
 * drawn rectangle passes from OnViewLButtonDown through OnViewDecorationChanged to MeasureRect,
 * which stores a displacement in it, and GetRectPreview then shows both images shifted by their
 * shares of that displacement. The two images are held by plain pointers and are not deleted here.
 */
#include "stitch/CAlignImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/decorations/CPanoramaView.h"
#include "image/decorations/VirtualKeys.h"
#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/BlendKernels.h"

IMPLEMENT_SERIAL(CAlignImage, CImage, 1, false)

CAlignImage::CAlignImage() {
    m_bHasRecipe = true;
    m_bRotatable = false;
}

CAlignImage::CAlignImage(CPanoramaDoc* pDoc, CImage* pFirst, CAlignableImage* pSecond, int x, int y)
    : m_pFirstImage(pFirst), m_pSecondImage(pSecond), m_nOffsetX(x), m_nOffsetY(y) {
    SetDocument(pDoc);
    SetCorrection(pDoc ? &pDoc->m_colorCorrection : nullptr);
    if (pFirst) {
        m_nWidth = pFirst->m_nWidth + (pSecond ? pSecond->m_nWidth : 0);
        m_nHeight = pFirst->m_nHeight;
        m_nResolutionUnit = pFirst->m_nResolutionUnit;
        m_fXResolution = pFirst->m_fXResolution;
        m_fYResolution = pFirst->m_fYResolution;
    }
    m_bHasRecipe = true;
    m_bDirty = true;
}

CAlignImage::~CAlignImage() = default;

void CAlignImage::Serialize(CArchive& ar) { CImage::Serialize(ar); }

int CAlignImage::GetViewContextMenu(void* pWindow, int x, int y, CImage* pShown) {
    if (pShown == this) return 185;
    return CImage::GetViewContextMenu(pWindow, x, y, pShown);
}

// Takes the offset as given, without the limits that OnViewKeyDown applies; the composite and the
// measurement cut to the overlap themselves.
void CAlignImage::SetOffset(int x, int y) {
    m_nOffsetX = x;
    m_nOffsetY = y;
    InvalidateDisplay();
    InvalidateComputed();
}

void CAlignImage::Update(int quality) {
    if (m_pFirstImage) m_pFirstImage->Update(quality);
    if (m_pSecondImage) m_pSecondImage->Update(quality);
    m_nQuality = quality;
    m_bDirty = false;
    // Its store is made now, so that drawing finds one; the composite itself
    // is computed area by area as it is asked for.
    if (Uses48BitStore() ? !m_pPixels : !m_pDisplay) {
        // AllocatePixels must not disturb the record of the computed area, since ComputeRect also
        // comes here when it finds no store.
        const CPixelRect keep = m_rcComputed;
        AllocatePixels();
        m_rcComputed = keep;
    }
}

// Dereferences both images unchecked, so a caller must test them for null first, as ComputeRect
// and MeasureRect do.
bool CAlignImage::PrepareSources() {
    CImage *A = m_pFirstImage, *B = m_pSecondImage;
    if (A->m_bDirty) A->Update(0);
    if (B->m_bDirty) B->Update(0);
    const bool b48 = Uses48BitStore();
    if (!b48) {
        A->RenderDisplayAll();
        B->RenderDisplayAll();
    }
    return b48;
}

bool CAlignImage::IsEitherDirty() const {
    return (m_pFirstImage && m_pFirstImage->m_bDirty) || (m_pSecondImage && m_pSecondImage->m_bDirty);
}

namespace {
// Writes columns x0 to x1 - 1 of one row with N samples per pixel; a null A or B means that image
// has no such row. With wa = 100, dx = 60 and wb = 100, columns 0-59 come from A, 60-99 are the
// average, 100-159 come from B and the rest is fill. Without B, A runs on to column 99.
template <class T, int N>
void CompositeRow(const T* A, int wa, const T* B, int wb, T* out, int x0, int x1, int dx, T fill) {
    for (int c = x0; c < x1; c++) {
        T* o = out + size_t(c) * N;
        const T* a = A && c >= 0 && c < wa ? A + size_t(c) * N : nullptr;
        if (c < dx || !B) {
            for (int k = 0; k < N; k++) o[k] = a ? a[k] : fill;
        } else if (a && c < dx + wb) {
            const T* b = B + size_t(c - dx) * N;
            // The sum is formed as int, so two samples of 65535 do not overflow.
            for (int k = 0; k < N; k++) o[k] = T((a[k] + b[k]) >> 1);
            // The fourth display byte holds the no-data flag rather than a colour, so its average
            // is dropped and overlap pixels count as data.
            if constexpr (N == 4) o[3] = 0;
        } else if (c < dx + wb) {
            const T* b = B + size_t(c - dx) * N;
            for (int k = 0; k < N; k++) o[k] = b[k];
        } else {
            for (int k = 0; k < N; k++) o[k] = fill;
        }
    }
}
}  // namespace

void CAlignImage::ComputeRect(int x, int y, int cx, int cy) {
    const int x0 = std::max(x, 0), x1 = std::min(x + cx, m_nWidth);
    const int y0 = std::max(y, 0), y1 = std::min(y + cy, m_nHeight);
    if (x1 <= x0 || y1 <= y0 || !m_pFirstImage || !m_pSecondImage) return;
    CImage *A = m_pFirstImage, *B = m_pSecondImage;
    const bool b48 = PrepareSources();
    // Update may refresh the sources as well, so the row views below are taken after it.
    if (b48 ? !m_pPixels : !m_pDisplay) Update(m_nQuality);
    const CPixelRows ra = A->Rows(b48), rb = B->Rows(b48), self = Rows(b48);
    if (!self.ok()) return;
    // The 16-bit fill repeats this byte in both halves: 0xC0 becomes 0xC0C0.
    const uint8_t lo = uint8_t(Background() & 0xff);
    const int dx = m_nOffsetX, dy = m_nOffsetY;
    for (int r = y0; r < y1; r++) {
        // A negative dy moves the second image up: with dy = -20, composite row 0 shows its row
        // 20. With dy = 10, rows 0 to 9 have no second image.
        const int rB = r - dy;
        const bool hasA = ra.ok() && r < ra.height, hasB = rb.ok() && rB >= 0 && rB < rb.height;
        if (b48)
            CompositeRow<uint16_t, 3>(hasA ? ra.Row16(r) : nullptr, ra.width, hasB ? rb.Row16(rB) : nullptr,
                                      rb.width, self.Row16(r), x0, x1, dx, uint16_t(lo | (lo << 8)));
        else
            CompositeRow<uint8_t, 4>(hasA ? ra.Row8(r) : nullptr, ra.width, hasB ? rb.Row8(rB) : nullptr,
                                     rb.width, self.Row8(r), x0, x1, dx, lo);
    }
}

// ---- view interaction ----------------------------------------------------------

CursorId CAlignImage::OnViewKeyDown(CPanoramaView* pView, unsigned nChar, unsigned nRepCnt, unsigned nFlags,
                                    CPoint point) {
    int ux = 0, uy = 0;
    switch (nChar) {
    case VK_LEFT: ux = -1; break;
    case VK_RIGHT: ux = 1; break;
    case VK_UP: uy = -1; break;
    case VK_DOWN: uy = 1; break;
    default: return kNoCursor;
    }
    if (pView) {
        // A measuring rectangle in front takes the key itself. One further back blocks it, so the
        // offset does not move under displacements measured at the present offset.
        CDecoration* front = pView->GetFrontDecoration();
        if (front && dynamic_cast<CAlignRect*>(front))
            return front->OnKeyDown(nChar, nRepCnt, nFlags, point.x, point.y);
        for (CDecoration* d : *pView->GetDecorations())
            if (dynamic_cast<CAlignRect*>(d)) return kNoCursor;
    }
    // Shift alone also gives 10, as the two factors multiply independently.
    int step = 1;
    if (pView && pView->IsKeyDown(VK_CONTROL)) step *= 10;
    if (pView && pView->IsKeyDown(VK_SHIFT)) step *= 10;
    const int W = m_pFirstImage ? m_pFirstImage->m_nWidth : 2, H = m_pFirstImage ? m_pFirstImage->m_nHeight : 1;
    m_nOffsetX = std::clamp(m_nOffsetX + ux * step, 1, std::max(1, W - 1));
    m_nOffsetY = std::clamp(m_nOffsetY + uy * step, -(H - 1), H - 1);
    InvalidateDisplay();
    InvalidateComputed();
    if (pView) pView->InvalidateAll();
    return kNoCursor;
}

CDecoration* CAlignImage::OnViewLButtonDown(CPanoramaView*, unsigned, int x, int y) {
    return new CAlignRect(CRect{x, y, x, y});
}

CursorId CAlignImage::OnViewMouseMove(CPanoramaView*, unsigned, CPoint) { return kNoCursor; }

void CAlignImage::OnViewDecorationChanged(CPanoramaView* pView, CDecoration* pDecoration) {
    auto* rect = dynamic_cast<CAlignRect*>(pDecoration);
    if (!rect) return;
    // A rectangle that cannot be measured is removed from the view, so it does not stay there with
    // a meaningless displacement.
    if (!MeasureRect(*rect, pView) && pView) pView->DiscardDecoration(rect);
}

// Lends this image's offset to the second image for the call. An offset that the call itself
// writes to those two fields is lost when the old values return.
void CAlignImage::FineTune(CPanoramaView* pView) {
    if (!m_pSecondImage) return;
    const int sx = m_pSecondImage->m_nOffsetX, sy = m_pSecondImage->m_nOffsetY;
    m_pSecondImage->m_nOffsetX = m_nOffsetX;
    m_pSecondImage->m_nOffsetY = m_nOffsetY;
    m_pSecondImage->FineTune(pView);
    m_pSecondImage->m_nOffsetX = sx;
    m_pSecondImage->m_nOffsetY = sy;
}

namespace {
// Rows of a rectangle into three 16-bit samples per pixel; display bytes
// times 256 with the no-data flag in bit 0 of the third sample.
void CopyRect(CImage* p, bool b48, int x, int y, int w, int h, uint16_t* out) {
    // Nothing is clipped here: the caller must pass a rectangle inside the image and room for w *
    // h * 3 samples.
    for (int k = 0; k < h; k++) {
        if (b48) {
            std::memcpy(out, p->GetRow16(y + k) + size_t(x) * 3, size_t(w) * 6);
            out += size_t(w) * 3;
            continue;
        }
        const uint8_t* s = p->GetDisplayRow(y + k) + size_t(x) * 4;
        for (int i = 0; i < w; i++, s += 4, out += 3) {
            out[0] = uint16_t(s[0] << 8);
            out[1] = uint16_t(s[1] << 8);
            // The shift leaves the low byte zero, so the flag fits in without touching the colour:
            // 200 with the flag set gives 51201.
            out[2] = uint16_t((s[2] << 8) | (s[3] & 1));
        }
    }
}
}  // namespace

// Cuts the rectangle to the overlap, copies that part of both images into buffers of equal size,
// lets the second image search for the best shift between them and stores it in the rectangle. The
// false returns all come before the first allocation, so they have nothing to free.
bool CAlignImage::MeasureRect(CAlignRect& rect, CPanoramaView*) {
    if (!m_pFirstImage || !m_pSecondImage) return false;
    CImage* A = m_pFirstImage;
    const int dx = m_nOffsetX, dy = m_nOffsetY, WA = A->m_nWidth, HA = A->m_nHeight;
    int x0 = std::max(rect.m_x, dx), x1 = std::min(rect.m_x + rect.m_cx, WA);
    int y0 = rect.m_y, y1 = rect.m_y + rect.m_cy;
    // With a height of 600, dy = -20 leaves rows 0 to 579 and dy = 20 leaves rows 20 to 599. This
    // reckons with the first image's height alone; the second's is checked further down.
    if (dy < 0) y0 = std::max(y0, 0), y1 = std::min(y1, HA + dy);
    else y0 = std::max(y0, dy), y1 = std::min(y1, HA);
    // The cut bounds are stored even if the measurement then fails; the max calls keep the size
    // from going negative when there is no overlap.
    rect.SetRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
    if (auto* f = dynamic_cast<CAlignableImage*>(A)) f->FreeGrid();
    const int w = x1 - x0, h = y1 - y0;
    if (w < 4 || h < 4) return false;
    auto* B = dynamic_cast<CAlignableFullFilterImage*>(m_pSecondImage);
    if (!B) return false;
    // The second image's part must lie inside it as well.
    if (x0 - dx < 0 || y0 - dy < 0 || x1 - dx > B->m_nWidth || y1 - dy > B->m_nHeight) return false;
    const bool b48 = PrepareSources();
    // The null entries matter: the search may add reduced levels behind entry 0, and the loop that
    // frees them stops at the first null.
    uint16_t* PA[CAlignableFullFilterImage::kMaxLevels + 1] = {};
    uint16_t* PB[CAlignableFullFilterImage::kMaxLevels + 1] = {};
    PA[0] = static_cast<uint16_t*>(CAllocator::Allocate(size_t(w) * h * 6));
    PB[0] = static_cast<uint16_t*>(CAllocator::Allocate(size_t(w) * h * 6));
    CopyRect(A, b48, x0, y0, w, h, PA[0]);
    CopyRect(B, b48, x0 - dx, y0 - dy, w, h, PB[0]);
    // The search may change the second image's gains. They are put back because a small rectangle
    // must not decide the exposure of the whole image.
    const float ratio = B->m_fGainRatio, refGain = B->m_fReferenceGain, gain = B->m_fGain;
    int ex = 0, ey = 0;
    const int side = std::min(w, h);
    B->SearchOffset(PA, PB, w, h, ex, ey, false, false, side / 2, side / 4, 0, 100, false);
    B->m_fGainRatio = ratio, B->m_fReferenceGain = refGain, B->m_fGain = gain;
    // The sign is turned because GetRectPreview adds the displacement to the second image's
    // reading position. A search result of 3 is stored as -3, so that image is read 3 columns
    // further left and its picture moves 3 to the right.
    rect.m_nDx = -ex;
    rect.m_nDy = -ey;
    for (uint16_t** P : {PA, PB})
        for (int i = 0; i <= CAlignableFullFilterImage::kMaxLevels && P[i]; i++) CAllocator::Free(P[i]);
    rect.Invalidate();
    return true;
}

// The result points into m_preview, so the next call overwrites it and may move it.
const uint8_t* CAlignImage::GetRectPreview(const CAlignRect& rect) {
    if (!m_pFirstImage || !m_pSecondImage) return nullptr;
    const CRect R = rect.GetBounds();
    const int W = R.Width(), H = R.Height();
    if (W <= 0 || H <= 0) return nullptr;
    CImage *A = m_pFirstImage, *B = m_pSecondImage;
    const int dx = m_nOffsetX, dy = m_nOffsetY, px = rect.m_nDx, py = rect.m_nDy;
    const int span = A->m_nWidth - dx;
    // f is the position of the rectangle's centre across the overlap. With dx = 600, a first width
    // of 800 and a centre at 650, f is 0.25; a displacement of 8 then shifts the first image by 2
    // and the second by the other 6, in opposite directions.
    const float f = span != 0 ? float((R.left + R.right) / 2 - dx) / float(span) : 0.0f;
    // floor rounds negative shares properly too: -1.6 becomes -2, where a bare cast after adding
    // 0.5 would give -1.
    const int h = int(std::floor(f * px + 0.5f)), g = int(std::floor(f * py + 0.5f));
    A->RenderDisplay(R.left - h, R.top - g, W, H);
    B->RenderDisplay(R.left + px - dx - h, R.top + py - g - dy, W, H);
    const size_t bytes = size_t(W) * H * 4;
    // The buffer grows but does not shrink, so smaller rectangles reuse it.
    if (m_preview.size() < bytes) m_preview.resize(bytes);
    m_nPreviewCapacity = int(m_preview.size());
    for (int row = 0; row < H; row++) {
        const int iy = R.top + row;
        for (int col = 0; col < W; col++) {
            const int ix = R.left + col;
            const int ax = ix - h, ay = iy - g, bx = ix + px - dx - h, by = iy + py - g - dy;
            // Displays are stored bottom row first, hence the height - 1 - ay; the preview itself
            // is written top row first.
            const uint8_t* a = A->m_pDisplay && ax >= 0 && ay >= 0 && ax < A->m_nWidth && ay < A->m_nHeight
                                   ? A->m_pDisplay + (size_t(A->m_nHeight - 1 - ay) * A->m_nWidth + ax) * 4
                                   : nullptr;
            const uint8_t* b = B->m_pDisplay && bx >= 0 && by >= 0 && bx < B->m_nWidth && by < B->m_nHeight
                                   ? B->m_pDisplay + (size_t(B->m_nHeight - 1 - by) * B->m_nWidth + bx) * 4
                                   : nullptr;
            uint8_t* o = m_preview.data() + (size_t(row) * W + col) * 4;
            // Where one image ends the other shows unmixed, and where both are absent all four
            // bytes become 255.
            for (int k = 0; k < 4; k++) o[k] = a && b ? uint8_t((a[k] + b[k]) >> 1) : a ? a[k] : b ? b[k] : 255;
        }
    }
    return m_preview.data();
}

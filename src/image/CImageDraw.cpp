#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "image/CImage.h"
#include "imageops/CColorCorrection.h"
#include "imageops/CResampledImage.h"
#include "platform/CDC.h"
#include "platform/CSize.h"
#include "project/CVistaloomApp.h"

// Drawing on a device and thumbnails. The image always goes through its
// display bitmap, rendered only where it is visible, and reaches the device
// in bands of at most 64 KB of bitmap.

namespace {

// One transfer: source rows and columns of the image stretched to a device rectangle.
struct CBand {
    CRect dst, src;
    int top, rows;   // image rows handed to the device
};

// Device coordinates from floating-point positions, kept well inside int.
int ToDevice(double v) {
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}
int FloorToDevice(double v) { return ToDevice(std::floor(v)); }
int CeilToDevice(double v) { return ToDevice(std::ceil(v)); }

CRect ClipToImage(CRect r, int width, int height) {
    r.left = std::clamp(r.left, 0, width);
    r.right = std::clamp(r.right, 0, width);
    r.top = std::clamp(r.top, 0, height);
    r.bottom = std::clamp(r.bottom, 0, height);
    return r;
}

// A box of cx x cy turned to the image's orientation when orient is 1.
void OrientBox(const CImage* pImage, int& cx, int& cy, int orient) {
    if (orient == 1 && (pImage->m_nHeight < pImage->m_nWidth) != (cy < cx)) std::swap(cx, cy);
}

// A thumbnail fills the box along one side and fits along the other.
bool MadeForBox(const CImage* pThumb, int cx, int cy) {
    return pThumb && pThumb->m_nWidth > 0 && pThumb->m_nHeight > 0 &&
           ((pThumb->m_nWidth == cx && pThumb->m_nHeight <= cy) ||
            (pThumb->m_nHeight == cy && pThumb->m_nWidth <= cx));
}

// Reduced size of a w x h image in a cx x cy box it does not fit (truncating).
void FitIntoBox(int w, int h, int cx, int cy, int& tw, int& th) {
    if (static_cast<double>(h) / cy > static_cast<double>(w) / cx) {
        th = cy;
        tw = static_cast<int>(static_cast<long long>(cy) * w / h);
    } else {
        tw = cx;
        th = static_cast<int>(static_cast<long long>(cx) * h / w);
    }
}

// Size of the image's thumbnail for a cx x cy box, without making one: the
// cached thumbnail's when it was made for the box, else what GetThumbnail
// would make (the image itself when it fits, nothing for an empty box).
CSize ThumbnailSize(const CImage* pImage, int cx, int cy, int orient) {
    OrientBox(pImage, cx, cy, orient);
    const CImage* pThumb = pImage->m_pThumbnail;
    if (MadeForBox(pThumb, cx, cy)) return {pThumb->m_nWidth, pThumb->m_nHeight};
    if (pImage->m_nWidth <= cx && pImage->m_nHeight <= cy) return {pImage->m_nWidth, pImage->m_nHeight};
    if (cx <= 0 || cy <= 0) return {};
    CSize size;
    FitIntoBox(pImage->m_nWidth, pImage->m_nHeight, cx, cy, size.cx, size.cy);
    return size;
}

}  // namespace

void CImage::Draw(CDC* pDC, int bandMode) { DrawScaled(pDC, 0, 0, m_fZoom, bandMode); }

void CImage::DrawScaled(CDC* pDC, float x, float y, float scale, int bandMode) {
    if (!pDC || !(scale > 0)) return;
    if (m_pCorrection && m_pRenderedCorrection && !m_pCorrection->IsEqual(m_pRenderedCorrection)) {
        InvalidateDisplay();
        m_pRenderedCorrection->CopyFrom(m_pCorrection);
    }
    if (m_bDirty) Update(0);
    if (Uses48BitStore()) {
        if (!m_pPixels || !m_pPixels->m_pData) return;
        if (!m_pDisplay) EnsureDisplayBuffer();
    }
    if (!m_pDisplay || m_nWidth <= 0 || m_nHeight <= 0) return;

    const double s = scale, ox = x, oy = y;
    const CRect clip = pDC->GetClipBox();
    CRect dst{std::max(clip.left, ToDevice(ox)), std::max(clip.top, ToDevice(oy)),
              std::min(clip.right, FloorToDevice(ox + m_nWidth * s)),
              std::min(clip.bottom, FloorToDevice(oy + m_nHeight * s))};
    if (dst.IsEmpty()) return;

    const bool printing = pDC->IsPrinting() && !pDC->IsPreview();
    const int bandRows = std::max(1, static_cast<int>(65536 / (static_cast<long long>(m_nWidth) * 4)));
    std::vector<CBand> bands;
    bool stretched = true;

    if (scale < 0.9999f && !pDC->IsPrinting()) {
        // Reduction: destination rows in bands that need at most bandRows source rows.
        auto back = [](int edge, double origin, double sc) {
            return FloorToDevice((edge - origin) / sc + 0.5);
        };
        CRect src = ClipToImage({back(dst.left, ox, s), back(dst.top, oy, s),
                                 back(dst.right, ox, s), back(dst.bottom, oy, s)},
                                m_nWidth, m_nHeight);
        if (src.IsEmpty()) return;
        RenderDisplay(src.left, src.top, src.Width(), src.Height());
        const int dstRows = std::max(1, static_cast<int>(std::floor(bandRows * s)));
        for (int d0 = dst.top; d0 < dst.bottom; d0 += dstRows) {
            const int d1 = std::min(dst.bottom, d0 + dstRows);
            const int s0 = std::clamp(back(d0, oy, s), 0, m_nHeight);
            const int s1 = std::min({std::clamp(back(d1, oy, s), 0, m_nHeight), s0 + bandRows});
            if (s1 <= s0) continue;
            bands.push_back({{dst.left, d0, dst.right, d1}, {src.left, s0, src.right, s1}, s0, s1 - s0});
        }
    } else if (scale >= 1.0001f || pDC->IsPrinting()) {
        // Enlargement and printing: whole source pixels, each band's edges
        // rounded to the device so that neighbouring bands meet exactly.
        CRect src = ClipToImage({FloorToDevice((dst.left - ox) / s), FloorToDevice((dst.top - oy) / s),
                                 CeilToDevice((dst.right - ox) / s), CeilToDevice((dst.bottom - oy) / s)},
                                m_nWidth, m_nHeight);
        if (src.IsEmpty()) return;
        RenderDisplay(src.left, src.top, src.Width(), src.Height());
        auto toDevice = [s](int edge, double origin) { return FloorToDevice(edge * s + origin + 0.5); };
        auto add = [&](int c0, int c1, int r0, int r1) {
            bands.push_back({{toDevice(c0, ox), toDevice(r0, oy), toDevice(c1, ox), toDevice(r1, oy)},
                             {c0, r0, c1, r1}, r0, r1 - r0});
        };
        if (bandMode == 2) {
            for (int c0 = src.left; c0 < src.right; c0 += 100)
                add(c0, std::min(src.right, c0 + 100), src.top, src.bottom);
        } else {
            for (int r0 = src.top; r0 < src.bottom; r0 += bandRows)
                add(src.left, src.right, r0, std::min(src.bottom, r0 + bandRows));
        }
    } else {
        // Same size: an unscaled copy of the visible part.
        stretched = false;
        const int dx = ToDevice(ox), dy = ToDevice(oy);
        CRect src = ClipToImage({dst.left - dx, dst.top - dy, dst.right - dx, dst.bottom - dy},
                                m_nWidth, m_nHeight);
        if (src.IsEmpty()) return;
        RenderDisplay(src.left, src.top, src.Width(), src.Height());
        for (int r0 = src.top; r0 < src.bottom; r0 += bandRows) {
            const int r1 = std::min(src.bottom, r0 + bandRows);
            bands.push_back({{src.left + dx, r0 + dy, src.right + dx, r1 + dy},
                             {src.left, r0, src.right, r1}, r0, r1 - r0});
        }
    }

    CVistaloomApp* pApp = m_pApp ? m_pApp : CVistaloomApp::Get();
    if (printing) pApp->BeginProgress(0, "Printing", 0, "");
    const int oldMode = stretched ? pDC->SetStretchMode(CDC::COLORONCOLOR) : 0;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    for (size_t i = 0; i < bands.size(); i++) {
        const CBand& b = bands[i];
        // The display bitmap is bottom-up: image row r is bitmap row height - 1 - r.
        const uint8_t* pTop = m_pDisplay + static_cast<size_t>(m_nHeight - 1 - b.top) * rowBytes;
        pDC->StretchBits(b.dst.left, b.dst.top, b.dst.Width(), b.dst.Height(), b.src.left,
                         b.src.top, b.src.Width(), b.src.Height(), pTop, m_nWidth, b.top, b.rows);
        if (printing && (i + 1) % 100 == 0)
            pApp->StepProgress(static_cast<float>(i + 1) / static_cast<float>(bands.size()));
    }
    if (stretched) pDC->SetStretchMode(oldMode);
    if (printing) pApp->EndProgress();
}

int CImage::ThumbnailHeight(int cx, int cy, int orient) { return ThumbnailSize(this, cx, cy, orient).cy; }

int CImage::ThumbnailWidth(int cx, int cy, int orient) { return ThumbnailSize(this, cx, cy, orient).cx; }

CImage* CImage::GetThumbnail(int cx, int cy, int orient) {
    OrientBox(this, cx, cy, orient);
    if (MadeForBox(m_pThumbnail, cx, cy)) return m_pThumbnail;
    if ((m_nWidth <= cx && m_nHeight <= cy) || cx <= 0 || cy <= 0) return this;
    delete m_pThumbnail;
    m_pThumbnail = nullptr;
    int tw, th;
    FitIntoBox(m_nWidth, m_nHeight, cx, cy, tw, th);
    CResampledImage* pThumb =
        new CResampledImage(this, tw, th, false, 0, m_strName + " thumbnail", m_nIndex, m_nCount);
    pThumb->m_nBoxWidth = cx;
    pThumb->m_nBoxHeight = cy;
    pThumb->SetDocument(m_pDoc);
    pThumb->SetCorrection(m_pCorrection);
    m_pThumbnail = pThumb;
    m_nThumbBoxWidth = cx;
    m_nThumbBoxHeight = cy;
    return pThumb;
}

void CImage::SetZoom(float zoom) { m_fZoom = zoom; }

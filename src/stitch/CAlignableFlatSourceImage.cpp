#include "stitch/CAlignableFlatSourceImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/CArchive.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CWarpTables.h"

IMPLEMENT_SERIAL(CAlignableFlatSourceImage, CAlignableFullFilterImage, 1, false)

CAlignableFlatSourceImage::CAlignableFlatSourceImage() {
    m_bMaskNoData = true;
    m_bHasRecipe = true;
}

CAlignableFlatSourceImage::CAlignableFlatSourceImage(CImage* pSource)
    : CAlignableFullFilterImage(pSource) {
    // The warp marks the pixels beyond the source's curved edges.
    m_bMaskNoData = true;
    m_bHasRecipe = true;
}

void CAlignableFlatSourceImage::Serialize(CArchive& ar) {
    CAlignableFullFilterImage::Serialize(ar);
    if (ar.IsLoading()) {
        m_bDirty = true;
        m_fWarpedFocalLength = m_fFocalLength;
    }
}

void CAlignableFlatSourceImage::AllocatePixels() {
    CAlignableFullFilterImage::AllocatePixels();
    if (m_pSource) m_nMaxDimension = std::max(m_pSource->m_nWidth, m_pSource->m_nHeight);
}

void CAlignableFlatSourceImage::SwapOut() { CImage::SwapOut(); }

namespace {
// A focal length that can warp (a damaged file may hold 0, a negative or NaN).
bool CanWarp(float f) { return f > 0 && std::isfinite(f); }
}  // namespace

int CAlignableFlatSourceImage::GetOutputWidth() {
    if (!m_pSource) return m_nWidth;
    return CanWarp(m_fFocalLength) ? CWarpTables::WarpedWidth(m_fFocalLength, m_pSource->m_nWidth)
                                   : m_pSource->m_nWidth;
}

int CAlignableFlatSourceImage::GetOutputHeight() { return m_pSource ? m_pSource->m_nHeight : m_nHeight; }

bool CAlignableFlatSourceImage::WarpIsStale() const {
    // A focal length that is not a number (read from a damaged project) is
    // the same as itself: otherwise every use would throw the pixels away,
    // also while other threads read them.
    if (std::isnan(m_fWarpedFocalLength) && std::isnan(m_fFocalLength)) return false;
    return m_fWarpedFocalLength != m_fFocalLength;
}

void CAlignableFlatSourceImage::Update(int quality) {
    if (WarpIsStale()) {
        OnRecipeChanged();
        m_bDirty = true;
    }
    if (quality > 0) {
        CImage::Update(quality);
        return;
    }
    if (!m_bDirty) {
        if (m_pSource) m_pSource->SwapOut();
        return;
    }
    if (!m_strPixelFile.empty()) {
        CImage::Update(quality);
        if (!m_strPixelFile.empty()) return;
    }
    if (!m_pSource) {
        CImage::Update(quality);
        return;
    }
    if (!CanWarp(m_fFocalLength)) {
        // Nothing to re-project: carry the source through like a curved-film element.
        m_fWarpedFocalLength = m_fFocalLength;
        CAlignableFullFilterImage::Update(quality);
        return;
    }
    m_nQuality = quality;
    Warp();
}

void CAlignableFlatSourceImage::Warp() {
    CImage* pSrc = m_pSource;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->BeginProgress(0, pSrc->BatchTitle("Warping", "Warping image %d of %d").c_str(), 0, "");
    FreePyramid();
    pSrc->Update(m_nQuality);
    const bool b48 = Is48Bit();
    if (!b48) pSrc->RenderDisplayAll();
    StartTimer(CTimingRecord::kWarp);

    m_fWarpedFocalLength = m_fFocalLength;
    const int W = pSrc->m_nWidth, H = pSrc->m_nHeight;
    const int Wp = CWarpTables::WarpedWidth(m_fFocalLength, W);
    // Each size setter allocates: with the height set first, the pixels are
    // allocated once, at the warped size. Every row is written below, or
    // filled there when the warp does not reach it, so the allocation skips
    // its background fill.
    m_nHeight = H;
    m_bSkipFill = true;
    SetWidth(Wp);
    m_bSkipFill = false;
    CWarpTables tables;
    tables.Build(m_fFocalLength, W, H, Wp);
    const uint16_t bg = Background();

    const CPixelRows src = H > 0 ? pSrc->PreparedRows(b48) : CPixelRows{};
    // A source without rows leaves the background fill.
    const bool haveRows = H <= 0 || src.ok();
    int j = 0;
    for (; j < H && haveRows; j++) {
        if (pApp->m_nAbortRequest == 2) break;
        const float tanY = CWarpTables::RowTan(m_fFocalLength, H, j);
        if (b48) tables.WarpRow16(src, tanY, GetRow16(j), bg);
        else tables.WarpRow8(src, tanY, GetDisplayRow(j), bg);
        if (j % 100 == 0) pApp->StepProgress(float(j) / H);
    }
    // Rows not reached (cancel, a source without rows) keep the background fill.
    for (; j < H; j++) {
        void* row = b48 ? static_cast<void*>(GetRow16(j)) : static_cast<void*>(GetDisplayRow(j));
        if (row) std::memset(row, bg & 0xff, size_t(Wp) * (b48 ? 6 : 4));
    }
    pApp->EndProgress();
    StopTimer(CTimingRecord::kWarp);
    m_rcComputed = CPixelRect{0, Wp, 0, H};
    pSrc->SwapOut();
}

bool CAlignableFlatSourceImage::MapPoint(float x, float y, float& sx, float& sy) {
    const int Wp = GetOutputWidth(), Hp = GetOutputHeight();
    if (x < 0 || x > Wp || y < 0 || y > Hp) return false;
    if (!CanWarp(m_fFocalLength)) {
        sx = x;
        sy = y;
        return true;
    }
    const double f = m_fFocalLength;
    const double u = x - Wp * 0.5, v = y - Hp * 0.5;
    const double t = f * std::tan(u / f);
    sx = float(t + m_pSource->m_nWidth * 0.5);
    sy = float(std::sqrt(f * f + t * t) * std::tan(v / f) + m_pSource->m_nHeight * 0.5);
    return true;
}

void CAlignableFlatSourceImage::Sample16(float x, float y, uint16_t out[3]) {
    float sx, sy;
    if (!m_pSource || !MapPoint(x, y, sx, sy)) {
        out[0] = out[1] = out[2] = uint16_t(Background() | 1);
        return;
    }
    m_pSource->Sample16(sx, sy, out);
}

void CAlignableFlatSourceImage::Sample8(float x, float y, uint8_t out[4]) {
    float sx, sy;
    if (!m_pSource || !MapPoint(x, y, sx, sy)) {
        out[0] = out[1] = out[2] = uint8_t(Background() & 0xff);
        out[3] = 1;
        return;
    }
    m_pSource->Sample8(sx, sy, out);
}

void CAlignableFlatSourceImage::PrepareSampling(bool b48) {
    if (m_pSource) m_pSource->PrepareSampling(b48);
}

void CAlignableFlatSourceImage::Align() {
    Update(0);
    CAlignableFullFilterImage::Align();
}

void CAlignableFlatSourceImage::DrawInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pLeft,
                                         CSeam* pRight) {
    Update(0);
    CAlignableFullFilterImage::DrawInto(pPanorama, x, y, pLeft, pRight);
}

void CAlignableFlatSourceImage::BlendInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pSeam) {
    Update(0);
    CAlignableFullFilterImage::BlendInto(pPanorama, x, y, pSeam);
}

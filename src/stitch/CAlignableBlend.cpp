#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CBlendRows.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CRowBand.h"
#include "stitch/CSeam.h"

// Rendering of a chain element into the panorama: its own columns, the seam
// band of its pair (integer ramps and gains) and the blended point samplers.

using namespace BlendRows;

void CAlignableImage::DrawInto(CPanoramaImage* pPanorama, int a, int b, CSeam* pLeft, CSeam* pRight) {
    if (!pPanorama) return;
    if (m_bDirty) Update(0);
    const bool b48 = Is48Bit();
    if (!b48) RenderDisplayAll();
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->BeginProgress(0, BatchTitle("Drawing", "Drawing image %d of %d").c_str());
    StartTimer(CTimingRecord::kRender);

    const int W = m_nWidth, H = m_nHeight;
    int e = 0;
    if (pLeft) e = std::max(0, std::min(pLeft->m_x + pLeft->m_cx - a, GetOverlapWidth()));
    int f = W;
    if (pRight) f = std::min(pRight->m_x - a, W);
    const int g = int(128 * (m_bAutoExposure ? m_fGain : 1.0f));

    const CRows self = RowsOf(this, b48), pano = RowsOf(pPanorama, b48);
    // Only what lands on the canvas (a chain laid out by Render always does).
    const int c0 = std::max(e, -a), c1 = std::min(f, pano.w - a);
    for (int i = 0; i < H && self.ok() && pano.ok(); i++) {
        if (!CRowBand::Holds(b + i)) continue;
        if (i % 100 == 0) {
            pApp->StepProgress(float(i + 1) / H);
            pApp->PollAbort();
            if (CancelRequested()) break;
        }
        const int y = b + i;
        if (y < 0 || y >= pano.h || c1 <= c0) continue;
        if (b48)
            DrawRow16(self.row16(i) + c0 * 3, pano.row16(y) + (a + c0) * 3, c1 - c0, g, m_bMaskNoData);
        else
            DrawRow8(self.row8(i) + c0 * 4, pano.row8(y) + (a + c0) * 4, c1 - c0, g, m_bMaskNoData);
    }
    StopTimer(CTimingRecord::kRender);
    pApp->EndProgress();
}

void CAlignableImage::BlendInto(CPanoramaImage* pPanorama, int a, int b, CSeam* pSeam) {
    if (!PrepareBlend(*this, pPanorama)) return;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->BeginProgress(0, BatchTitle("Blending", "Blending images %d and  %d of %d", true).c_str());
    StartTimer(CTimingRecord::kRenderBlend);

    const int n = GetOverlapWidth(), e = GetOverlapHeight();
    int t, o;
    BandOf(*this, a, pSeam, t, o);
    const bool b48 = Is48Bit();
    const int dx = m_nOffsetX, dy = m_nOffsetY;
    if (o > t && n > 0 && e > 0) {
        const int gE = int(128 * (m_bAutoExposure ? m_fGain : 1.0f));
        const int gR = int(128 * (m_bAutoExposure ? m_fReferenceGain : 1.0f));
        // The rising ramp belongs to the image on the right of the band.
        std::vector<int> wE(o - t), wR(o - t);
        const int* rise = MakeRisingRamp128(n, float(t), float(o));
        for (int c = t; c < o; c++) (dx >= 0 ? wE : wR)[c - t] = rise[c];
        const int* fall = MakeFallingRamp128(n, float(t), float(o));
        for (int c = t; c < o; c++) (dx >= 0 ? wR : wE)[c - t] = fall[c];
        for (int c = 0; c < o - t; c++) wE[c] *= gE, wR[c] *= gR;

        const CRows self = RowsOf(this, b48), ref = RowsOf(m_pReference, b48), pano = RowsOf(pPanorama, b48);
        const int ex = std::max(0, -dx), rx = std::max(0, dx), ey = std::max(0, -dy), ry = std::max(0, dy);
        // Columns that lie in all three images (all of the band for a laid-out chain).
        const int c0 = std::max({t, -(a + ex)});
        const int c1 = std::min({o, self.w - ex, ref.w - rx, pano.w - (a + ex)});
        for (int k = 0; k < e && self.ok() && ref.ok() && pano.ok(); k++) {
            if (k % 100 == 0) {
                pApp->StepProgress(float(k + 1) / e);
                pApp->PollAbort();
                if (CancelRequested()) break;
            }
            const int py = b + k + ey, sy = k + ey, qy = k + ry;
            if (c1 <= c0 || py < 0 || py >= pano.h || sy >= self.h || qy >= ref.h) continue;
            const int* pwE = wE.data() + (c0 - t);
            const int* pwR = wR.data() + (c0 - t);
            if (b48)
                BlendRow16(self.row16(sy) + (c0 + ex) * 3, ref.row16(qy) + (c0 + rx) * 3,
                           pano.row16(py) + (a + ex + c0) * 3, c1 - c0, pwE, pwR, gE, gR, m_bMaskNoData);
            else
                BlendRow8(self.row8(sy) + (c0 + ex) * 4, ref.row8(qy) + (c0 + rx) * 4,
                          pano.row8(py) + (a + ex + c0) * 4, c1 - c0, pwE, pwR, gE, gR, m_bMaskNoData);
        }
    }
    StopTimer(CTimingRecord::kRenderBlend);
    pApp->EndProgress();
}

namespace {
// Left of the band the reference, right of it the element, inside both
// mixed by the element's share w across the band (panorama columns u..v).
template <class T>
void SampleBlended(CAlignableImage& img, float x, float y, T* out, int ox, int oy, CSeam* pSeam) {
    constexpr bool k16 = sizeof(T) == 2;
    const int u = pSeam ? pSeam->GetPosition().x : 0;
    const int v = pSeam ? u + pSeam->GetSize().cx : 0;
    const float gE = img.m_bAutoExposure ? img.m_fGain : 1.0f;
    const float gR = img.m_bAutoExposure ? img.m_fReferenceGain : 1.0f;
    CAlignableImage* pRef = img.m_pReference;
    auto sample = [](CImage* p, float sx, float sy, T* px) {
        if constexpr (k16) p->Sample16(sx, sy, px);
        else p->Sample8(sx, sy, px);
    };
    auto single = [&](CImage* p, float sx, float sy, float g) {
        T px[4] = {};
        sample(p, sx, sy, px);
        if constexpr (k16) {
            if (IsNoData16(px)) BackgroundPixel16(img, out);
            else Scale16(px, out, g);
        } else {
            if (IsNoData8(px)) BackgroundPixel8(img, out);
            else Scale8(px, out, g);
        }
    };
    const float rxp = x - ox + img.m_nOffsetX, ryp = y - oy + img.m_nOffsetY;
    if (x < u && pRef) return single(pRef, rxp, ryp, gR);
    if (x > v || !pRef) return single(&img, x - ox, y - oy, gE);
    T E[4] = {}, R[4] = {};
    sample(&img, x - ox, y - oy, E);
    sample(pRef, rxp, ryp, R);
    // A band of no width gives both an equal share at its one point.
    const float w = v > u ? (x - float(u + v) / 2) / float(v - u) + 0.5f : 0.5f;
    if constexpr (k16) MixOrOne16(E, R, out, w, gE, gR);
    else MixOrOne8(E, R, out, w, gE, gR);
}
}  // namespace

void CAlignableImage::SampleBlended16(float x, float y, uint16_t out[3], int ox, int oy, CSeam* pSeam) {
    SampleBlended<uint16_t>(*this, x, y, out, ox, oy, pSeam);
}

void CAlignableImage::SampleBlended8(float x, float y, uint8_t out[4], int ox, int oy, CSeam* pSeam) {
    SampleBlended<uint8_t>(*this, x, y, out, ox, oy, pSeam);
}

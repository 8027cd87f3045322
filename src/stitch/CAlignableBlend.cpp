/*
 * Renders a chain element in three ways: DrawInto copies the columns outside the seam bands,
 * BlendInto mixes element and reference within a band, and SampleBlended works out a single point.
 * The first two write rows into the panorama and stop early on a cancel seen by StopAtRow; the
 * samplers write to the caller's pixel. Gains count as 1 unless m_bAutoExposure is set, and the
 * row kernels take them as integers with 128 for 1.0.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/BlendKernels.h"
#include "stitch/BlendPolicy.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CRowBand.h"
#include "stitch/CSeam.h"

// Rendering of a chain element into the panorama: its own columns, the seam
// band of its pair (integer ramps and gains) and the blended point samplers.

using namespace BlendRows;
using namespace BlendPolicy;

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
    // The element's own columns begin where the left band ends: a seam at 1050 of width 40 with a
    // = 1000 gives e = 90. The limits keep e between 0 and the overlap width.
    if (pLeft) e = std::max(0, std::min(pLeft->m_x + pLeft->m_cx - a, GetOverlapWidth()));
    int f = W;
    // They end where the right band begins, so BlendInto can fill that band without DrawInto
    // writing there.
    if (pRight) f = std::min(pRight->m_x - a, W);
    // The cast truncates: a gain of 1.25 gives 160, and 1.1 gives 140.
    const int g = int(128 * (m_bAutoExposure ? m_fGain : 1.0f));

    const CPixelRows self = Rows(b48), pano = pPanorama->Rows(b48);
    // Only what lands on the canvas (a chain laid out by Render always does).
    const int c0 = std::max(e, -a), c1 = std::min(f, pano.width - a);
    for (int i = 0; i < H && self.ok() && pano.ok(); i++) {
        // This test comes before StopAtRow, so rows outside the row band neither step the progress
        // nor poll for a cancel.
        if (!CRowBand::Holds(b + i)) continue;
        if (StopAtRow(i, H)) break;
        const int y = b + i;
        if (y < 0 || y >= pano.height || c1 <= c0) continue;
        if (b48)
            DrawRow16(self.Row16(i) + c0 * 3, pano.Row16(y) + (a + c0) * 3, c1 - c0, g, m_bMaskNoData);
        else
            DrawRow8(self.Row8(i) + c0 * 4, pano.Row8(y) + (a + c0) * 4, c1 - c0, g, m_bMaskNoData);
    }
    StopTimer(CTimingRecord::kRender);
    pApp->EndProgress();
}

void CAlignableImage::BlendInto(CPanoramaImage* pPanorama, int a, int b, CSeam* pSeam) {
    CBlendBand band;
    // After a true return EndBlend must be reached, so an empty band and a cancel both fall
    // through to it.
    if (!BeginBlend(*this, pPanorama, a, pSeam, Is48Bit(), band)) return;
    if (band.HasRows()) {
        const int t = band.t, o = band.o, n = band.n, e = band.e, ex = band.ex, rx = band.rx;
        const CPixelRows &self = band.self, &ref = band.ref, &pano = band.pano;
        const int gE = int(128 * (m_bAutoExposure ? m_fGain : 1.0f));
        const int gR = int(128 * (m_bAutoExposure ? m_fReferenceGain : 1.0f));
        // The rising ramp belongs to the image on the right of the band.
        std::vector<int> wE(o - t), wR(o - t);
        const int* rise = MakeRisingRamp128(n, float(t), float(o));
        // For dx >= 0 the element lies to the right of the reference and takes the rising ramp;
        // otherwise the two swap. The weights are indexed from the start of the band, hence c - t.
        for (int c = t; c < o; c++) (band.dx >= 0 ? wE : wR)[c - t] = rise[c];
        const int* fall = MakeFallingRamp128(n, float(t), float(o));
        for (int c = t; c < o; c++) (band.dx >= 0 ? wR : wE)[c - t] = fall[c];
        // Gains go into the weights once per column: a weight of 64 with a gain of 160 becomes
        // 10240.
        for (int c = 0; c < o - t; c++) wE[c] *= gE, wR[c] *= gR;

        // Columns that lie in all three images (all of the band for a laid-out chain).
        const int c0 = std::max({t, -(a + ex)});
        // A reference 800 wide whose overlap starts at rx = 600 limits the band to overlap column
        // 200.
        const int c1 = std::min({o, self.width - ex, ref.width - rx, pano.width - (a + ex)});
        for (int k = 0; k < e && self.ok() && ref.ok() && pano.ok(); k++) {
            if (StopAtRow(k, e)) break;
            // One overlap row k stands for three rows. With an offset dy of -15, row 0 is element
            // row 15, reference row 0 and panorama row b + 15.
            const int py = b + k + band.ey, sy = k + band.ey, qy = k + band.ry;
            if (c1 <= c0 || py < 0 || py >= pano.height || sy >= self.height || qy >= ref.height) continue;
            // The weights start at column t, so they must advance with c0 when clipping moves the
            // first column.
            const int* pwE = wE.data() + (c0 - t);
            const int* pwR = wR.data() + (c0 - t);
            if (band.b48)
                BlendRow16(self.Row16(sy) + (c0 + ex) * 3, ref.Row16(qy) + (c0 + rx) * 3,
                           pano.Row16(py) + (a + ex + c0) * 3, c1 - c0, pwE, pwR, gE, gR, m_bMaskNoData);
            else
                BlendRow8(self.Row8(sy) + (c0 + ex) * 4, ref.Row8(qy) + (c0 + rx) * 4,
                          pano.Row8(py) + (a + ex + c0) * 4, c1 - c0, pwE, pwR, gE, gR, m_bMaskNoData);
        }
    }
    EndBlend();
}

namespace {
// Left of the band the reference, right of it the element, inside both
// mixed by the element's share w across the band (panorama columns u..v).
template <class T>
void SampleBlended(CAlignableImage& img, float x, float y, T* out, int ox, int oy, CSeam* pSeam) {
    constexpr bool k16 = sizeof(T) == 2;
    // Without a seam the band shrinks to the single column 0.
    const int u = pSeam ? pSeam->GetPosition().x : 0;
    const int v = pSeam ? u + pSeam->GetSize().cx : 0;
    const float gE = img.m_bAutoExposure ? img.m_fGain : 1.0f;
    const float gR = img.m_bAutoExposure ? img.m_fReferenceGain : 1.0f;
    CAlignableImage* pRef = img.m_pReference;
    auto sample = [](CImage* p, float sx, float sy, T* px) {
        if constexpr (k16) p->Sample16(sx, sy, px);
        else p->Sample8(sx, sy, px);
    };
    // Samples one image alone. A no-data sample yields the element's background pixel, even if the
    // reference was sampled, and no gain is applied to it.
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
    // (ox, oy) is the element's place in the panorama. With ox = 1000 and an offset of 600, x =
    // 1050 reads element column 50 and reference column 650.
    const float rxp = x - ox + img.m_nOffsetX, ryp = y - oy + img.m_nOffsetY;
    if (x < u && pRef) return single(pRef, rxp, ryp, gR);
    // Without a reference the element serves left of the band and inside it as well. Points
    // exactly on u or v go on to the mix.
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

void CAlignableImage::PrepareBlendedSampling(bool b48) { PrepareSampling(b48); }

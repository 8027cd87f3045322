/*
 * Blends an element with its reference along the seam while bending both by the fine-tuning grid,
 * either into the canvas row by row (BlendInto) or for single points (SampleBlended16 and
 * SampleBlended8). Both routes take the displacement from GridDisplacement and fall back to the
 * base class when no grid is available. Gains are applied only with automatic exposure on.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/BlendKernels.h"
#include "stitch/BlendPolicy.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"

// The seam band of a fine-tuned pair: the reference is pushed by the grid's
// displacement and the element pulled back, each in proportion to the other's
// share of the band, so that both sides meet undisplaced at the band edges.

using namespace BlendRows;
using namespace BlendPolicy;

namespace {
// Writes overlap columns t to o - 1 of overlap row k, with P already at the canvas pixel for
// column t. N = 3 is the 16-bit format and N = 4 the 8-bit one. The weights are indexed by overlap
// column, not from t.
template <class T, int N>
void GridRow(const CPixelRows& self, const CPixelRows& ref, T* P, int k, int t, int o, int ex, int ey, int rx, int ry,
             const float* wE, const float* wR, float gE, float gR, bool mask, uint16_t bg,
             const CAlignableFullFilterImage& img) {
    const T back = N == 3 ? T(bg) : T(bg & 0xff);
    for (int c = t; c < o; c++, P += N) {
        double Dx, Dy;
        img.GridDisplacement(c, k, Dx, Dy);
        const float we = wE[c], wr = wR[c];
        int E[3], R[3];
        bool okR, okE;
        if constexpr (N == 3) {
            // Each image moves by the other's weight. Where wr is 1 the reference is not displaced
            // and this element takes the whole shift, so the blend joins the undisplaced reference
            // without a step.
            okR = Bilinear16(ref, c + rx + (1 - wr) * Dx, k + ry + (1 - wr) * Dy, mask, R);
            okE = Bilinear16(self, c + ex - (1 - we) * Dx, k + ey - (1 - we) * Dy, mask, E);
        } else {
            okR = Bilinear8(ref, c + rx + (1 - wr) * Dx, k + ry + (1 - wr) * Dy, mask, R);
            okE = Bilinear8(self, c + ex - (1 - we) * Dx, k + ey - (1 - we) * Dy, mask, E);
        }
        for (int q = 0; q < 3; q++) {
            // A side without a sample drops out, and the other is used with its gain but without
            // its weight; keeping the weight would darken the pixel.
            if (!okE && !okR) P[q] = back;
            else if (!okE) P[q] = T(Data<N>(int64_t(R[q] * gR)));
            else if (!okR) P[q] = T(Data<N>(int64_t(E[q] * gE)));
            else P[q] = T(Data<N>(int64_t(E[q] * we * gE + R[q] * wr * gR)));
        }
        if constexpr (N == 4) P[3] = 0;
    }
}
}  // namespace

void CAlignableFullFilterImage::BlendInto(CPanoramaImage* pPanorama, int a, int b, CSeam* pSeam) {
    if (!m_pReference || !pPanorama) return;
    if (m_bDirty) Update(0);
    if (!m_ppGrid) BuildGrid();
    // BuildGrid may produce nothing; the base class then blends at the plain offset.
    if (!m_ppGrid) {
        CAlignableImage::BlendInto(pPanorama, a, b, pSeam);
        return;
    }
    CBlendBand band;
    // Once BeginBlend has succeeded, control must reach EndBlend below, also when the row loop
    // stops early.
    if (!BeginBlend(*this, pPanorama, a, pSeam, Is48Bit(), band)) return;
    if (band.HasRows()) {
        const int t = band.t, o = band.o, n = band.n, e = band.e, ex = band.ex, ey = band.ey;
        const CPixelRows &self = band.self, &ref = band.ref, &pano = band.pano;
        // The ramps span the unclipped band t to o, so cutting columns at the canvas edge does not
        // shift the cross-fade.
        const float* rise = MakeRisingRamp(n, float(t), float(o));
        const float* fall = MakeFallingRamp(n, float(t), float(o));
        const float* wE = band.dx >= 0 ? rise : fall;
        const float* wR = band.dx >= 0 ? fall : rise;
        const float gE = m_bAutoExposure ? m_fGain : 1.0f;
        const float gR = m_bAutoExposure ? m_fReferenceGain : 1.0f;
        // Overlap column c lands on canvas column a + ex + c, which must lie within the canvas.
        // With a = -50 and ex = 20 the first usable column is 30.
        const int c0 = std::max(t, -(a + ex)), c1 = std::min(o, pano.width - (a + ex));
        const uint16_t bg = Background();
        for (int k = 0; k < e && self.ok() && ref.ok() && pano.ok(); k++) {
            if (StopAtRow(k, e)) break;
            const int py = b + k + ey;
            if (c1 <= c0 || py < 0 || py >= pano.height) continue;
            if (band.b48)
                GridRow<uint16_t, 3>(self, ref, pano.Row16(py) + (a + ex + c0) * 3, k, c0, c1, ex, ey, band.rx,
                                     band.ry, wE, wR, gE, gR, m_bMaskNoData, bg, *this);
            else
                GridRow<uint8_t, 4>(self, ref, pano.Row8(py) + (a + ex + c0) * 4, k, c0, c1, ex, ey, band.rx,
                                    band.ry, wE, wR, gE, gR, m_bMaskNoData, bg, *this);
        }
    }
    EndBlend();
}

namespace {
// Computes one blended point from panorama coordinates. Taking off ox and oy gives element
// coordinates m and n, and adding dx and dy gives the matching reference position.
template <class T>
void SampleGrid(CAlignableFullFilterImage& img, float x, float y, T* out, int ox, int oy, CSeam* pSeam) {
    constexpr bool k16 = sizeof(T) == 2;
    CAlignableImage* pRef = img.m_pReference;
    // The seam's edges in element coordinates. Without a seam u equals v, so only m = u is mixed
    // and every other point comes from one image.
    const int u = (pSeam ? pSeam->GetPosition().x : 0) - ox;
    const int v = u + (pSeam ? pSeam->GetSize().cx : 0);
    const float gE = img.m_bAutoExposure ? img.m_fGain : 1.0f;
    const float gR = img.m_bAutoExposure ? img.m_fReferenceGain : 1.0f;
    const float m = x - ox, n = y - oy;
    const int dx = img.m_nOffsetX, dy = img.m_nOffsetY;
    auto sample = [](CImage* p, float sx, float sy, T* px) {
        if constexpr (k16) p->Sample16(sx, sy, px);
        else p->Sample8(sx, sy, px);
    };
    auto background = [&]() {
        if constexpr (k16) BackgroundPixel16(img, out);
        else BackgroundPixel8(img, out);
    };
    auto single = [&](CImage* p, float sx, float sy, float g) {
        // Four entries, because the 8-bit no-data flag sits in the fourth; 16-bit pixels use
        // three.
        T px[4] = {};
        sample(p, sx, sy, px);
        bool none;
        if constexpr (k16) none = IsNoData16(px);
        else none = IsNoData8(px);
        if (none) return background();
        if constexpr (k16) Scale16(px, out, g);
        else Scale8(px, out, g);
    };
    if (m < u) return single(pRef, m + dx, n + dy, gR);
    if (m > v) return single(&img, m, n, gE);
    const int top = std::max(0, -dy);
    if (n < top || n > top + img.GetOverlapHeight()) return background();
    // This element's share runs from 0 at u to 1 at v: for u = 100, v = 140 and m = 110 it is
    // 0.25. A seam of zero width gets an even mix instead of a division by zero.
    const float w = v > u ? (m - float(u + v) / 2) / float(v - u) + 0.5f : 0.5f;
    double Dx, Dy;
    // Grid rows count from the top of the overlap, hence n - top: with dy = -12 the overlap starts
    // at element row 12.
    img.GridDisplacement(m, n - top, Dx, Dy);
    T E[4] = {}, R[4] = {};
    // Same rule as in GridRow: with w = 0.25 and Dx = 8 the reference is read 2 further right and
    // this element 6 further left.
    sample(pRef, float(m + dx + w * Dx), float(n + dy + w * Dy), R);
    sample(&img, float(m - (1 - w) * Dx), float(n - (1 - w) * Dy), E);
    if constexpr (k16) MixOrOne16(E, R, out, w, gE, gR);
    else MixOrOne8(E, R, out, w, gE, gR);
}
}  // namespace

void CAlignableFullFilterImage::SampleBlended16(float x, float y, uint16_t out[3], int ox, int oy, CSeam* pSeam) {
    // A missing grid is built here only when the reference has decorations; otherwise the base
    // class samples the pair.
    if (!m_ppGrid && m_pReference && !m_pReference->m_decorations.empty()) BuildGrid();
    if (!m_ppGrid || !m_pReference) return CAlignableImage::SampleBlended16(x, y, out, ox, oy, pSeam);
    SampleGrid<uint16_t>(*this, x, y, out, ox, oy, pSeam);
}

// The grid the first blended sample would build.
void CAlignableFullFilterImage::PrepareBlendedSampling(bool b48) {
    // Building the grid ahead of sampling spares the first sample that work, and a grid that
    // exists is kept.
    if (!m_ppGrid && m_pReference && !m_pReference->m_decorations.empty()) BuildGrid();
    CAlignableImage::PrepareBlendedSampling(b48);
}

// Follows the 16-bit version's choice of sampler; out needs four bytes, as the last one receives
// the no-data flag.
void CAlignableFullFilterImage::SampleBlended8(float x, float y, uint8_t out[4], int ox, int oy, CSeam* pSeam) {
    if (!m_ppGrid && m_pReference && !m_pReference->m_decorations.empty()) BuildGrid();
    if (!m_ppGrid || !m_pReference) return CAlignableImage::SampleBlended8(x, y, out, ox, oy, pSeam);
    SampleGrid<uint8_t>(*this, x, y, out, ox, oy, pSeam);
}

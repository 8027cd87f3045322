/*
 * Sets up and closes the blend of one element with its reference. BeginBlend updates the images,
 * opens progress and timer and fills a CBlendBand; a row loop then asks StopAtRow whether to go
 * on, and EndBlend closes timer and progress. EndBlend belongs after a BeginBlend that returned
 * true, as a false return has opened nothing.
 */
#include "stitch/BlendPolicy.h"

#include <algorithm>

#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"

namespace BlendPolicy {

void BandOf(CAlignableImage& img, int a, const CSeam* pSeam, int& t, int& o) {
    const int n = img.GetOverlapWidth();
    t = 0, o = n;
    if (!pSeam) return;
    // Subtracting a turns panorama columns into overlap columns: a = 1000, n = 200 and a seam at
    // 1050 of width 40 give [50, 90). A seam at 1250 gives t = 250, o = 200, which HasRows
    // rejects.
    t = pSeam->m_x - a;
    o = t + pSeam->m_cx;
    t = std::max(t, 0);
    o = std::min(o, n);
}

bool PrepareBlend(CAlignableImage& img, CPanoramaImage* pPanorama) {
    CAlignableImage* pRef = img.m_pReference;
    if (!pRef || !pPanorama) return false;
    if (img.m_bDirty) img.Update(0);
    if (pRef->m_bDirty) pRef->Update(0);
    if (!img.m_pDoc || !img.m_pDoc->m_bUse45BitPixels) {
        img.RenderDisplayAll();
        pRef->RenderDisplayAll();
    }
    if (pPanorama->m_bDirty && !pPanorama->m_strPixelFile.empty()) pPanorama->Update(0);
    return true;
}

bool CancelRequested() { return CVistaloomApp::Get()->m_nAbortRequest == 2; }

void BackgroundPixel16(const CImage& img, uint16_t out[3]) {
    // Bit 0 is the no-data flag of 16-bit pixels; the 8-bit form keeps it in the fourth byte.
    out[0] = out[1] = out[2] = uint16_t(img.Background() | 1);
}

void BackgroundPixel8(const CImage& img, uint8_t out[4]) {
    out[0] = out[1] = out[2] = uint8_t(img.Background() & 0xff);
    out[3] = 1;
}

bool StopAtRow(int k, int rows) {
    // Row 0 polls too, so a pending cancel stops the loop before it writes.
    if (k % 100 != 0) return false;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->StepProgress(float(k + 1) / rows);
    pApp->PollAbort();
    return CancelRequested();
}

bool BeginBlend(CAlignableImage& img, CPanoramaImage* pPanorama, int a, const CSeam* pSeam, bool b48,
                CBlendBand& band) {
    if (!PrepareBlend(img, pPanorama)) return false;
    CVistaloomApp::Get()->BeginProgress(
        0, img.BatchTitle("Blending", "Blending images %d and  %d of %d", true).c_str());
    StartTimer(CTimingRecord::kRenderBlend);
    band.n = img.GetOverlapWidth(), band.e = img.GetOverlapHeight();
    BandOf(img, a, pSeam, band.t, band.o);
    band.b48 = b48;
    band.dx = img.m_nOffsetX, band.dy = img.m_nOffsetY;
    // With dx = -30 the overlap starts at element column 30 and reference column 0.
    band.ex = std::max(0, -band.dx), band.rx = std::max(0, band.dx);
    band.ey = std::max(0, -band.dy), band.ry = std::max(0, band.dy);
    band.self = img.Rows(band.b48);
    band.ref = img.m_pReference->Rows(band.b48);
    band.pano = pPanorama->Rows(band.b48);
    return true;
}

void EndBlend() {
    StopTimer(CTimingRecord::kRenderBlend);
    CVistaloomApp::Get()->EndProgress();
}

}  // namespace BlendPolicy

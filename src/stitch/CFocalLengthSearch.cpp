/*
 * Searches for the focal length at which two overlapping photographs agree best. CPanoramaImage
 * converts millimetres to pixels and averages the estimates of its elements after the first; each
 * element finds the centre of its overlap in both flat sources and tries ever smaller steps up and
 * down. For each trial value, Cost bends both sources anew around those two fixed points and
 * returns their weighted difference. All lengths inside the search are in pixels, and the cost
 * passes share the element's progress counters.
 */
#include "stitch/CFocalLengthSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/AlignKernels.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CPanoramaImage.h"

// The first step is half of maxStep and is returned whatever minStep is. The 0.01 of slack keeps a
// step equal to minStep in spite of rounding: 8 and 1 give 4, 2, 1, and the next, 0.5, is not
// above 0.99.
std::vector<double> CFocalLengthSearch::Steps(double maxStep, double minStep) {
    std::vector<double> steps;
    double s = maxStep / 2;
    // A bound on the count keeps absurd settings from looping for long.
    do {
        steps.push_back(s);
        s /= 2;
    } while (s > minStep - 0.01 && steps.size() < 64);
    return steps;
}

CFocalLengthSearch::CFocalLengthSearch(CAlignableFlatSourceImage& element, double x1, double y1, double x2,
                                       double y2)
    : m_element(element), m_x{x1, x2}, m_y{y1, y2} {
    if (element.m_pSource) {
        m_nWs = element.m_pSource->m_nWidth;
        m_nHs = element.m_pSource->m_nHeight;
    }
    if (element.m_pReference) Prepare(m_src[0], element.m_pReference->m_pSource);
    Prepare(m_src[1], element.m_pSource);
}

void CFocalLengthSearch::Prepare(CSource& s, CImage* p) {
    s.pImage = p;
    if (!p) return;
    const CPanoramaDoc* pDoc = p->GetDocument();
    s.b48 = pDoc && pDoc->m_bUse45BitPixels && p->Uses48BitStore();
    if (p->m_bDirty) p->Update(0);
    if (s.b48) p->EnsureRect(0, 0, p->m_nWidth, p->m_nHeight);
    else p->RenderDisplayAll();
    // The rows are taken last, once the pixels exist in the depth that Sample will read.
    s.rows = p->PreparedRows(s.b48);
}

// Bilinear sample, rounded to a whole value. All four neighbours must lie inside: with w = 100, x
// = 98.5 reads columns 98 and 99, while x = 99 is refused.
bool CFocalLengthSearch::CSource::Sample(double x, double y, int w, int h, double out[3]) const {
    if (!pImage || !rows.ok() || pImage->m_nWidth < w || pImage->m_nHeight < h) return false;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    if (fx0 < 0 || fy0 < 0 || fx0 + 1 >= w || fy0 + 1 >= h) return false;
    const int x0 = int(fx0), y0 = int(fy0);
    const double fx = x - fx0, fy = y - fy0;
    const double top = b48 ? 65535 : 255;
    for (int k = 0; k < 3; k++) {
        double p00, p01, p10, p11;
        if (b48) {
            const uint16_t *r0 = rows.Row16(y0), *r1 = rows.Row16(y0 + 1);
            p00 = r0[x0 * 3 + k], p01 = r0[x0 * 3 + 3 + k];
            p10 = r1[x0 * 3 + k], p11 = r1[x0 * 3 + 3 + k];
        } else {
            const uint8_t *r0 = rows.Row8(y0), *r1 = rows.Row8(y0 + 1);
            p00 = r0[x0 * 4 + k], p01 = r0[x0 * 4 + 4 + k];
            p10 = r1[x0 * 4 + k], p11 = r1[x0 * 4 + 4 + k];
        }
        const double a = p00 + fx * (p01 - p00), b = p10 + fx * (p11 - p10);
        out[k] = std::clamp(std::trunc(a + fy * (b - a) + 0.5), 0.0, top);
    }
    return true;
}

bool CFocalLengthSearch::Cancelled() const { return CVistaloomApp::Get()->m_nAbortRequest != 0; }

// Each pass of Cost is worth 50 units, and this adds the current pass's share to the units already
// done.
void CFocalLengthSearch::StepRows(int rowsDone, int rowsTotal) {
    if (!m_element.m_bProgress || rowsDone % 100 != 0 || m_element.m_nProgressTotal <= 0) return;
    const float done = m_element.m_nProgressDone + 50.0f * rowsDone / std::max(rowsTotal, 1);
    CVistaloomApp::Get()->StepProgress(std::min(1.0f, done / m_element.m_nProgressTotal));
}

// Returns the weighted root mean square difference of the two sources when bent with f. 1e10 means
// that no window fits, no point was shared or the user cancelled, so such an f loses to a measured
// one.
double CFocalLengthSearch::Cost(double f) {
    if (!m_element.m_pReference || f <= 0 || !m_src[0].pImage || !m_src[1].pImage) return 0;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    const double Ws = m_nWs, Hs = m_nHs;
    double X[2], Y[2];
    for (int i = 0; i < 2; i++) {
        // Flat positions go to angles times f, where the two pictures differ by a plain shift.
        // With f = 1000, x = 1000 becomes 785.4; the tangents further down are the exact inverse.
        X[i] = f * std::atan(m_x[i] / f);
        Y[i] = f * std::atan(m_y[i] / std::sqrt(m_x[i] * m_x[i] + f * f));
    }
    // From the overlap centre to the edge of the warped picture.
    const int nx = int(std::floor(f * std::atan((Ws / 2) / f) - (X[0] > 0 ? X[0] : X[1])));
    // The height is taken at the side columns, where the bent picture is lowest: f = 1000, Ws =
    // 2000 and Hs = 1000 give 339.8 there against 463.6 in the middle.
    const int ny = int(std::floor(f * std::atan((Hs / 2) / std::sqrt(Ws * Ws / 4 + f * f)) - (Y[0] > 0 ? Y[0] : Y[1])));
    if (nx <= 0 || ny <= 0) return 1.0e10;
    const int rows = 2 * ny - 1;

    // Source positions of the window's columns do not depend on the row.
    std::vector<double> xs[2];
    for (int i = 0; i < 2; i++) {
        xs[i].resize(2 * nx - 1);
        for (int u = -nx + 1; u < nx; u++) xs[i][u + nx - 1] = f * std::tan((X[i] + u) / f);
    }
    auto point = [&](int i, int u, int v, double out[3]) {
        const double x = xs[i][u + nx - 1];
        const double y = std::sqrt(x * x + f * f) * std::tan((Y[i] + v) / f);
        // From centre-based positions to pixel indexes: with Ws = 100, x = 0 falls at 49.5,
        // halfway between columns 49 and 50.
        return m_src[i].Sample(x + Ws / 2 - 0.5, y + Hs / 2 - 0.5, m_nWs, m_nHs, out);
    };

    // First pass: brightness of each side over the window.
    double SA = 0, SB = 0, N = 0;
    for (int v = -ny + 1; v < ny; v++) {
        pApp->PollAbort();
        if (Cancelled()) break;
        for (int u = -nx + 1; u < nx; u++) {
            const double w = 1 - std::fabs(double(u) / nx - 0.5);
            if (w <= 0) continue;
            double a[3], b[3];
            // A point counts only when both sources have it, so both means cover the same places.
            if (!point(0, u, v, a) || !point(1, u, v, b)) continue;
            SA += w * (a[0] + a[1] + a[2]);
            SB += w * (b[0] + b[1] + b[2]);
            N += 3 * w;
        }
        StepRows(v + ny, rows);
    }
    m_element.m_nProgressDone += 50;
    if (Cancelled()) return 1.0e10;
    AlignKernels::GainsFromMeans(N > 0 ? SA / N : 0, N > 0 ? SB / N : 0, m_element.m_fReferenceGain,
                                 m_element.m_fGain);
    // Without auto exposure the samples are compared as they are.
    const double gA = m_element.m_bAutoExposure ? m_element.m_fReferenceGain : 1.0;
    const double gB = m_element.m_bAutoExposure ? m_element.m_fGain : 1.0;

    // Second pass: the weighted difference.
    double P = 0, R = 0;
    for (int v = -ny + 1; v < ny; v++) {
        pApp->PollAbort();
        if (Cancelled()) break;
        for (int u = -nx + 1; u < nx; u++) {
            // A tent over the columns, 1 in the middle and 0.5 at u = 5 with nx = 10.
            const double w = std::max(0.0, 1 - std::fabs(double(u) / nx));
            double a[3], b[3];
            if (!point(0, u, v, a) || !point(1, u, v, b)) continue;
            for (int k = 0; k < 3; k++) {
                const double d = gA * a[k] - gB * b[k];
                P += w * d * d;
                R += w;
            }
        }
        StepRows(v + ny, rows);
    }
    m_element.m_nProgressDone += 50;
    if (Cancelled() || R == 0) return 1.0e10;
    // Dividing by the weight sum makes windows of different sizes comparable, as the window
    // changes with f.
    return std::sqrt(P / R);
}

// ---- the searches --------------------------------------------------------------

float CAlignableFlatSourceImage::EstimateFocalLength(float f0, float maxStep, float minStep) {
    if (!m_pReference || f0 == 0) return f0;
    if (m_bDirty) Update(0);
    const int Wp = GetOutputWidth(), Hp = GetOutputHeight();
    const int dx = m_nOffsetX, dy = m_nOffsetY, ow = GetOverlapWidth(), oh = GetOverlapHeight();
    auto toFlat = [f0](double u, double v, double& x, double& y) {
        x = f0 * std::tan(u / f0);
        y = std::sqrt(double(f0) * f0 + x * x) * std::tan(v / f0);
    };
    double x1, y1, x2, y2;
    // The overlap begins at column dx of the reference when dx is positive, else at column -dx of
    // this element. With Wp = 1000, ow = 700 and dx = 300 the centres lie at 150 and -150 before
    // flattening.
    toFlat(ow / 2.0 + std::max(dx, 0) - Wp / 2.0, oh / 2.0 + std::max(dy, 0) - Hp / 2.0, x1, y1);
    toFlat(ow / 2.0 + std::max(-dx, 0) - Wp / 2.0, oh / 2.0 + std::max(-dy, 0) - Hp / 2.0, x2, y2);

    const std::vector<double> steps = CFocalLengthSearch::Steps(maxStep, minStep);
    const int n = int(steps.size());
    CVistaloomApp* pApp = CVistaloomApp::Get();
    const std::string title =
        BatchTitle("Computing focal length", "Computing focal length for images %d and %d of %d", true);
    pApp->BeginProgress(0, title.c_str(), 2, "computing focal length");
    StartTimer(CTimingRecord::kFineTuneFocalLength);
    m_nProgressDone = 0;
    // A Cost takes 100 units: one for f0, then two per step, so 700 for three steps.
    m_nProgressTotal = 200 * (n - 1) + 300;
    m_bProgress = true;

    CFocalLengthSearch search(*this, x1, y1, x2, y2);
    double f = f0, best = search.Cost(f0);
    for (int i = 0; i < n; i++) {
        if (pApp->m_nAbortRequest != 0) break;
        const double s = steps[i];
        const double up = search.Cost(f + s), down = search.Cost(f - s);
        // Moves only to a strictly lower cost; otherwise f stays and the next, halved step looks
        // closer around it. The steps add up to no more than maxStep, which bounds the distance
        // from f0.
        if (down < up) {
            if (down < best) f -= s, best = down;
        } else if (up < best) {
            f += s, best = up;
        }
        pApp->StepProgress(float(i + 1) / n);
    }
    StopTimer(CTimingRecord::kFineTuneFocalLength);
    pApp->EndProgress();
    m_bProgress = false;
    // Abort request 2 discards the result; another nonzero request ends the loop early but keeps
    // the best f so far.
    return pApp->m_nAbortRequest == 2 ? 0.0f : float(f);
}

float CPanoramaImage::EstimateFocalLength(float mm) {
    if (m_listImages.empty()) return mm;
    const CPanoramaDoc defaults;
    const CPanoramaDoc& doc = m_pDoc ? *m_pDoc : defaults;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->BeginProgress(0, "Computing focal length", 2, "computing focal length");
    NumberImages();
    const double D = m_listImages.front()->m_nMaxDimension;
    const double Fm = std::max(doc.m_nFilmHeight, doc.m_nFilmWidth);
    for (CAlignableImage* e : m_listImages) {
        e->m_bAutoExposure = doc.m_bAutoExposure;
        e->m_bCenterWeighted = doc.m_bCenterWeighted;
    }
    double sum = 0;
    int count = 0;
    for (size_t k = 1; k < m_listImages.size() && D > 0 && Fm > 0; k++) {
        if (pApp->m_nAbortRequest != 0) break;
        // Millimetres become pixels by D / Fm: 35 mm with D = 720 and Fm = 36 is 700 pixels. The
        // final return undoes this for the mean.
        const float r = m_listImages[k]->EstimateFocalLength(float(mm * D / Fm), float(D * doc.m_dMaxStep / Fm),
                                                             float(D * doc.m_dMinStep / Fm));
        // A cancelled element returns 0 and must not pull the mean down.
        if (r > 0) sum += r, count++;
    }
    ClearNumbers();
    pApp->EndProgress();
    if (pApp->m_nAbortRequest == 2) return 0;
    return count > 0 ? float(sum / count * Fm / D) : mm;
}

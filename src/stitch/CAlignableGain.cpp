/*
 * Measures how bright the reference is relative to this element where the two overlap, and stores
 * the ratio as the element's gain. ComputeGain reuses a positive stored ratio; otherwise it
 * readies both images' pixels and picks a measurement. With a fine-tuning grid, GridGainRatio
 * averages the ratios of displaced samples; without one, the column sums of CRefineSums give the
 * ratio. GridDisplacement interpolates the grid between its nodes.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stitch/AlignKernels.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CRefineSums.h"

using AlignKernels::COverlap;

namespace {

// Ratio statistic: column weight w and w*r for every ratio r in (0.5, 2).
struct CRatioSums {
    // Both sums start at 1, so with no samples L / K is 1 and there is no division by zero. A
    // single sample with ref 120, own 100 and w 0.5 gives 1.6 / 1.5, about 1.07: a few samples
    // barely move the ratio.
    double K = 1, L = 1;
    void Add(double ref, double own, double w) {
        if (own * w <= 0) return;
        double r = float(ref) / float(own);
        if (r > 0.5 && r < 2) {
            K += w;
            L += w * r;
        }
    }
};

// Bilinear sample of one channel at (x, y) in pixel-index coordinates, rows
// clamped; false when x leaves the image or (mask) a neighbour is marked.
template <class T, int S>
bool SampleAt(CRowsOf<T> rows, double x, double y, int c, bool mask, double maxV, double& v) {
    const int w = rows.view.width, h = rows.view.height;
    double fx0 = std::floor(x), fy0 = std::floor(y);
    // The right neighbour must exist too: with w = 100, x = 98.9 passes and x = 99 fails. Testing
    // the doubles first keeps out-of-range values from the conversion to int.
    if (fx0 < 0 || fx0 + 1 >= w) return false;
    int x0 = int(fx0);
    int ya = int(std::clamp(fy0, 0.0, double(h - 1)));
    int yb = int(std::clamp(fy0 + 1, 0.0, double(h - 1)));
    const T* p0 = rows[ya] + x0 * S;
    const T* p1 = rows[yb] + x0 * S;
    if (mask) {
        // Four-channel pixels carry the mark in their fourth byte; three-channel ones are tested
        // in the low bit of the channel being sampled.
        const int mi = S == 4 ? 3 : c;
        if ((p0[mi] | p0[mi + S] | p1[mi] | p1[mi + S]) & 1) return false;
    }
    double fx = x - fx0, fy = y - fy0;
    double top = p0[c] * (1 - fx) + p0[c + S] * fx;
    double bottom = p1[c] * (1 - fx) + p1[c + S] * fx;
    v = std::clamp(std::floor(top * (1 - fy) + bottom * fy + 0.5), 0.0, maxV);
    return true;
}

}  // namespace

void CAlignableFullFilterImage::ComputeGain(int dx, int dy) {
    // A positive ratio is reused whatever dx and dy are, so m_fGainRatio must be made non-positive
    // before another offset can be measured.
    if (m_fGainRatio > 0) {
        m_fReferenceGain = 1;
        m_fGain = m_fGainRatio;
        return;
    }
    // Neutral values go in first, so the early returns below leave gains that change nothing.
    m_fGainRatio = m_fReferenceGain = m_fGain = 1;
    // Without a reference there is nothing to measure: the pixels (perhaps a
    // swap file to read) are not needed.
    if (!m_pReference) return;
    Update(0);
    CAlignableImage* pRef = m_pReference;
    pRef->Update(0);
    if (!HasRows(this) || !HasRows(pRef)) return;
    if (!m_ppGrid) BuildGrid();
    const bool b48 = Is48Bit();
    if (!b48) {
        pRef->RenderDisplayAll();
        RenderDisplayAll();
    }
    float ratio;
    // BuildGrid can leave the grid null; the pair is then measured at the plain offset.
    if (m_ppGrid) {
        ratio = GridGainRatio(dx, dy);
    } else {
        COverlap o = AlignKernels::Overlap(m_nWidth, m_nHeight, pRef->m_nWidth, pRef->m_nHeight, dx, dy);
        ratio = 1;
        if (o.rows > 0 && o.cols > 0) {
            // The column sums the refinement uses too, so both find the same ratio.
            CRefineSums sums;
            const CPixelRows rr = pRef->PreparedRows(b48), ro = PreparedRows(b48);
            if (b48) sums.Run16({rr}, {ro}, o, false);
            else sums.Run8({rr}, {ro}, o, m_bMaskNoData, false);
            ratio = sums.GainRatio(MakeTentWeights(o.cols, 0, float(o.cols)));
        }
    }
    m_fReferenceGain = 1;
    // The ratio is reference over own, so the whole correction goes to this element and the
    // reference keeps a gain of 1.
    m_fGainRatio = m_fGain = ratio;
}

// Needs a grid with at least one node each way. Points beyond the last cell take the border
// displacement, since both cell and fraction are clamped: with spacing 32 and 3 columns, x = 80 is
// 2.5 cells, which becomes cell 1 with fraction 1, that is node 2.
void CAlignableFullFilterImage::GridDisplacement(double x, double y, double& Dx, double& Dy) const {
    const double s = m_nGridSpacing > 0 ? m_nGridSpacing : 1;
    auto cell = [](double p, int nodes, int& i0, double& frac) {
        double c = std::floor(p);
        int last = std::max(nodes - 2, 0);
        i0 = int(std::clamp(c, 0.0, double(last)));
        frac = nodes < 2 ? 0 : std::clamp(p - i0, 0.0, 1.0);
    };
    int c0, r0;
    double fx, fy;
    cell(x / s, m_nGridColumns, c0, fx);
    cell(y / s, m_nGridRows, r0, fy);
    const int c1 = std::min(c0 + 1, m_nGridColumns - 1), r1 = std::min(r0 + 1, m_nGridRows - 1);
    const CGridNode &a = m_ppGrid[r0][c0], &b = m_ppGrid[r0][c1];
    const CGridNode &cN = m_ppGrid[r1][c0], &dN = m_ppGrid[r1][c1];
    double topX = a.dx + (b.dx - a.dx) * fx, topY = a.dy + (b.dy - a.dy) * fx;
    double botX = cN.dx + (dN.dx - cN.dx) * fx, botY = cN.dy + (dN.dy - cN.dy) * fx;
    Dx = topX + (botX - topX) * fy;
    Dy = topY + (botY - topY) * fy;
}

namespace {

// Adds one ratio per channel for each overlap pixel that both images can supply, weighted by a
// tent that favours the middle columns.
template <class T, int S>
void GridRatio(CAlignableFullFilterImage& img, CRowsOf<T> rr, CRowsOf<T> ro, int dx, int dy, int D, int F,
               double maxV, CRatioSums& sums) {
    const float* colW = img.MakeTentWeights(D, 0, float(D));
    const float* rise = img.MakeRisingRamp(D, 0, float(D));
    const float* fall = img.MakeFallingRamp(D, 0, float(D));
    const bool mask = img.m_bMaskNoData;
    const int s = std::max(img.m_nGridSpacing, 1);
    const int refX = std::max(0, dx), refY = std::max(0, dy);
    const int ownX = std::max(0, -dx), ownY = std::max(0, -dy);
    for (int i = 0; i < F; i++) {
        // Only positions inside a full grid cell count; past the last node the displacement would
        // merely be the clamped border value.
        if (i / s >= img.m_nGridRows - 1) break;
        for (int j = 0; j < D; j++) {
            if (j / s >= img.m_nGridColumns - 1) break;
            const double wE = dx >= 0 ? rise[j] : fall[j];
            const double wR = dx >= 0 ? fall[j] : rise[j];
            double Dx, Dy;
            img.GridDisplacement(j, i, Dx, Dy);
            // The two ramps add up to 1, so the samples always end up the full displacement apart.
            // With Dx = 4 and wE = 0.25 the reference moves by +1 and this element by -3.
            const double xr = j + refX + (1 - wR) * Dx, yr = i + refY + (1 - wR) * Dy;
            const double xe = j + ownX - (1 - wE) * Dx, ye = i + ownY - (1 - wE) * Dy;
            for (int c = 0; c < 3; c++) {
                double R, E;
                if (!SampleAt<T, S>(rr, xr, yr, c, mask, maxV, R)) continue;
                if (!SampleAt<T, S>(ro, xe, ye, c, mask, maxV, E)) continue;
                if (E < 1) continue;
                sums.Add(R, E, colW[j]);
            }
        }
    }
}

}  // namespace

// Relies on ComputeGain having built the grid, checked the reference and prepared the pixels of
// both images.
float CAlignableFullFilterImage::GridGainRatio(int dx, int dy) {
    CAlignableImage* pRef = m_pReference;
    COverlap o = AlignKernels::Overlap(m_nWidth, m_nHeight, pRef->m_nWidth, pRef->m_nHeight, dx, dy);
    CRatioSums sums;
    if (o.rows <= 0 || o.cols <= 0) return 1;
    const bool b48 = Is48Bit();
    const CPixelRows rr = pRef->PreparedRows(b48), ro = PreparedRows(b48);
    if (b48) GridRatio<uint16_t, 3>(*this, {rr}, {ro}, dx, dy, o.cols, o.rows, 65535, sums);
    else GridRatio<uint8_t, 4>(*this, {rr}, {ro}, dx, dy, o.cols, o.rows, 255, sums);
    return float(sums.L / sums.K);
}

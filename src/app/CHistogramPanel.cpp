/*
 * Measures the colours of the current view into bins and means, turns them into polylines, and
 * derives new correction settings from them. Refresh is the centre: it clears the arrays,
 * accumulates from the pane or the strip, fills gaps, scales, and converts the means last. The
 * buttons and the mouse copy the editor's settings, change the copy, send it back and measure
 * again, so the figures follow the correction. Pane and strip exclude each other: setting one
 * clears the other.
 */
#include "app/CHistogramPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/CThumbView.h"
#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "imageops/CColorCorrection.h"
#include "project/CPanoramaDoc.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kDegrees = 57.29577951308232;   // per radian
// Below this the cast of a measured or computed colour has no angle.
const double kNoAmount = 0.0001;

// The colour cast of the three channels' deviations from their mean, as
// the correction spreads a cast over them (phases blue 120, green -120 and
// red 0 degrees), and the common level.
struct CCast {
    double amount, angle, level;
};

// Solves m[c] = level + amount / 2 * cos(angle - phase) for the three unknowns; p and q are the
// amount's sine and cosine parts. For blue 0.4, green 0.4 and red 0.7, p is 0 and q is (0.8 - 1.4)
// / -1.5 = 0.4, which gives amount 0.4, angle 0 (red) and level 0.7 - 0.2 = 0.5, the mean of the
// three.
CCast CastOf(const double m[3]) {
    const double p = (m[0] - m[1]) / std::sin(2 * kPi / 3);
    const double q = (m[0] + m[1] - 2 * m[2]) / (std::cos(2 * kPi / 3) - 1);
    const double amount = std::sqrt(p * p + q * q);
    return {amount, amount >= kNoAmount ? std::atan2(p, q) * kDegrees : 0, m[2] - 0.5 * q};
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding

void CHistogramPanel::SetView(CPanoramaView* pPane) {
    if (pPane == m_pPane && !m_pStrip) return;
    m_pPane = pPane;
    m_pStrip = nullptr;
    Refresh();
}

void CHistogramPanel::SetView(CThumbView* pStrip) {
    if (pStrip == m_pStrip && !m_pPane) return;
    m_pStrip = pStrip;
    m_pPane = nullptr;
    Refresh();
}

void CHistogramPanel::SetView(std::nullptr_t) {
    if (!HasView()) return;
    m_pPane = nullptr;
    m_pStrip = nullptr;
    Refresh();
}

// No Refresh here, because measuring would read from the view that is going away. The editor stays
// set and the old figures stay in the arrays.
void CHistogramPanel::Forget() {
    m_pDoc = nullptr;
    m_pPane = nullptr;
    m_pStrip = nullptr;
}

// Only stores the size. Until the next Refresh resizes the bins to a changed width, Accumulate and
// Picture see the mismatch and do nothing.
void CHistogramPanel::SetAreaSize(int width, int height) {
    m_nWidth = std::max(width, 0);
    m_nHeight = std::max(height, 0);
}

void CHistogramPanel::OnShow(bool bShown) {
    m_bShown = bShown;
    if (bShown) Refresh();
}

// ---------------------------------------------------------------------------
// Measuring

// An image small enough for the strip's box is its own thumbnail.
CImage* CHistogramPanel::ThumbnailOf(CImage* pImage) const {
    if (pImage->m_pThumbnail) return pImage->m_pThumbnail;
    int cx = m_pStrip->m_nBoxWidth, cy = m_pStrip->m_nBoxHeight;
    // With orientation 1 the box turns to match the image: a 90 x 150 image against a 160 x 120
    // box is tested against 120 x 160 and fits. Null is returned for a larger image without a
    // thumbnail, and the callers skip it. The strip must be set.
    if (m_pStrip->m_nBoxOrient == 1 && (pImage->GetHeight() < pImage->GetWidth()) != (cy < cx)) std::swap(cx, cy);
    return pImage->GetWidth() <= cx && pImage->GetHeight() <= cy ? pImage : nullptr;
}

CImage* CHistogramPanel::FirstImage() const {
    if (m_pPane) return m_pPane->GetImage();
    if (m_pStrip && !m_pStrip->GetSelection()->empty()) return ThumbnailOf(m_pStrip->GetSelection()->front());
    return nullptr;
}

void CHistogramPanel::Refresh() {
    if (!m_bShown) return;
    m_nRefreshes++;
    CImage* pFirst = FirstImage();
    // The first image decides for the whole measurement whether the data counts as 16-bit; without
    // an image the radio buttons stay as they were.
    if (pFirst) m_bRadiosVisible = pFirst->Uses48BitStore();
    for (int s = 0; s < 2; s++) {
        for (int c = 0; c < 3; c++) {
            m_hist[s][c].assign(size_t(m_nWidth), 0.0);
            m_fMean[s][c] = 0;
        }
        m_fCount[s] = 0;
        m_nMax[s] = 0;
    }
    if (m_pPane) AccumulatePreview(m_pPane);
    else if (m_pStrip) AccumulateSelection(m_pStrip);
    m_b8Bit = pFirst && !pFirst->Uses48BitStore();
    if (m_b8Bit) FillGaps();
    ScaleSets(m_b8Bit);
    // Up to here m_fMean holds sums of samples; now it becomes a position in bins. With 256 bins,
    // an average sample of 32767.5 lands at 128. This has to come after all accumulating, and a
    // set without pixels is skipped to avoid dividing by zero.
    for (int s = 0; s < 2; s++)
        if (m_fCount[s] > 0)
            for (double& mean : m_fMean[s]) mean = m_nWidth * mean / (m_fCount[s] * 65535);
    RedrawNow();
}

void CHistogramPanel::AccumulatePreview(CPanoramaView* pPane) {
    CImage* pImage = pPane->GetImage();
    if (!pImage) return;
    const CRect bounds = pPane->m_previewRect.GetBounds();
    const int x0 = std::max(bounds.left, 0), x1 = std::min(bounds.right, pImage->GetWidth());
    const int y0 = std::max(bounds.top, 0), y1 = std::min(bounds.bottom, pImage->GetHeight());
    if (x0 < x1 && y0 < y1) Accumulate(pImage, x0, y0, x1, y1);
}

void CHistogramPanel::AccumulateSelection(CThumbView* pStrip) {
    for (CImage* pImage : *pStrip->GetSelection())
        if (CImage* pThumb = ThumbnailOf(pImage)) Accumulate(pThumb, 0, 0, pThumb->GetWidth(), pThumb->GetHeight());
}

void CHistogramPanel::Accumulate(CImage* pImage, int x0, int y0, int x1, int y1) {
    const int W = m_nWidth;
    // The bins are indexed without further checks below, so their number has to equal the current
    // width.
    if (!pImage || W <= 0 || int(m_hist[0][0].size()) != W) return;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, pImage->GetWidth()), y1 = std::min(y1, pImage->GetHeight());
    if (x0 >= x1 || y0 >= y1) return;
    pImage->Update(0);
    const bool b48 = pImage->Uses48BitStore();
    const int n = x1 - x0;
    double* bins[2][3];
    for (int s = 0; s < 2; s++)
        for (int c = 0; c < 3; c++) bins[s][c] = m_hist[s][c].data();
    if (!b48) {
        // Both sets see the display bytes: the correction is in them already.
        pImage->RenderDisplay(x0, y0, n, y1 - y0);
        int binOf[256];
        // Bytes are scaled by 256 to share the 16-bit axis. With 100 bins, value 128 goes to 128 *
        // 256 * 100 / 65536 = 50. Even 255 stays below the width, so the index is in range. The
        // 64-bit product keeps wide areas from overflowing.
        for (int v = 0; v < 256; v++) binOf[v] = int((int64_t(v) * 256 * W) >> 16);
        for (int y = y0; y < y1; y++) {
            const uint8_t* row = pImage->GetDisplayRow(y);
            if (!row) continue;
            for (const uint8_t* p = row + size_t(x0) * 4; p < row + size_t(x1) * 4; p += 4)
                for (int c = 0; c < 3; c++) {
                    const int bin = binOf[p[c]];
                    bins[0][c][bin] += 1;
                    bins[1][c][bin] += 1;
                    m_fMean[0][c] += p[c] * 256.0;
                    m_fMean[1][c] += p[c] * 256.0;
                }
        }
    } else {
        // Set 0 is read along the inverted axis of a negative.
        const CColorCorrection* pCorrection = pImage->ProjectCorrection();
        // Subtracting from 65535 mirrors the sample, so 0 counts as 65535. Corrected samples are
        // counted as they come.
        const int flip = pCorrection && pCorrection->m_bNegative ? 65535 : 0;
        for (int set = 0; set < 2; set++)
            for (int y = y0; y < y1; y++) {
                const uint16_t* row = set == 0 ? pImage->GetPixel16(y, x0) : pImage->GetCorrectedRow(y, x0, n);
                if (!row) continue;
                for (const uint16_t* p = row; p < row + size_t(n) * 3; p += 3)
                    for (int c = 0; c < 3; c++) {
                        const int s = set == 0 && flip ? flip - p[c] : p[c];
                        bins[set][c][(int64_t(s) * W) >> 16] += 1;
                        m_fMean[set][c] += s;
                    }
            }
    }
    const double pixels = double(n) * (y1 - y0);
    m_fCount[0] += pixels;
    m_fCount[1] += pixels;
}

// 256 values spread over more bins leave empty bins between them: each
// takes the mean of its two neighbouring values' bins.
void CHistogramPanel::FillGaps() {
    const int64_t W = m_nWidth;
    for (int i = 1; i < 256; i++) {
        // These are the bins that Accumulate gives to values i - 1 and i, so the two formulas must
        // stay in step. With 512 bins, values 0 and 1 fall in bins 0 and 2, and bin 1 gets their
        // mean. Up to 256 bins, neighbouring values are at most one bin apart and nothing is
        // filled.
        const int64_t from = W * (i - 1) * 256 / 65536, to = W * i * 256 / 65536;
        for (auto& set : m_hist)
            for (std::vector<double>& bins : set)
                for (int64_t b = from + 1; b < to; b++) bins[size_t(b)] = (bins[size_t(from)] + bins[size_t(to)]) / 2;
    }
}

// The scale of a set: its largest bin, leaving out the end bins of 16-bit
// data and the top value's bin of 8-bit data, where clipped pixels pile up.
void CHistogramPanel::ScaleSets(bool b8Bit) {
    const int first = b8Bit ? 0 : 1;
    // With 512 bins of 8-bit data, value 255 falls in bin 510, so the search ends at 509. At width
    // 0 the range is empty and no bin is touched.
    const int last = b8Bit ? int(int64_t(m_nWidth) * 65280 / 65536) - 1 : m_nWidth - 2;
    for (int s = 0; s < 2; s++) {
        double top = 0;
        for (const std::vector<double>& bins : m_hist[s])
            for (int b = first; b <= last; b++) top = std::max(top, bins[size_t(b)]);
        // One divisor serves all three channels of a set, so their heights stay comparable. Bins
        // left out of the search are divided too and can end up above 1. A set whose maximum is 0
        // is left unscaled.
        m_nMax[s] = int(top);
        if (m_nMax[s] > 0)
            for (std::vector<double>& bins : m_hist[s])
                for (double& v : bins) v /= m_nMax[s];
    }
}

// ---------------------------------------------------------------------------
// Buttons

void CHistogramPanel::OnChooseSet(int corrected) {
    // Anything but 1 becomes 0, which keeps the value usable as an index into the sets. Both sets
    // are already measured, so a redraw is enough.
    m_nCorrected = corrected == 1 ? 1 : 0;
    RedrawNow();
}

void CHistogramPanel::SetPoint(bool bWhite) {
    if (!HasView() || !m_pEditor || m_nWidth <= 0) return;
    double m[3];
    // Dividing by the width turns the mean's bin position back into a fraction from 0 to 1, the
    // scale on which the levels are set.
    for (int c = 0; c < 3; c++) m[c] = m_fMean[0][c] / m_nWidth;
    const CCast cast = CastOf(m);
    CColorCorrection copy;
    copy.CopyFrom(m_pEditor->GetCorrection());
    if (bWhite) {
        // The white level is stored as an offset from full scale: a measured level of 0.9 becomes
        // -0.1. The black level is stored as measured.
        copy.m_fWhiteLevel = float(cast.level - 1);
        copy.m_fWhiteAmount = float(cast.amount);
        copy.m_fWhiteAngle = float(cast.angle);
    } else {
        copy.m_fBlackLevel = float(cast.level);
        copy.m_fBlackAmount = float(cast.amount);
        copy.m_fBlackAngle = float(cast.angle);
    }
    m_pEditor->SetFromCorrection(&copy, true);
    Refresh();
}

void CHistogramPanel::OnSetBlack() { SetPoint(false); }
void CHistogramPanel::OnSetWhite() { SetPoint(true); }

// Moves the midrange cast against the corrected means' cast until they are
// grey, at most ten times; saturation is left out while measuring.
void CHistogramPanel::OnSetGray() {
    if (!HasView() || !m_pEditor || m_nWidth <= 0) return;
    CColorCorrection copy;
    copy.CopyFrom(m_pEditor->GetCorrection());
    const float saturation = copy.m_fSaturation;
    copy.m_fSaturation = 0;
    for (int pass = 0; pass < 10; pass++) {
        // Each pass applies the trial settings without the final flag and measures again, because
        // the next step depends on the means they produce.
        m_pEditor->SetFromCorrection(&copy, false);
        Refresh();
        double d[3];
        for (int k = 0; k < 3; k++) d[k] = m_fMean[1][k] / m_nWidth;
        const double avg = (d[0] + d[1] + d[2]) / 3;
        for (double& v : d) v -= avg;
        // X and Y are the remaining cast as a vector, enlarged ten times. Means of 0.49, 0.49 and
        // 0.52 for blue, green and red deviate by -0.01, -0.01 and 0.02, giving X = 0.3 and Y = 0.
        const double X = (d[2] + d[1] * std::cos(-2 * kPi / 3) + d[0] * std::cos(2 * kPi / 3)) * 10;
        const double Y = (d[1] * std::sin(-2 * kPi / 3) + d[0] * std::sin(2 * kPi / 3)) * 10;
        if (std::fabs(X) < 0.001 && std::fabs(Y) < 0.001) break;
        const double angle = copy.m_fMidAngle / kDegrees;
        // The midrange cast is handled as a vector too, so that subtracting the remaining cast
        // changes amount and angle together. Starting from amount 0, X = 0.3 and Y = 0 lead to
        // amount 0.3 at 180 degrees, opposite red.
        const double A = copy.m_fMidAmount * std::cos(angle) - X, B = copy.m_fMidAmount * std::sin(angle) - Y;
        const double amount = std::sqrt(A * A + B * B);
        copy.m_fMidAmount = float(amount);
        copy.m_fMidAngle = float(amount >= kNoAmount ? std::atan2(B, A) * kDegrees : 0);
    }
    // The user's saturation has to return before the last calls, or the zero used for measuring
    // would stay in the settings. The final flag is sent once, at the end, instead of in each
    // pass.
    copy.m_fSaturation = saturation;
    m_pEditor->SetFromCorrection(&copy, false);
    Refresh();
    m_pEditor->SetFromCorrection(&copy, true);
}

// ---------------------------------------------------------------------------
// Levels by mouse

void CHistogramPanel::OnButtonDown(unsigned nFlags, int x) {
    // The second button pressed during a drag does not capture the mouse again.
    if (!m_bCaptured) SetCapture();
    m_bCaptured = true;
    OnMouseMove(nFlags, x);
}

void CHistogramPanel::OnMouseMove(unsigned nFlags, int x) {
    if (!HasView() || !m_pEditor || m_nWidth <= 0 || !(nFlags & (MK_LBUTTON | MK_RBUTTON))) return;
    SetLevelFromMouse(nFlags, x);
}

// The pointer's place over the drawing area's width: the black level with
// the left button, the white level with the right.
void CHistogramPanel::SetLevelFromMouse(unsigned nFlags, int x) {
    // A captured mouse can report positions outside the area, hence the clamp. At x = 128 of 512
    // the fraction is 0.25: a black level of 0.25 or a white level of -0.75. With both buttons
    // held the left one decides. The caller has checked that the width is not 0.
    const double f = std::clamp(double(x) / m_nWidth, 0.0, 1.0);
    CColorCorrection copy;
    copy.CopyFrom(m_pEditor->GetCorrection());
    if (nFlags & MK_LBUTTON) copy.m_fBlackLevel = float(f);
    else copy.m_fWhiteLevel = float(f - 1);
    m_pEditor->SetFromCorrection(&copy, false);
    Refresh();
}

void CHistogramPanel::OnButtonUp(unsigned nFlags, int) {
    // The drag ends when neither button is held any more. Its moves were sent without the final
    // flag, so the same settings are sent once more with it.
    if ((nFlags & (MK_LBUTTON | MK_RBUTTON)) || !m_bCaptured) return;
    m_bCaptured = false;
    ReleaseCapture();
    if (!m_pEditor) return;
    CColorCorrection copy;
    copy.CopyFrom(m_pEditor->GetCorrection());
    m_pEditor->SetFromCorrection(&copy, true);
    Refresh();
}

// ---------------------------------------------------------------------------
// Picture

std::vector<CHistogramPanel::CPolyline> CHistogramPanel::Picture() {
    std::vector<CPolyline> lines;
    const int W = m_nWidth, H = m_nHeight;
    if (!HasView() || !m_pDoc || W <= 0 || int(m_hist[0][0].size()) != W) return lines;
    const int s = m_nCorrected;
    // Maps 1 to a little below the top edge and 0 to the bottom: at height 200 they give 20 and
    // 200. Values above 1 go higher and may leave the area.
    auto y = [H](double f) { return int((1 - f) * H * 0.9 + 2 * (H / 20)); };
    for (int c = 0; c < 3; c++) {
        CPolyline line{c, {}};
        for (int i = 0; i < W; i++) line.points.push_back({i, y(m_hist[s][c][size_t(i)])});
        lines.push_back(std::move(line));
    }
    // A small V hanging from the top edge at each mean.
    const int a = H / 40, b = H / 20;
    for (int c = 0; c < 3; c++) {
        const double m = m_fMean[s][c];
        lines.push_back({c, {{int(m - a), 0}, {int(m), b}, {int(a + m), 0}}});
    }
    // The curves are read along the inverted axis of a negative, as set 0 is measured.
    CColorCorrection& cc = m_pDoc->m_colorCorrection;
    if (!cc.HasTables()) cc.BuildTables();
    for (int c = 0; c < 3; c++) {
        CPolyline line{c, {}};
        for (int i = 0; i < W; i++) {
            const int64_t along = cc.m_bNegative ? W - 1 - i : i;
            // Spreads the columns over the table's range and makes the index even, so the last
            // column reads entry 65534. A single column would divide by zero and reads entry 0
            // instead.
            const int k = W > 1 ? int(65535 * along / (W - 1)) & 0xfffe : 0;
            line.points.push_back({i, y(cc.m_pWordTable[c][k] / 65535.0)});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

#include "image/decorations/CCorner.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "image/decorations/VirtualKeys.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"

IMPLEMENT_SERIAL(CCorner, CDecoration, 1, false)

CCorner::CCorner(int x, int y, int corner) : CDecoration(x, y, 40, 40), m_nCorner(corner) {}

CCorner::CCorner(const CCorner& other) : CDecoration(other), m_nCorner(other.m_nCorner), m_ptStart(other.m_ptStart) {}

void CCorner::Serialize(CArchive& ar) {
    CDecoration::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t(m_nCorner);
    } else {
        int32_t corner;
        ar >> corner;
        if (corner < 0 || corner > 3) throw CArchiveException("A corner marker names no corner");
        m_nCorner = corner;
    }
}

CSize CCorner::GetArms() const {
    switch (m_nCorner) {
    case 1: return {-m_cx, m_cy};
    case 2: return {-m_cx, -m_cy};
    case 3: return {m_cx, -m_cy};
    default: return {m_cx, m_cy};
    }
}

void CCorner::SetCorner(int corner) {
    if (corner == m_nCorner) return;
    Invalidate();
    m_nCorner = corner;
    Invalidate();
}

void CCorner::DrawAt(CDC* pDC, int dx, int dy, float scale) {
    if (!IsShown()) return;
    CSize arms = GetArms();
    auto sx = [&](int v) { return dx + int(scale * v); };
    auto sy = [&](int v) { return dy + int(scale * v); };
    int saved = pDC->SaveDC();
    pDC->SelectPen(ChoosePen());
    pDC->MoveTo(sx(m_x + arms.cx), sy(m_y));
    pDC->LineTo(sx(m_x), sy(m_y));
    pDC->LineTo(sx(m_x), sy(m_y + arms.cy));
    pDC->RestoreDC(saved);
}

CRect CCorner::GetBounds() const {
    CSize arms = GetArms();
    int x1 = m_x + arms.cx, y1 = m_y + arms.cy;
    return {std::min(m_x, x1) - 1, std::min(m_y, y1) - 1, std::max(m_x, x1) + 1, std::max(m_y, y1) + 1};
}

CursorId CCorner::HitTest(int x, int y) {
    if (!m_bVisible || !m_bMovable) return kNoCursor;
    if (std::llabs((long long)x - m_x) >= m_cx || std::llabs((long long)y - m_y) >= m_cy) return kNoCursor;
    return IsKeyDown(VK_CONTROL) ? kCursorDelete : kCursorHand;
}

void CCorner::OnLButtonDown(unsigned, int x, int y) {
    if (m_bVisible && m_bMovable) StartMove(m_ptStart, x, y);
}

void CCorner::OnMouseMove(unsigned, int x, int y) {
    if (m_bVisible && m_bMovable) MoveWithPointer(m_ptStart, x, y);
}

void CCorner::OnLButtonUp(unsigned, int, int) {
    if (IsKeyDown(VK_MENU)) return;   // Alt: stay exactly where dropped
    Snap();
}

namespace {
// The shown image's pixels, three channels per pixel, by top-based row.
class CPixelAccess {
public:
    explicit CPixelAccess(CImage* pImage) : m_pImage(pImage), m_b16(pImage->Uses48BitStore()) {}
    // Channel ch of pixel (r, c); false when the row is not available.
    bool Row(int r) {
        if (r == m_nRow) return m_pRow != nullptr;
        m_nRow = r;
        m_pRow = m_b16 ? static_cast<const void*>(m_pImage->GetRow16(r))
                       : static_cast<const void*>(m_pImage->GetDisplayRow(r));
        return m_pRow != nullptr;
    }
    double At(int c, int ch) const {
        return m_b16 ? static_cast<const uint16_t*>(m_pRow)[3 * c + ch]
                     : static_cast<const uint8_t*>(m_pRow)[4 * c + ch];
    }

private:
    CImage* m_pImage;
    bool m_b16;
    int m_nRow = -1;
    const void* m_pRow = nullptr;
};

// Three rows around r, so that a Sobel sum can read its 3 x 3 neighbourhood.
struct CNeighbourhood {
    CPixelAccess above, centre, below;
    explicit CNeighbourhood(CImage* p) : above(p), centre(p), below(p) {}
    bool Load(int r) { return above.Row(r - 1) && centre.Row(r) && below.Row(r + 1); }
};

// Gradient magnitude across a vertical edge (differences along x).
double HorizontalSobel(const CNeighbourhood& n, int c) {
    double sum = 0;
    for (int ch = 0; ch < 3; ch++) {
        double g = 2 * (n.centre.At(c + 1, ch) - n.centre.At(c - 1, ch)) +
                   (n.above.At(c + 1, ch) - n.above.At(c - 1, ch)) +
                   (n.below.At(c + 1, ch) - n.below.At(c - 1, ch));
        sum += g * g;
    }
    return std::sqrt(sum);
}

// Gradient magnitude across a horizontal edge (differences along y).
double VerticalSobel(const CNeighbourhood& n, int c) {
    double sum = 0;
    for (int ch = 0; ch < 3; ch++) {
        double g = 2 * (n.below.At(c, ch) - n.above.At(c, ch)) +
                   (n.below.At(c + 1, ch) - n.above.At(c + 1, ch)) +
                   (n.below.At(c - 1, ch) - n.above.At(c - 1, ch));
        sum += g * g;
    }
    return std::sqrt(sum);
}

// A window [r0, r1) x [c0, c1), limited to where a 3 x 3 neighbourhood fits.
struct CWindow {
    int r0, r1, c0, c1;
    CWindow(double rFrom, double rTo, double cFrom, double cTo, int W, int H)
        : r0(Clamp(std::floor(rFrom), 1, H - 1)), r1(Clamp(std::floor(rTo), 1, H - 1)),
          c0(Clamp(std::floor(cFrom), 1, W - 1)), c1(Clamp(std::floor(cTo), 1, W - 1)) {}
    static int Clamp(double v, int lo, int hi) { return int(std::max<double>(lo, std::min<double>(hi, v))); }
};

// Pass 0 finds the range [lo, hi] of the magnitudes; pass 1 sums the
// range-normalised weights and their offsets. False when a row is missing.
template <class Magnitude, class Offset>
bool ScanWindow(CImage* pImage, const CWindow& w, int pass, double& lo, double& hi, double& sum,
                double& weight, Magnitude magnitude, Offset offset) {
    CNeighbourhood n(pImage);
    for (int r = w.r0; r < w.r1; r++) {
        if (!n.Load(r)) return false;
        for (int c = w.c0; c < w.c1; c++) {
            double m = magnitude(n, c);
            if (pass == 0) {
                lo = std::min(lo, m);
                hi = std::max(hi, m);
            } else {
                double k = (m - lo) / (hi - lo);
                sum += k * offset(r, c);
                weight += k;
            }
        }
    }
    return true;
}
}  // namespace

bool CCorner::Snap() {
    if (!m_pView) return false;
    CImage* pImage = m_pView->GetImage();
    if (!pImage) return false;
    const int W = pImage->GetWidth(), H = pImage->GetHeight();
    double X = m_x, Y = m_y;
    const int hx = m_cx / 2, hy = m_cy / 2, rx = m_cx - hx, ry = m_cy - hy;
    const int sx = (m_nCorner == 0 || m_nCorner == 3) ? hx : -hx;
    const int sy = (m_nCorner == 0 || m_nCorner == 1) ? hy : -hy;
    double bx = hy, by = hx;
    // Each step that does not converge moves at least 0.1 pixel; the cap only
    // guards against absurd arm lengths from a damaged file.
    for (int step = 0; step < 10000 && X >= 2 && X < W - 2 && Y >= 2 && Y < H - 2; step++) {
        // The vertical edge is sought on the vertical arm, across the current x;
        // the horizontal edge on the horizontal arm, across the current y.
        CWindow vertical(Y + sy - ry / 2.0 + 0.5, Y + sy + (ry + 1) / 2.0, X - hy / 2.0 + 0.5,
                         X + (hy + 1) / 2.0, W, H);
        CWindow horizontal(Y - hx / 2.0 + 0.5, Y + (hx + 1) / 2.0, X + sx - rx / 2.0 + 0.5,
                           X + sx + (rx + 1) / 2.0, W, H);
        double m1 = 1e12, M1 = 0, m2 = 1e12, M2 = 0, Sx = 0, Wx = 0, Sy = 0, Wy = 0;
        for (int pass = 0; pass < 2; pass++) {
            if (!ScanWindow(pImage, vertical, pass, m1, M1, Sx, Wx, HorizontalSobel,
                            [X](int, int c) { return c - X; }))
                return false;
            if (M1 <= m1) return false;
            if (!ScanWindow(pImage, horizontal, pass, m2, M2, Sy, Wy, VerticalSobel,
                            [Y](int r, int) { return r - Y; }))
                return false;
            if (M2 <= m2) return false;
        }
        double dX = Sx / Wx, dY = Sy / Wy;
        X += dX, Y += dY;
        bx -= std::fabs(dX), by -= std::fabs(dY);
        if (std::fabs(dX) < 0.1 && std::fabs(dY) < 0.1) {
            SetPosition(int(std::floor(X + 0.5)), int(std::floor(Y + 0.5)));
            return true;
        }
        if (bx <= 0 || by <= 0) return false;
    }
    return false;
}

CDecoration* CCorner::Clone() const { return new CCorner(*this); }

void CCorner::Describe(CFieldWriter& w) const {
    CDecoration::Describe(w);
    w.Int("m_nCorner", m_nCorner);
}

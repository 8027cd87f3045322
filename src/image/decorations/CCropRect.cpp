/*
 * Edits a crop rectangle that may be rotated, described by a centre line and a height on each side
 * of it. Recompute derives the axes and the four corners from these, and drawing, bounds and hit
 * testing read the derived values, so a geometry change has to be followed by it. A drag runs in
 * order: HitTest picks m_nHandle, OnLButtonDown saves the geometry, and OnMouseMove rebuilds from
 * that saved state according to the handle.
 */
#include "image/decorations/CCropRect.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "image/decorations/VirtualKeys.h"
#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CCropRect, CRectDecoration, 1, false)

namespace {
constexpr int kGrip = 5;

// Truncation and rounding to int that stay defined for any double (a damaged
// file may hold huge values or NaN).
int Trunc(double v) {
    // Only NaN differs from itself; std::clamp would pass it through, and converting it to int is
    // undefined.
    if (!(v == v)) return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}
int Round(double v) { return Trunc(std::round(v)); }   // half away from zero
int Floor(double v) { return Trunc(std::floor(v)); }
int Ceil(double v) { return Trunc(std::ceil(v)); }

CDoublePoint Add(CDoublePoint a, CDoublePoint b, double k = 1) { return {a.x + k * b.x, a.y + k * b.y}; }

// Whether (x, y) lies within 5 pixels of the segment a -> b, away from its ends.
bool NearSegment(CDoublePoint a, CDoublePoint b, double x, double y) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len == 0) return false;
    double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    double px = x - a.x, py = y - a.y;
    // With a unit direction the dot product is the distance along the segment and the cross
    // product the distance from it. Both ends lose 5 pixels, so a segment of 10 pixels or less is
    // never hit.
    double along = px * ux + py * uy;
    double across = std::fabs(px * uy - py * ux);
    return across < kGrip && along > kGrip && along < len - kGrip;
}
}  // namespace

CCropRect::CCropRect() { Recompute(); }

CCropRect::CCropRect(const CRect& rect) : CRectDecoration(rect) {
    InitFromRect(rect.left, rect.top, rect.right, rect.bottom);
}

CCropRect::CCropRect(int x, int y, int cx, int cy) : CRectDecoration(x, y, cx, cy) {
    InitFromRect(x, y, x + cx, y + cy);
}

CCropRect::CCropRect(double x0, double y0, double x1, double y1, int top, int bottom) {
    m_bVisible = m_bMovable = true;
    m_ptStart = {x0, y0};
    m_ptEnd = {x1, y1};
    m_nTop = top, m_nBottom = bottom;
    Recompute();
    // The integer box is measured from the corners, so Recompute has to come first. Corners from x
    // = 10.6 to 50.4 give m_x = 10 and m_cx = 40.
    double l = m_ptCorner[0].x, t = m_ptCorner[0].y, r = l, b = t;
    for (const CDoublePoint& p : m_ptCorner) {
        l = std::min(l, p.x), r = std::max(r, p.x);
        t = std::min(t, p.y), b = std::max(b, p.y);
    }
    m_x = Trunc(l), m_y = Trunc(t), m_cx = Trunc(r) - m_x, m_cy = Trunc(b) - m_y;
}

CCropRect::CCropRect(const CCropRect& other)
    : CRectDecoration(other), m_ptStart(other.m_ptStart), m_ptEnd(other.m_ptEnd), m_vecDir(other.m_vecDir),
      m_vecNormal(other.m_vecNormal), m_nTop(other.m_nTop), m_nBottom(other.m_nBottom),
      m_ptSavedStart(other.m_ptSavedStart), m_ptSavedEnd(other.m_ptSavedEnd),
      m_vecSavedDir(other.m_vecSavedDir), m_vecSavedNormal(other.m_vecSavedNormal),
      m_nSavedTop(other.m_nSavedTop), m_nSavedBottom(other.m_nSavedBottom), m_nHandle(other.m_nHandle) {
    std::copy(std::begin(other.m_ptCorner), std::end(other.m_ptCorner), m_ptCorner);
}

void CCropRect::InitFromRect(int left, int top, int right, int bottom) {
    // Integer halving may leave unequal heights that still add up: top 10 and bottom 21 give mid
    // 15, m_nTop 5 and m_nBottom 6.
    int mid = (top + bottom) / 2;
    m_ptStart = {double(left), double(mid)};
    m_ptEnd = {double(right), double(mid)};
    m_nTop = mid - top;
    m_nBottom = bottom - mid;
    Recompute();
}

void CCropRect::Recompute() {
    double len = std::hypot(m_ptEnd.x - m_ptStart.x, m_ptEnd.y - m_ptStart.y);
    // A line of no length keeps the previous axes, which avoids dividing by zero and preserves the
    // rotation.
    if (len > 0) {
        m_vecDir = {(m_ptEnd.x - m_ptStart.x) / len, (m_ptEnd.y - m_ptStart.y) / len};
        m_vecNormal = {-m_vecDir.y, m_vecDir.x};
    }
    // y grows downwards, so for a line running right the normal (0, 1) points down. The corners go
    // start-top, end-top, end-bottom, start-bottom, the order the handles rely on.
    m_ptCorner[0] = Add(m_ptStart, m_vecNormal, -m_nTop);
    m_ptCorner[1] = Add(m_ptEnd, m_vecNormal, -m_nTop);
    m_ptCorner[2] = Add(m_ptEnd, m_vecNormal, m_nBottom);
    m_ptCorner[3] = Add(m_ptStart, m_vecNormal, m_nBottom);
}

CDoublePoint CCropRect::GetCorner(int i) const { return m_ptCorner[std::clamp(i, 0, 3)]; }

void CCropRect::Serialize(CArchive& ar) {
    CDecoration::Serialize(ar);
    // The order of this list is the archive layout. Axes and corners are stored too and loaded as
    // read, without a Recompute.
    CDoublePoint* points[] = {&m_ptStart, &m_ptEnd, &m_vecDir, &m_vecNormal,
                              &m_ptCorner[0], &m_ptCorner[1], &m_ptCorner[2], &m_ptCorner[3]};
    if (ar.IsStoring()) {
        for (CDoublePoint* p : points) ar << p->x << p->y;
        ar << int32_t(m_nTop) << int32_t(m_nBottom);
    } else {
        for (CDoublePoint* p : points) {
            p->x = ReadRealCoordinate(ar);
            p->y = ReadRealCoordinate(ar);
        }
        m_nTop = ReadCoordinate(ar);
        m_nBottom = ReadCoordinate(ar);
    }
}

void CCropRect::DrawAt(CDC* pDC, int, int, float) {
    // Drawn in image coordinates: the rotated outline is only edited at zoom 1.
    if (!IsShown() || m_ptStart == m_ptEnd) return;
    int saved = pDC->SaveDC();
    pDC->SelectPen(ChoosePen());
    std::vector<CPoint> outline;
    for (int i = 0; i <= 4; i++) outline.push_back({Round(m_ptCorner[i % 4].x), Round(m_ptCorner[i % 4].y)});
    pDC->Polyline(outline);
    // The centre line sticks out 5 pixels at each end: a direction of (0.6, 0.8) gives (3, 4).
    // GetBounds includes these tips.
    int ex = Round(5 * m_vecDir.x), ey = Round(5 * m_vecDir.y);
    pDC->MoveTo(Round(m_ptStart.x) - ex, Round(m_ptStart.y) - ey);
    pDC->LineTo(Round(m_ptEnd.x) + ex, Round(m_ptEnd.y) + ey);
    pDC->RestoreDC(saved);
}

CRect CCropRect::GetBounds() const {
    CDoublePoint points[6] = {m_ptCorner[0], m_ptCorner[1], m_ptCorner[2], m_ptCorner[3],
                              Add(m_ptStart, m_vecDir, -5), Add(m_ptEnd, m_vecDir, 5)};
    double l = points[0].x, t = points[0].y, r = l, b = t;
    for (const CDoublePoint& p : points) {
        l = std::min(l, p.x), r = std::max(r, p.x);
        t = std::min(t, p.y), b = std::max(b, p.y);
    }
    // Rounds outwards, then adds a margin: a left edge at 10.5 becomes 8.
    return {Floor(l) - 2, Floor(t) - 1, Ceil(r) + 2, Ceil(b) + 1};
}

CursorId CCropRect::HitTest(int x, int y) {
    // 0 means nothing was hit, which OnMouseMove takes as drawing a new rectangle. The tests below
    // run by priority (line ends, corners, sides, centre line) and the first hit wins.
    m_nHandle = 0;
    if (!m_bVisible || !m_bMovable) return kNoCursor;
    static const CursorId cornerCursors[4] = {kCursorSizeNWSE, kCursorSizeNESW, kCursorSizeNWSE, kCursorSizeNESW};
    // Sides by the corner they end at: left, top, right, bottom.
    static const int sideHandles[4] = {10, 7, 8, 9};
    static const CursorId sideCursors[4] = {kCursorSizeWE, kCursorSizeNS, kCursorSizeWE, kCursorSizeNS};
    CursorId cursor = kNoCursor;
    if (std::fabs(x - m_ptStart.x) <= kGrip && std::fabs(y - m_ptStart.y) <= kGrip) {
        m_nHandle = 5, cursor = kCursorHand;
    } else if (std::fabs(x - m_ptEnd.x) <= kGrip && std::fabs(y - m_ptEnd.y) <= kGrip) {
        m_nHandle = 6, cursor = kCursorHand;
    }
    for (int i = 0; i < 4 && !m_nHandle; i++) {
        // Truncation widens the reach to just under 6 pixels: an offset of 5.9 counts as 5.
        if (std::fabs(std::trunc(x - m_ptCorner[i].x)) <= kGrip && std::fabs(std::trunc(y - m_ptCorner[i].y)) <= kGrip)
            m_nHandle = i + 1, cursor = cornerCursors[i];
    }
    // Side i runs from the corner before it to corner i: i = 0 joins corners 3 and 0, the left
    // side, handle 10.
    for (int i = 0; i < 4 && !m_nHandle; i++) {
        if (NearSegment(m_ptCorner[(i + 3) % 4], m_ptCorner[i], x, y))
            m_nHandle = sideHandles[i], cursor = sideCursors[i];
    }
    if (!m_nHandle && NearSegment(m_ptStart, m_ptEnd, x, y)) m_nHandle = 11, cursor = kCursorSizeNS;
    if (m_nHandle && IsKeyDown(VK_CONTROL)) {
        m_nHandle = 0;
        return kCursorDelete;
    }
    return cursor;
}

void CCropRect::OnLButtonDown(unsigned, int x, int y) {
    if (!m_bVisible || !m_bMovable) return;
    // Mouse moves start from this copy each time, so truncation does not build up over a drag.
    m_ptSavedStart = m_ptStart, m_ptSavedEnd = m_ptEnd;
    m_vecSavedDir = m_vecDir, m_vecSavedNormal = m_vecNormal;
    m_nSavedTop = m_nTop, m_nSavedBottom = m_nBottom;
    m_ptGrab = {x, y};
}

void CCropRect::OnLButtonUp(unsigned, int, int) {}

void CCropRect::OnMouseMove(unsigned, int x, int y) {
    if (!m_bVisible || !m_bMovable) return;
    Invalidate();
    const double dx = x - m_ptGrab.x, dy = y - m_ptGrab.y;
    // Splits the drag into parts across (n) and along (t) the saved axes; the live ones may turn
    // during the drag. With direction (0.6, 0.8), a drag of (10, 0) gives n = -8 and t = 6.
    const double n = dx * m_vecSavedNormal.x + dy * m_vecSavedNormal.y;
    const double t = dx * m_vecSavedDir.x + dy * m_vecSavedDir.y;
    const CDoublePoint startAlong = Add(m_ptSavedStart, m_vecSavedDir, t);
    const CDoublePoint endAlong = Add(m_ptSavedEnd, m_vecSavedDir, t);
    switch (m_nHandle) {
    case 0: {   // a new rectangle from the grab point
        int x0 = std::min(m_ptGrab.x, x), x1 = std::max(m_ptGrab.x, x);
        int y0 = std::min(m_ptGrab.y, y), y1 = std::max(m_ptGrab.y, y);
        int mid = (y0 + y1) / 2;
        m_ptStart = {double(x0), double(mid)};
        m_ptEnd = {double(x1), double(mid)};
        // Set here because Recompute keeps the old, possibly rotated axes while the width is still
        // 0.
        m_vecDir = {1, 0}, m_vecNormal = {0, 1};
        m_nTop = mid - y0, m_nBottom = y1 - mid;
        break;
    }
    // A positive n points towards the bottom, so it shrinks m_nTop and grows m_nBottom: a top of
    // 20 with n = -5 becomes 25.
    case 1: m_nTop = Trunc(m_nSavedTop - n), m_ptStart = startAlong; break;
    case 2: m_nTop = Trunc(m_nSavedTop - n), m_ptEnd = endAlong; break;
    case 3: m_nBottom = Trunc(m_nSavedBottom + n), m_ptEnd = endAlong; break;
    case 4: m_nBottom = Trunc(m_nSavedBottom + n), m_ptStart = startAlong; break;
    // Only one end moves, so the line turns about the other; Recompute then finds the new axes.
    case 5: m_ptStart = {m_ptSavedStart.x + dx, m_ptSavedStart.y + dy}; break;
    case 6: m_ptEnd = {m_ptSavedEnd.x + dx, m_ptSavedEnd.y + dy}; break;
    case 7: m_nTop = Trunc(m_nSavedTop - n); break;
    case 8: m_ptEnd = endAlong; break;
    case 9: m_nBottom = Trunc(m_nSavedBottom + n); break;
    case 10: m_ptStart = startAlong; break;
    case 11:   // the centre line moves across; the outline stays
        // With n = 3, heights 20 and 30 become 23 and 27 while the line moves 3 along the normal,
        // so the corners stay.
        m_nTop = Trunc(n + m_nSavedTop), m_nBottom = Trunc(m_nSavedBottom - n);
        m_ptStart = Add(m_ptSavedStart, m_vecSavedNormal, n);
        m_ptEnd = Add(m_ptSavedEnd, m_vecSavedNormal, n);
        break;
    default: break;
    }
    // The corners must be current before the second Invalidate, as GetBounds reads them.
    Recompute();
    Invalidate();
}

CDecoration* CCropRect::Clone() const { return new CCropRect(*this); }

void CCropRect::Describe(CFieldWriter& w) const {
    // Leaves out the saved drag geometry and the handle, which Serialize does not write either.
    CDecoration::Describe(w);
    w.Point("m_ptStart", m_ptStart.x, m_ptStart.y);
    w.Point("m_ptEnd", m_ptEnd.x, m_ptEnd.y);
    w.Point("m_vecDir", m_vecDir.x, m_vecDir.y);
    w.Point("m_vecNormal", m_vecNormal.x, m_vecNormal.y);
    std::vector<std::pair<double, double>> corners;
    for (const CDoublePoint& p : m_ptCorner) corners.emplace_back(p.x, p.y);
    w.Points("m_ptCorner", corners);
    w.Int("m_nTop", m_nTop);
    w.Int("m_nBottom", m_nBottom);
}

/*
 * Holds the position, size and state flags common to the figures over the image pane, with default
 * answers to mouse and keys. The setters call Invalidate both before and after a change, so the
 * old and the new area are repainted; it takes the area from the virtual GetBounds. Being in a
 * view is recorded twice, in m_pView and in the view's list, and SetView and the view's
 * RemoveDecoration call each other to keep the two in step. Each undoes its own half first, which
 * is what ends the recursion.
 */
#include "image/decorations/CDecoration.h"
#include "platform/CFieldWriter.h"

#include "image/decorations/CPanoramaView.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"

IMPLEMENT_SERIAL(CDecoration, CObject, 1, false)

const CPen g_penFront{CPen::Solid, 1, 255, 16, 16};
const CPen g_penFocused{CPen::Solid, 1, 255, 112, 112};
// Same colour as g_penFocused, so losing the focus visibly changes only the front decoration.
const CPen g_penUnfocused{CPen::Solid, 1, 255, 112, 112};
const CPen g_penFixed{CPen::Solid, 1, 192, 192, 192};

CDecoration::CDecoration() = default;

// With size -1 no point passes HitTest: x - m_x would have to be both at least 0 and below -1.
CDecoration::CDecoration(int x, int y)
    : m_x(x), m_y(y), m_cx(-1), m_cy(-1), m_bVisible(true), m_bMovable(true) {}

CDecoration::CDecoration(const CRect& rect)
    : m_x(rect.left), m_y(rect.top), m_cx(rect.right - rect.left), m_cy(rect.bottom - rect.top),
      m_bVisible(true), m_bMovable(true) {}

CDecoration::CDecoration(int x, int y, int cx, int cy)
    : m_x(x), m_y(y), m_cx(cx), m_cy(cy), m_bVisible(true), m_bMovable(true) {}

// m_pView keeps its null default, so a copy belongs to no list until it is added to a view.
CDecoration::CDecoration(const CDecoration& other)
    : CObject(), m_x(other.m_x), m_y(other.m_y), m_cx(other.m_cx), m_cy(other.m_cy),
      m_bVisible(other.m_bVisible), m_bMovable(other.m_bMovable), m_bSpare(other.m_bSpare),
      m_ptGrab(other.m_ptGrab) {}

CDecoration::~CDecoration() {
    // A decoration deleted while still shown must not stay in the view's list.
    if (CPanoramaView* pView = m_pView) {
        // Cleared first: RemoveDecoration calls SetView(nullptr), which then finds nothing to
        // change and returns.
        m_pView = nullptr;
        pView->RemoveDecoration(this);
    }
}

// Both branches must keep the same order and widths, since the record carries no field names.
// m_bSpare, the grab point and the view are not stored and keep their values on loading.
void CDecoration::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(m_x) << int32_t(m_y) << int32_t(m_cx) << int32_t(m_cy);
        ar.WriteFlag(m_bVisible);
        ar.WriteFlag(m_bMovable);
    } else {
        m_x = ReadCoordinate(ar);
        m_y = ReadCoordinate(ar);
        m_cx = ReadCoordinate(ar);
        m_cy = ReadCoordinate(ar);
        m_bVisible = ar.ReadFlag();
        m_bMovable = ar.ReadFlag();
    }
}

int CDecoration::ReadCoordinate(CArchive& ar) {
    int32_t v;
    ar >> v;
    // Both limits are allowed. The largest position plus the largest size is 2^28 + 2^28 = 2^29,
    // well inside an int.
    if (v > kMaxCoordinate || v < -kMaxCoordinate) throw CArchiveException("A decoration lies out of range");
    return v;
}

double CDecoration::ReadRealCoordinate(CArchive& ar) {
    double v;
    ar >> v;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(v <= kMaxCoordinate && v >= -kMaxCoordinate)) throw CArchiveException("A decoration lies out of range");
    return v;
}

void CDecoration::Draw(CDC* pDC) { DrawAt(pDC, 0, 0, 1.0f); }

void CDecoration::DrawAt(CDC*, int, int, float) {}

void CDecoration::NotifyChanged() {
    if (m_pView) m_pView->OnDecorationChanged(this);
}

CursorId CDecoration::HitTest(int x, int y) {
    // Half-open: m_x = 10 with m_cx = 5 takes x from 10 to 14. The visible and movable flags play
    // no part here.
    bool inside = x >= m_x && x - m_x < m_cx && y >= m_y && y - m_y < m_cy;
    return inside ? kCursorEdit : kNoCursor;
}

// m_bVisible is not looked at, so SetVisible(false) still repaints the area the figure has to
// vanish from.
void CDecoration::Invalidate() {
    if (!m_pView) return;
    CRect bounds = GetBounds();
    if (!bounds.IsEmpty()) m_pView->InvalidateImageRect(bounds);
}

int CDecoration::GetContextMenu(void*, int, int) { return 0; }

// The key itself is ignored; the hit test is repeated at the pointer, so a class whose HitTest
// looks at Ctrl changes its cursor without a mouse move.
CursorId CDecoration::OnKeyDown(unsigned, unsigned, unsigned, int x, int y) { return HitTest(x, y); }

CursorId CDecoration::OnKeyUp(unsigned, unsigned, unsigned, int x, int y) { return HitTest(x, y); }

void CDecoration::OnLButtonDown(unsigned, int x, int y) {
    if (m_bVisible && m_bMovable) m_ptGrab = {x, y};
}

void CDecoration::OnLButtonUp(unsigned, int, int) {}

void CDecoration::OnMouseMove(unsigned, int, int) {}

void CDecoration::SetRect(int left, int top, int right, int bottom) {
    Invalidate();
    m_x = left, m_y = top, m_cx = right - left, m_cy = bottom - top;
    Invalidate();
}

void CDecoration::SetRect(CPoint position, CSize size) {
    Invalidate();
    m_x = position.x, m_y = position.y, m_cx = size.cx, m_cy = size.cy;
    Invalidate();
}

void CDecoration::SetRect(const CRect& rect) { SetRect(rect.left, rect.top, rect.right, rect.bottom); }

void CDecoration::SetMovable(bool bMovable) {
    // The area stays the same, but ChoosePen picks another pen once the flag changes.
    Invalidate();
    m_bMovable = bMovable;
    Invalidate();
}

void CDecoration::SetSpare(bool bSpare) {
    Invalidate();
    m_bSpare = bSpare;
    Invalidate();
}

void CDecoration::SetPosition(int x, int y) {
    Invalidate();
    m_x = x, m_y = y;
    Invalidate();
}

void CDecoration::SetPosition(CPoint point) { SetPosition(point.x, point.y); }

void CDecoration::SetSize(int cx, int cy) {
    Invalidate();
    m_cx = cx, m_cy = cy;
    Invalidate();
}

void CDecoration::SetSize(CSize size) { SetSize(size.cx, size.cy); }

void CDecoration::SetVisible(bool bVisible) {
    Invalidate();
    m_bVisible = bVisible;
    Invalidate();
}

// Sets only the decoration's half of the link: the view's AddDecoration inserts into the list and
// then calls this.
void CDecoration::SetView(CPanoramaView* pView) {
    if (pView == m_pView) return;
    if (CPanoramaView* pOld = m_pView) {
        // Must come while m_pView is still the old view, or the area left behind would not be
        // repainted.
        Invalidate();
        // Detached first, so that the list removal does not come back here.
        m_pView = nullptr;
        pOld->RemoveDecoration(this);
    }
    m_pView = pView;
    Invalidate();
}

// One pixel more on each side than the figure: position (10, 20) and size 30 x 40 give (9, 19, 41,
// 61).
CRect CDecoration::GetBounds() const {
    return {m_x - 1, m_y - 1, m_x + m_cx + 1, m_y + m_cy + 1};
}

CDecoration* CDecoration::Clone() const { return new CDecoration(*this); }

// The order of the tests matters: a fixed decoration keeps its grey pen even at the front of a
// focused view.
const CPen& CDecoration::ChoosePen() const {
    if (!m_bMovable) return g_penFixed;
    if (!m_pView || !m_pView->HasFocus()) return g_penUnfocused;
    return m_pView->GetFrontDecoration() == this ? g_penFront : g_penFocused;
}

bool CDecoration::IsKeyDown(unsigned vk) const { return m_pView && m_pView->IsKeyDown(vk); }

void CDecoration::StartMove(CPoint& start, int x, int y) {
    start = {m_x, m_y};
    m_ptGrab = {x, y};
}

// Works from the start of the drag, not from the last move, so nothing accumulates: start (100,
// 50), grabbed at (103, 52), pointer now at (110, 60) gives (107, 58).
void CDecoration::MoveWithPointer(const CPoint& start, int x, int y) {
    Invalidate();
    m_x = start.x + (x - m_ptGrab.x);
    m_y = start.y + (y - m_ptGrab.y);
    Invalidate();
}

// Names the same fields in the same order as Serialize.
void CDecoration::Describe(CFieldWriter& w) const {
    w.Int("m_x", m_x);
    w.Int("m_y", m_y);
    w.Int("m_cx", m_cx);
    w.Int("m_cy", m_cy);
    w.Bool("m_bVisible", m_bVisible);
    w.Bool("m_bMovable", m_bMovable);
}

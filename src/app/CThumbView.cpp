/*
 * Lays out images as a horizontal strip of captioned thumbnails, draws them, and turns mouse input
 * into a selection or a move within the list. Layout is not stored: positions are summed from the
 * item widths on demand, so hit testing, scrolling and drawing must all step by width plus
 * kSpacing. The selection holds image pointers rather than indices, while anchor, caret and drop
 * position are indices into the strip. A press records where it began, a move away from there sets
 * the drop gap, and the release either drops or selects. PrepareVisible computes dirty images
 * ahead of drawing, which otherwise may show only their captions.
 */
#include "app/CThumbView.h"

#include <algorithm>
#include <cstdio>

#include "image/CImage.h"

namespace {
const CPen kWhitePen{CPen::Solid, 1, 255, 255, 255};
const CPen kTextPen{CPen::Solid, 1, 0, 0, 0};
constexpr int kMarkWidth = 19, kMarkHeight = 25;

// Edges are half-open: spans 0 to 10 and 10 to 20 touch but do not meet.
bool Meets(const CRect& a, const CRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The quality mark: a black tick on white.
void DrawQualityMark(CDC* pDC, int x, int y) {
    pDC->FillRect({x, y, x + kMarkWidth, y + kMarkHeight}, 255, 255, 255);
    pDC->SelectPen(kTextPen);
    // The second pass lies one pixel lower and thickens the tick.
    for (int d = 0; d < 2; d++) {
        pDC->MoveTo(x + 3, y + 12 + d);
        pDC->LineTo(x + 7, y + 17 + d);
        pDC->LineTo(x + 16, y + 5 + d);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Layout

int CThumbView::ItemWidth(int index) const {
    return ImageAt(index)->ThumbnailWidth(m_nBoxWidth, m_nBoxHeight, m_nBoxOrient);
}

// For widths 100 and 80, item 2 starts at 180 plus three spacings. An index equal to the count
// gives the place after the last item.
int CThumbView::ItemLeft(int index) const {
    int left = kSpacing;
    for (int i = 0; i < index; i++) left += ItemWidth(i) + kSpacing;
    return left;
}

CSize CThumbView::GetTotalSize() const {
    if (!m_pImages) return {1, 1};
    int width = kSpacing, height = 0;
    for (int i = 0; i < GetCount(); i++) {
        width += ItemWidth(i) + kSpacing;
        height = std::max(height, ImageAt(i)->ThumbnailHeight(m_nBoxWidth, m_nBoxHeight, m_nBoxOrient));
    }
    return {width, height + 44};
}

// Takes a strip coordinate, not a client one; -1 means the spacing between items, the space beyond
// them or an empty strip.
int CThumbView::ItemAt(int x) const {
    int left = kSpacing;
    for (int i = 0; i < GetCount(); i++) {
        int w = ItemWidth(i);
        if (x >= left && x < left + w) return i;
        left += w + kSpacing;
    }
    return -1;
}

// Counts the items whose middle is at or left of x, so the result runs from 0 to the item count
// and names the item to insert before. For an item spanning 200 to 300, x = 249 falls before it
// and x = 250 after it.
int CThumbView::GapAt(int x) const {
    if (!m_pImages) return -1;
    int gap = 0, left = kSpacing;
    for (int i = 0; i < GetCount(); i++) {
        int w = ItemWidth(i);
        if (left + w / 2 <= x) gap++;
        left += w + kSpacing;
    }
    return gap;
}

CPoint CThumbView::ToImage(CPoint client) const {
    CPoint scroll = GetScrollPosition();
    return {client.x + scroll.x, client.y + scroll.y};
}

bool CThumbView::ItemVisible(int index) const {
    CPoint scroll = GetScrollPosition();
    CSize client = GetClientSize();
    int left = ItemLeft(index);
    CRect item{left, kCaptionHeight, left + ItemWidth(index), GetTotalSize().cy - 10};
    return Meets(item, {scroll.x, scroll.y, scroll.x + client.cx, scroll.y + client.cy});
}

void CThumbView::MakeVisible(int index) {
    // A partly visible item counts as visible and does not scroll the strip.
    if (!ItemVisible(index)) ScrollToPosition({ItemLeft(index) - kSpacing, 0});
}

// ---------------------------------------------------------------------------
// Selection

bool CThumbView::IsSelected(const CImage* pImage) const {
    return std::find(m_selection.begin(), m_selection.end(), pImage) != m_selection.end();
}

void CThumbView::SetSelected(int index, bool bSelected) {
    CImage* p = ImageAt(index);
    // Looked up first so that selecting twice adds no duplicate and deselecting an unselected
    // image does nothing.
    auto it = std::find(m_selection.begin(), m_selection.end(), p);
    if (bSelected && it == m_selection.end()) m_selection.push_back(p);
    if (!bSelected && it != m_selection.end()) m_selection.erase(it);
}

void CThumbView::SelectOnly(int index) {
    m_selection.clear();
    m_selection.push_back(ImageAt(index));
}

void CThumbView::SelectImage(CImage* pImage) {
    m_selection.clear();
    int index = -1;
    if (m_pImages) {
        auto it = std::find(m_pImages->begin(), m_pImages->end(), pImage);
        if (pImage && it != m_pImages->end()) {
            index = int(it - m_pImages->begin());
            m_selection.push_back(pImage);
        }
    }
    InvalidateAll();
    if (index >= 0) MakeVisible(index);
}

void CThumbView::SelectImages(const CImageList* pImages) {
    m_selection.clear();
    if (pImages && m_pImages) {
        int first = -1;
        bool anyVisible = false;
        for (CImage* p : *pImages) {
            auto it = std::find(m_pImages->begin(), m_pImages->end(), p);
            // Images from elsewhere and repeated ones are skipped; the selection was cleared
            // above, so IsSelected finds only those added in this loop.
            if (it == m_pImages->end() || IsSelected(p)) continue;
            int index = int(it - m_pImages->begin());
            m_selection.push_back(p);
            if (first < 0) first = index;
            anyVisible = anyVisible || ItemVisible(index);
        }
        // Scrolls only when none of the selected images can be seen, and then to the first
        // accepted in the caller's order, not the leftmost.
        if (first >= 0 && !anyVisible) ScrollToPosition({ItemLeft(first) - kSpacing, 0});
    }
    InvalidateAll();
}

// Clicks append in the order they happen; this rebuilds the selection in strip order. The returned
// pointer is to the member itself, so later selection changes show through it.
CImageList* CThumbView::GetOrderedSelection() {
    if (!m_pImages) return &m_selection;
    CImageList ordered;
    for (CImage* p : *m_pImages)
        if (IsSelected(p)) ordered.push_back(p);
    m_selection = ordered;
    return &m_selection;
}

void CThumbView::SetImageList(CImageList* pImages) {
    // The same list pointer is ignored even if its contents changed; such changes come in through
    // OnUpdate.
    if (pImages == m_pImages) return;
    m_selection.clear();
    m_pImages = pImages;
    OnInitialUpdate();
    InvalidateAll();
}

void CThumbView::SetThumbnailBox(int width, int height, int orient) {
    m_nBoxWidth = width;
    m_nBoxHeight = height;
    m_nBoxOrient = orient;
    OnInitialUpdate();
    InvalidateAll();
}

// ---------------------------------------------------------------------------
// Mouse

void CThumbView::MoveCaret(int to) {
    // Between the old and the new caret, the side beyond the anchor follows
    // the caret: reached items are selected, left ones deselected.
    const int from = m_nCaret;
    // The caret is a gap position and the anchor items are never touched. With item 3 as anchor
    // and the caret at 3, moving to 6 selects 4 and 5; moving on to 2 deselects them again and
    // selects 2.
    for (int j = std::min(from, to); j < std::max(from, to); j++) {
        if (j < m_nAnchorFirst) SetSelected(j, to < from);
        else if (j >= m_nAnchorLast) SetSelected(j, to > from);
    }
    m_nCaret = to;
}

void CThumbView::OnLButtonDown(unsigned nFlags, CPoint client) {
    SetCapture();
    const CPoint p = ToImage(client);
    const int c = ItemAt(p.x), d = GapAt(p.x);
    const CImageList before = m_selection;
    if (nFlags & MK_SHIFT) {
        // An item right of the anchor puts the caret behind it, one to the left puts it in front,
        // so the clicked item is included either way. A click on the anchor itself leaves the
        // caret alone.
        int caret = m_nCaret;
        if (c == -1) caret = d;
        else if (c >= m_nAnchorLast) caret = c + 1;
        else if (c < m_nAnchorFirst) caret = c;
        MoveCaret(caret);
    } else if (c == -1) {
        m_nAnchorFirst = m_nAnchorLast = m_nCaret = d;
    } else {
        m_nAnchorFirst = c;
        m_nAnchorLast = c + 1;
        m_nCaret = c;
        // Ctrl toggles on release; a selected item keeps the selection so
        // that it can be dragged.
        if (!(nFlags & MK_CONTROL) && !IsSelected(ImageAt(c))) SelectOnly(c);
    }
    OnOtherStripDeselect();
    // Remembered so that OnMouseMove can tell a plain click from a drag.
    m_nPressItem = c;
    m_nPressGap = d;
    if (m_selection != before) InvalidateAll();
}

void CThumbView::OnMouseMove(unsigned nFlags, CPoint client) {
    const CPoint p = ToImage(client);
    const int c = ItemAt(p.x), e = GapAt(p.x);
    // A drag begins once the item or the gap differs from the press; crossing the middle of the
    // pressed item is enough, since that changes the gap.
    if (!(nFlags & MK_LBUTTON) || (c == m_nPressItem && e == m_nPressGap)) {
        SetCursor(kCursorArrow);
        return;
    }
    const bool changed = e != m_nDropGap;
    m_nDropGap = e;
    SetCursor(e == -1 ? kCursorNo : kCursorArrow);
    if (changed) InvalidateAll();
}

void CThumbView::DropSelection() {
    // A gap equal to the count has no item behind it; null then stands for the end of the list.
    CImage* pBefore = m_nDropGap < GetCount() ? ImageAt(m_nDropGap) : nullptr;
    // A copy, since OnUpdate can remove entries from m_selection if moving the images leads to an
    // update.
    CImageList selection = m_selection;
    m_nDropGap = -1;
    if (m_pDoc) m_pDoc->MoveImages(selection, pBefore, *m_pImages);
}

void CThumbView::OnLButtonUp(unsigned nFlags, CPoint client) {
    ReleaseCapture();
    SetCursor(kCursorArrow);
    // Shift has already done its selecting on the press, and after a drag the selection stays as
    // it was; neither may fall into the click handling below.
    if ((nFlags & MK_SHIFT) || m_nDropGap != -1) {
        if (m_nDropGap != -1) DropSelection();
    } else {
        const CPoint p = ToImage(client);
        const int c = ItemAt(p.x);
        // Released beside the items: the selection is kept and OnSelectionDone is not called.
        if (c == -1) {
            m_nAnchorFirst = m_nAnchorLast = m_nCaret = GapAt(p.x);
            return;
        }
        m_nAnchorFirst = c;
        m_nAnchorLast = c + 1;
        m_nCaret = c;
        if (nFlags & MK_CONTROL)
            SetSelected(c, !IsSelected(ImageAt(c)));
        else
            SelectOnly(c);
    }
    InvalidateAll();
    OnSelectionDone();
}

void CThumbView::OnLButtonDblClk(unsigned, CPoint client) {
    int c = ItemAt(ToImage(client).x);
    if (c >= 0) OnShowImage(ImageAt(c));
}

int CThumbView::OnContextMenu(CPoint client) {
    int c = ItemAt(ToImage(client).x);
    // 0 means no menu; otherwise the item under the pointer becomes the sole selection before the
    // menu id is returned.
    if (c < 0) return 0;
    m_nAnchorFirst = c;
    m_nAnchorLast = c + 1;
    m_nCaret = c;
    OnOtherStripDeselect();
    SelectOnly(c);
    InvalidateAll();
    return kThumbnailMenu;
}

// ---------------------------------------------------------------------------
// Updates

void CThumbView::OnInitialUpdate() {
    SetCursor(kCursorArrow);
    SetScrollSizes(GetTotalSize());
}

void CThumbView::OnUpdate(CView*, long lHint, CObject* pHint) {
    // Hint 1 carries an image and hint 2 a list; each is ignored when it does not concern this
    // strip.
    if (lHint == 1 && (!m_pImages || std::find(m_pImages->begin(), m_pImages->end(),
                                               static_cast<CImage*>(pHint)) == m_pImages->end()))
        return;
    if (lHint == 2 && static_cast<void*>(pHint) != static_cast<void*>(m_pImages)) return;
    if (lHint == 3) return;   // the colour panel's strip only; redrawn by the panel
    InvalidateAll();
    SetScrollSizes(GetTotalSize());
    // Compares pointers only and never reads the images, as those gone from the list may no longer
    // exist.
    std::erase_if(m_selection, [this](CImage* p) {
        return !m_pImages || std::find(m_pImages->begin(), m_pImages->end(), p) == m_pImages->end();
    });
}

// Makes the same walk as PrepareVisible without updating anything, and stops at the first dirty
// image or thumbnail in view.
bool CThumbView::NeedsPreparing() const {
    CPoint scroll = GetScrollPosition();
    CSize client = GetClientSize();
    const int x0 = scroll.x, x1 = scroll.x + client.cx;
    int left = kSpacing;
    for (int i = 0; i < GetCount() && left < x1; i++) {
        CImage* pImage = ImageAt(i);
        const int w = ItemWidth(i);
        if (left + w > x0) {
            if (pImage->m_bDirty) return true;
            CImage* pThumb = pImage->GetThumbnail(m_nBoxWidth, m_nBoxHeight, m_nBoxOrient);
            if (pThumb && pThumb->m_bDirty) return true;
        }
        left += w + kSpacing;
    }
    return false;
}

bool CThumbView::PrepareVisible() {
    CPoint scroll = GetScrollPosition();
    CSize client = GetClientSize();
    const int x0 = scroll.x, x1 = scroll.x + client.cx;
    bool computed = false;
    int left = kSpacing;
    for (int i = 0; i < GetCount() && left < x1; i++) {
        CImage* pImage = ImageAt(i);
        if (left + ItemWidth(i) > x0) {
            // The image comes before its thumbnail, which is requested only once the image has
            // been updated.
            if (pImage->m_bDirty) {
                pImage->Update(0);
                computed = true;
            }
            CImage* pThumb = pImage->GetThumbnail(m_nBoxWidth, m_nBoxHeight, m_nBoxOrient);
            if (pThumb && pThumb->m_bDirty) {
                pThumb->Update(0);
                computed = true;
            }
        }
        left += ItemWidth(i) + kSpacing;   // the size may be known only now
    }
    return computed;
}

// ---------------------------------------------------------------------------
// Drawing

CPen CThumbView::OutlinePen() const {
    // During a drag the selection fades and the drop mark takes the bright colour; without focus
    // both are pale.
    bool bright = m_nDropGap < 0 && HasFocus();
    return bright ? CPen{CPen::Solid, 4, 255, 16, 16} : CPen{CPen::Solid, 4, 255, 112, 112};
}

void CThumbView::OutlineRun(CDC* pDC, int runStart, int right) {
    pDC->SelectPen(OutlinePen());
    pDC->Rectangle({runStart, 29, right, GetTotalSize().cy - 4});
}

void CThumbView::DrawDropMark(CDC* pDC, int x) {
    const int bottom = GetTotalSize().cy - 5;
    pDC->SelectPen(m_nDropGap >= 0 && HasFocus() ? CPen{CPen::Solid, 4, 255, 16, 16}
                                                 : CPen{CPen::Solid, 4, 255, 112, 112});
    pDC->MoveTo(x - 5, 29);
    pDC->LineTo(x + 5, 29);
    pDC->MoveTo(x - 5, bottom);
    pDC->LineTo(x + 5, bottom);
    pDC->MoveTo(x, 29);
    pDC->LineTo(x, bottom);
}

void CThumbView::DrawCaption(CDC* pDC, CImage* pImage, int left) {
    std::string caption;
    // Notes become one line: "\r" is dropped, so "noon\r\nwest" gives "noon - west" with a single
    // separator. Empty notes fall back to the name.
    for (char ch : pImage->GetNotes()) {
        if (ch == '\r') continue;
        if (ch == '\n') caption += " - ";
        else caption += ch;
    }
    if (caption.empty()) caption = pImage->GetName();
    char size[48];
    std::snprintf(size, sizeof size, "%d x %d", pImage->GetWidth(), pImage->GetHeight());
    int x = left;
    if (pImage->m_nQuality >= 1) {
        DrawQualityMark(pDC, left, 0);
        x += kMarkWidth;
    }
    pDC->SelectPen(kTextPen);
    pDC->TextOut(x, 0, caption);
    pDC->TextOut(x, 13, size);
}

// prevRight is the right edge of what has been painted so far. Each item fills the gap from there
// to its own left edge and moves it on, also when it lies outside the clip.
void CThumbView::DrawItem(CDC* pDC, int i, int left, const CRect& clip, int& prevRight) {
    CImage* pImage = ImageAt(i);
    const int tw = ItemWidth(i), total = GetTotalSize().cy, clientH = GetClientSize().cy;
    const CRect item{left, 0, left + tw, total};
    // Gap before the item.
    pDC->FillRect({prevRight, 0, left, clientH}, 255, 255, 255);
    if (!Meets(item, clip)) {
        prevRight = left + tw;
        return;
    }
    CImage* pThumb = nullptr;
    // A dirty image is not asked for a thumbnail unless computing is allowed here; the item then
    // gets a white cell and its caption.
    const bool ready = !pImage->m_bDirty || CanComputeWhileDrawing();
    if (pImage->m_bDirty) pDC->FillRect(item, 255, 255, 255);
    if (ready) pThumb = pImage->GetThumbnail(m_nBoxWidth, m_nBoxHeight, m_nBoxOrient);
    if (pThumb && pThumb->m_bDirty && !CanComputeWhileDrawing()) pThumb = nullptr;
    if (!pThumb) {
        pDC->FillRect(item, 255, 255, 255);
        DrawCaption(pDC, pImage, left);
        prevRight = left + tw;
        return;
    }
    const int w = pThumb->GetWidth(), h = pThumb->GetHeight();
    pDC->FillRect({left, 0, left + w, kCaptionHeight}, 255, 255, 255);
    // The thumbnail covers only its own height, so the space below it is whitened separately, down
    // to the client's bottom and on to the strip's full height if that is larger.
    if (clientH > h + kCaptionHeight) pDC->FillRect({left, h + kCaptionHeight, left + w, clientH}, 255, 255, 255);
    if (total > clientH) pDC->FillRect({left, clientH, left + w, total}, 255, 255, 255);
    pThumb->DrawScaled(pDC, float(left), float(kCaptionHeight), 1.0f, 0);
    DrawCaption(pDC, pImage, left);
    prevRight = left + w;
}

void CThumbView::OnDraw(CDC* pDC) {
    const CRect clip = pDC->GetClipBox();
    if (clip.IsEmpty()) return;
    pDC->SelectPen(kWhitePen);
    if (GetCount() == 0) {
        pDC->FillRect(clip, 255, 255, 255);
        return;
    }
    if (ImageAt(0)->m_bDirty) pDC->FillRect(clip, 255, 255, 255);
    const int clientW = GetClientSize().cx, clientH = GetClientSize().cy;
    int left = kSpacing, prevRight = 0, runStart = -1, markX = -1;
    for (int i = 0; i < GetCount(); i++) {
        DrawItem(pDC, i, left, clip, prevRight);
        if (i == m_nDropGap) markX = left - 5;
        const bool selected = IsSelected(ImageAt(i));
        if (selected && runStart < 0) runStart = left - 5;
        // A run of neighbouring selected items shares one outline. It is drawn after the next
        // item, because DrawItem whitens the gap in which the outline's right edge lies.
        if (!selected && runStart >= 0) {
            OutlineRun(pDC, runStart, left - 4);
            runStart = -1;
        }
        left += ItemWidth(i) + kSpacing;
    }
    // Whitens what lies right of the last item, as far as the window shows.
    pDC->FillRect({prevRight, 0, std::max(clientW + GetScrollPosition().x, left), clientH}, 255, 255, 255);
    // The loop ends before this gap, and left now stands where a further item would start.
    if (m_nDropGap == GetCount()) markX = left - 5;
    // Closes a run that reaches the last item, after the fill above that would have covered its
    // right edge.
    if (runStart >= 0) OutlineRun(pDC, runStart, left - 4);
    if (m_nDropGap >= 0 && markX >= 0) DrawDropMark(pDC, markX);
}

/*
 * Joins a Qt scroll area to CThumbView: Qt's mouse, focus, scroll and paint events become calls on
 * the strip, and the strip's requests for scrolling, cursor and repainting become calls on the
 * viewport. Painting goes through m_picture, an image as large as the viewport, which keeps the
 * last drawn pixels for the times when drawing isn't allowed. Thumbnails are not computed while
 * painting; a paint that finds some wanting posts one m_onPrepare call through the busy gate. The
 * m_on... hooks pass the strip's news to the owner, and an unset hook is skipped.
 */
#include "ui/CStripWidget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/CBusyGate.h"
#include "ui/CCursors.h"
#include "ui/CQtDC.h"

CStripWidget::CStripWidget(CPanoramaDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), CThumbView(pDoc) {
    // paintEvent covers every pixel it is asked for, so Qt needn't erase the background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
}

// As tall as the thumbnails need, with the scroll bar below them.
QSize CStripWidget::sizeHint() const {
    // Without an image list or items there is no total size to go by, so the box height stands in.
    const int height = GetImageList() && GetCount() > 0 ? GetTotalSize().cy : m_nBoxHeight + 44;
    return {600, height + horizontalScrollBar()->sizeHint().height()};
}

CPoint CStripWidget::GetScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

CSize CStripWidget::GetClientSize() const { return {viewport()->width(), viewport()->height()}; }

void CStripWidget::SetScrollSizes(CSize size) {
    CThumbView::SetScrollSizes(size);
    // Kept here because a resize has to work out the scroll ranges again without a new call from
    // the strip.
    m_sizeContents = size;
    UpdateScrollBars();
}

void CStripWidget::UpdateScrollBars() {
    const QSize client = viewport()->size();
    // The range ends where the last contents reach the viewport's edge: 1000 wide in a viewport of
    // 600 gives 0 to 400. Contents that fit give 0 to 0, never a negative end.
    horizontalScrollBar()->setRange(0, std::max(0, m_sizeContents.cx - client.width()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 10));
    verticalScrollBar()->setRange(0, std::max(0, m_sizeContents.cy - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
}

// The scroll bars clamp the values to their ranges, so new contents need SetScrollSizes before
// this. A changed value repaints through scrollContentsBy.
void CStripWidget::ScrollToPosition(CPoint position) {
    horizontalScrollBar()->setValue(position.x);
    verticalScrollBar()->setValue(position.y);
}

void CStripWidget::InvalidateAll() { viewport()->update(); }

void CStripWidget::SetCursor(CursorId cursor) {
    CThumbView::SetCursor(cursor);
    viewport()->setCursor(CCursors::ToQt(cursor));
}

bool CStripWidget::HasFocus() const { return hasFocus(); }

void CStripWidget::OnOtherStripDeselect() {
    if (m_onOtherStripDeselect) m_onOtherStripDeselect();
}

void CStripWidget::OnShowImage(CImage* pImage) {
    if (m_onShowImage) m_onShowImage(pImage);
}

void CStripWidget::paintEvent(QPaintEvent* pEvent) {
    const QSize size = viewport()->size();
    const bool busy = CBusyGate::Get().IsBusy();
    QRect area = pEvent->rect();
    // A new size drops the old pixels, so the whole image must be drawn, not just the part Qt
    // asked for. If the gate is busy, it stays white for now.
    if (m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_RGB32);
        m_picture.fill(Qt::white);
        area = m_picture.rect();
    }
    if (!busy) {
        if (m_onPrepare && !m_bPreparePosted && NeedsPreparing()) {
            m_bPreparePosted = true;
            CBusyGate::Get().Post(viewport(), [this] {
                // Cleared before the call, so that a paint during or after it can post the next
                // one.
                m_bPreparePosted = false;
                m_onPrepare();
            });
        }
        QPainter painter(&m_picture);
        const CPoint origin = GetScrollPosition();
        // The clip is in contents coordinates with exclusive right and bottom edges. QRect's
        // right() is the last pixel inside, hence the + 1: left 10, width 50 and scroll 100 give
        // 110 to 160.
        CQtDC dc(&painter,
                 {area.left() + origin.x, area.top() + origin.y, area.right() + 1 + origin.x,
                  area.bottom() + 1 + origin.y},
                 origin, font());
        OnDraw(&dc);
    }
    QPainter painter(viewport());
    painter.drawImage(pEvent->rect().topLeft(), m_picture, pEvent->rect());
}

void CStripWidget::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollBars();
}

// m_picture holds viewport pixels, not contents, so after a scroll all of it has to be drawn
// again.
void CStripWidget::scrollContentsBy(int, int) { viewport()->update(); }

// buttons() is the state after the event, so a left release comes without MK_LBUTTON while a press
// or a drag has it.
unsigned CStripWidget::MouseFlags(const QMouseEvent* pEvent) {
    unsigned flags = 0;
    if (pEvent->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (pEvent->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (pEvent->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

void CStripWidget::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) return;
    const QPoint p = pEvent->position().toPoint();
    OnLButtonDown(MouseFlags(pEvent), {p.x(), p.y()});
}

void CStripWidget::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) return;
    const QPoint p = pEvent->position().toPoint();
    OnLButtonUp(MouseFlags(pEvent), {p.x(), p.y()});
}

void CStripWidget::mouseMoveEvent(QMouseEvent* pEvent) {
    const QPoint p = pEvent->position().toPoint();
    OnMouseMove(MouseFlags(pEvent), {p.x(), p.y()});
}

void CStripWidget::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) return;
    const QPoint p = pEvent->position().toPoint();
    OnLButtonDblClk(MouseFlags(pEvent), {p.x(), p.y()});
}

void CStripWidget::contextMenuEvent(QContextMenuEvent* pEvent) {
    setFocus(Qt::MouseFocusReason);   // the menu's commands act on this strip
    int menu = OnContextMenu({pEvent->pos().x(), pEvent->pos().y()});
    // Painted at once rather than queued, so that what OnContextMenu changed is on the screen
    // before the menu opens. A menu of 0 opens none.
    viewport()->repaint();
    if (menu && m_onContextMenu) m_onContextMenu(menu, pEvent->globalPos());
}

void CStripWidget::focusInEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusInEvent(pEvent);
    viewport()->update();
}

void CStripWidget::focusOutEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusOutEvent(pEvent);
    viewport()->update();
}

/*
 * Turns Qt's paint, mouse, key and focus events into calls on the CPanoramaPane base, and answers
 * the base's questions about scrolling, focus and held keys from the widget. Render draws the
 * engine's view into m_picture, an image the size of the viewport, and paintEvent copies that to
 * the screen, so a picture remains while CBusyGate reports an operation. Mouse and key events
 * refresh m_modifiers, which IsKeyDown reads. Setting an image or target, or gaining focus, also
 * binds the filter panel to this pane.
 */
#include "ui/CImagePane.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "image/CImage.h"
#include "image/decorations/VirtualKeys.h"
#include "ui/CBusyGate.h"
#include "ui/CCursors.h"
#include "ui/CFilterControlDlg.h"
#include "ui/CKeys.h"
#include "ui/CQtDC.h"
#include "ui/CToolPanel.h"

namespace {
constexpr unsigned MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8;

Qt::KeyboardModifier ModifierOf(int key) {
    switch (key) {
        case Qt::Key_Shift: return Qt::ShiftModifier;
        case Qt::Key_Control: return Qt::ControlModifier;
        case Qt::Key_Alt: return Qt::AltModifier;
        default: return Qt::NoModifier;
    }
}
}  // namespace

CImagePane::CImagePane(CPanoramaDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), CPanoramaPane(pDoc) {
    viewport()->setMouseTracking(true);
    // Qt skips erasing the background, so paintEvent has to cover the whole exposed rectangle,
    // which the copy from m_picture does.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
}

CImagePane::~CImagePane() {
    CFilterControlDlg* pFilter = CFilterControlDlg::Existing();
    // A panel left editing this pane's image has nothing to edit any more.
    if (pFilter && pFilter->GetView() == this) {
        pFilter->SetView(nullptr);
        pFilter->SetDocument(nullptr);
        pFilter->hide();
    }
}

// ---------------------------------------------------------------------------
// Panels

void CImagePane::BindPanels() {
    if (CFilterControlDlg* pFilter = CFilterControlDlg::Existing()) {
        pFilter->SetDocument(GetProject());
        pFilter->SetView(this);
    }
}

void CImagePane::SetImage(CImage* pImage) {
    // Worked out before the base call, which may change both values compared. The same image at
    // another scroll size still binds the tool panels again.
    const bool bSame = pImage == GetImage() && ScrollSizeFor(pImage) == m_sizeScroll;
    CPanoramaPane::SetImage(pImage);
    BindPanels();
    if (!bSame) CToolPanel::BindAll(GetProject(), CPanelView::Pane(this));
}

void CImagePane::SetTarget(CImage* pImage) {
    CPanoramaPane::SetTarget(pImage);
    // Unbound and bound again: the panel loads from the new target.
    if (CFilterControlDlg* pFilter = CFilterControlDlg::Existing()) pFilter->SetView(nullptr);
    BindPanels();
    // The empty view goes first so that the panels see a change although the pane is the same one.
    CToolPanel::BindAll(GetProject(), {});
    CToolPanel::BindAll(GetProject(), CPanelView::Pane(this));
}

CImage* CImagePane::GetPreviewImage() const { return IsPreviewShown() ? m_previewRect.GetImage() : nullptr; }

// ---------------------------------------------------------------------------
// Window services

bool CImagePane::HasFocus() const { return hasFocus(); }

bool CImagePane::IsKeyDown(unsigned vk) const {
    switch (vk) {
        case VK_SHIFT: return m_modifiers & Qt::ShiftModifier;
        case VK_CONTROL: return m_modifiers & Qt::ControlModifier;
        case VK_MENU: return m_modifiers & Qt::AltModifier;
        default: return false;
    }
}

CPoint CImagePane::GetScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CImagePane::InvalidateRect(const CRect& r) {
    viewport()->update(QRect(r.left, r.top, r.Width(), r.Height()));
}

void CImagePane::InvalidateAll() { viewport()->update(); }

// Only schedules a repaint: Qt paints later from the event loop, so the screen need not be current
// on return.
void CImagePane::UpdateWindow() { viewport()->update(); }

CSize CImagePane::GetClientSize() const { return {viewport()->width(), viewport()->height()}; }

void CImagePane::SetScrollSizes(CSize size) {
    CPanoramaPane::SetScrollSizes(size);
    m_sizeContents = size;
    UpdateScrollBars();
}

void CImagePane::SetCursor(CursorId cursor) {
    CPanoramaPane::SetCursor(cursor);
    viewport()->setCursor(CCursors::ToQt(cursor));
}

void CImagePane::ScrollTo(CPoint position) {
    horizontalScrollBar()->setValue(position.x);
    verticalScrollBar()->setValue(position.y);
}

// Contents 1000 wide in a viewport of 400 give a range of 0 to 600, a page step of 400 and a
// single step of 40. Contents that fit give 0 to 0, and the lower limit of 1 keeps the steps
// usable in a tiny viewport.
void CImagePane::UpdateScrollBars() {
    const QSize client = viewport()->size();
    auto set = [](QScrollBar* pBar, int contents, int page) {
        pBar->setRange(0, std::max(0, contents - page));
        pBar->setPageStep(std::max(1, page));
        pBar->setSingleStep(std::max(1, page / 10));
    };
    set(horizontalScrollBar(), m_sizeContents.cx, client.width());
    set(verticalScrollBar(), m_sizeContents.cy, client.height());
}

// ---------------------------------------------------------------------------
// Painting

void CImagePane::Render(const QRect& area) {
    QPainter painter(&m_picture);
    const CPoint origin = GetScrollPosition();
    // QRect's right() is left + width - 1, hence the + 1 for an exclusive edge: an area from 0
    // with width 100, scrolled by 50, gives 50 to 150.
    const CRect clip{area.left() + origin.x, area.top() + origin.y, area.right() + 1 + origin.x,
                     area.bottom() + 1 + origin.y};
    CImage* pImage = GetImage();
    CImage* pPreview = GetPreviewImage();
    if ((pImage && pImage->m_bDirty) || (pPreview && pPreview->m_bDirty)) {
        // Computing belongs outside the paint event: white until it is done.
        painter.fillRect(area, Qt::white);
        // Repeated paints of a dirty image post only one request. The flag is cleared before
        // m_onPrepare runs, so a paint during or after that call can post again.
        if (m_onPrepare && !m_bPreparePosted) {
            m_bPreparePosted = true;
            CBusyGate::Get().Post(viewport(), [this] {
                m_bPreparePosted = false;
                m_onPrepare();
            });
        }
        return;
    }
    CQtDC dc(&painter, clip, origin, font());
    OnDraw(&dc);
}

void CImagePane::paintEvent(QPaintEvent* pEvent) {
    const QSize size = viewport()->size();
    // A new size discards the old picture, so all of it is rendered, not just the exposed part;
    // while an operation runs it stays white.
    if (m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_RGB32);
        m_picture.fill(Qt::white);
        if (!CBusyGate::Get().IsBusy()) Render(m_picture.rect());
    } else if (!CBusyGate::Get().IsBusy()) {
        Render(pEvent->rect());
    }
    // While an operation runs the engine is not asked: the last picture shows.
    QPainter painter(viewport());
    painter.drawImage(pEvent->rect().topLeft(), m_picture, pEvent->rect());
}

void CImagePane::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollBars();
}

// The offsets are not needed, as Render reads the position from the scroll bars and the whole
// viewport is drawn again.
void CImagePane::scrollContentsBy(int, int) { viewport()->update(); }

// ---------------------------------------------------------------------------
// Input

unsigned CImagePane::MouseFlags(const QMouseEvent* pEvent) {
    // Stored before the handlers run, since they may ask IsKeyDown; Alt has no flag bit here and
    // is visible only that way.
    m_modifiers = pEvent->modifiers();
    unsigned flags = 0;
    // On a release, buttons() no longer holds the released button, so a plain left release arrives
    // without MK_LBUTTON.
    if (pEvent->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (pEvent->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    if (m_modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (m_modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

void CImagePane::mousePressEvent(QMouseEvent* pEvent) {
    const unsigned flags = MouseFlags(pEvent);
    const QPoint p = pEvent->position().toPoint();
    if (pEvent->button() == Qt::LeftButton) OnLButtonDown(flags, {p.x(), p.y()});
    else if (pEvent->button() == Qt::RightButton) OnRButtonDown(flags, {p.x(), p.y()});
}

void CImagePane::mouseReleaseEvent(QMouseEvent* pEvent) {
    const unsigned flags = MouseFlags(pEvent);
    const QPoint p = pEvent->position().toPoint();
    if (pEvent->button() == Qt::LeftButton) OnLButtonUp(flags, {p.x(), p.y()});
    else if (pEvent->button() == Qt::RightButton) OnRButtonUp(flags, {p.x(), p.y()});
}

void CImagePane::mouseMoveEvent(QMouseEvent* pEvent) {
    const QPoint p = pEvent->position().toPoint();
    OnMouseMove(MouseFlags(pEvent), {p.x(), p.y()});
}

// Qt sends the second press of a double click as this event, so without the call that press would
// be lost while its release still arrived.
void CImagePane::mouseDoubleClickEvent(QMouseEvent* pEvent) { mousePressEvent(pEvent); }

void CImagePane::keyPressEvent(QKeyEvent* pEvent) {
    // The event may not yet list the key being pressed, so it is added: IsKeyDown(VK_SHIFT) is
    // already true inside the OnKeyDown for Shift itself.
    m_modifiers = pEvent->modifiers() | ModifierOf(pEvent->key());
    if (unsigned vk = CKeys::ToVirtualKey(pEvent)) OnKeyDown(vk, 1, pEvent->isAutoRepeat() ? 0x4000 : 0);
    // Not passed on: the scroll area would scroll on arrows and Page keys.
}

void CImagePane::keyReleaseEvent(QKeyEvent* pEvent) {
    // The released key is taken out even if the event still lists it.
    m_modifiers = pEvent->modifiers() & ~ModifierOf(pEvent->key());
    if (unsigned vk = CKeys::ToVirtualKey(pEvent)) OnKeyUp(vk, 1, 0xc000);
}

void CImagePane::contextMenuEvent(QContextMenuEvent* pEvent) {
    const CPoint image = ClientToImage({pEvent->pos().x(), pEvent->pos().y()});
    int menu = GetContextMenuAt(this, image);
    if (menu && m_onContextMenu) m_onContextMenu(menu, pEvent->globalPos());
}

void CImagePane::focusInEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusInEvent(pEvent);
    BindPanels();   // the active pane is the panels' view
    viewport()->update();   // the front decoration takes the active pen
}

void CImagePane::focusOutEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusOutEvent(pEvent);
    viewport()->update();
}

#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>

#include "app/CThumbView.h"

// A thumbnail strip on the screen: the widget turns Qt's events into the
// strip's messages and paints it; the strip decides everything else.
class CStripWidget : public QAbstractScrollArea, public CThumbView {
public:
    explicit CStripWidget(CPanoramaDoc* pDoc, QWidget* pParent = nullptr);

    std::function<void(CImage*)> m_onShowImage;
    std::function<void(int menu, QPoint globalPos)> m_onContextMenu;
    std::function<void()> m_onOtherStripDeselect;
    // Thumbnails of visible items that still need computing: run outside paint.
    std::function<void()> m_onPrepare;
    // A click or a drag changed the selection.
    std::function<void()> m_onSelectionDone;

    // CThumbView's window services.
    CPoint GetScrollPosition() const override;
    CSize GetClientSize() const override;
    void SetScrollSizes(CSize size) override;
    void ScrollToPosition(CPoint position) override;
    void InvalidateAll() override;
    void SetCursor(CursorId cursor) override;
    bool HasFocus() const override;
    bool CanComputeWhileDrawing() const override { return false; }
    void OnOtherStripDeselect() override;
    void OnShowImage(CImage* pImage) override;
    void OnSelectionDone() override {
        if (m_onSelectionDone) m_onSelectionDone();
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    static unsigned MouseFlags(const QMouseEvent* pEvent);
    void UpdateScrollBars();

    CSize m_sizeContents{1, 1};
    QImage m_picture;
    bool m_bPreparePosted = false;
};

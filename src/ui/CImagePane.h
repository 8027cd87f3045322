#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>

#include "app/CPanoramaPane.h"

// The lower pane when one image is shown at full size: a scroll area whose
// viewport shows the engine's view. The widget translates Qt's events into
// the view's messages and supplies its window services. Arrow and Page
// keys belong to the decorations and images, never to scrolling.
class CImagePane : public QAbstractScrollArea, public CPanoramaPane {
public:
    explicit CImagePane(CPanoramaDoc* pDoc, QWidget* pParent = nullptr);
    ~CImagePane() override;

    // A right click asked for a menu resource (0 never reaches it).
    std::function<void(int menu, QPoint globalPos)> m_onContextMenu;
    // Computation the view needs before it can paint (a dirty shown image);
    // the project window runs it outside the paint event.
    std::function<void()> m_onPrepare;
    // The preview rectangle was dragged.
    std::function<void()> m_onPreviewChanged;
    void OnPreviewChanged() override {
        if (m_onPreviewChanged) m_onPreviewChanged();
    }

    // Showing an image or a target binds the panels to this pane: the filter
    // panel edits the pane's enhanced target, the tool panels serve the pane.
    void SetImage(CImage* pImage) override;
    void SetTarget(CImage* pImage) override;
    // The image the preview rectangle shows, when it is in the list.
    CImage* GetPreviewImage() const;

    // CPanoramaView's window services.
    bool HasFocus() const override;
    bool IsKeyDown(unsigned vk) const override;
    CPoint GetScrollPosition() const override;
    void InvalidateRect(const CRect& clientRect) override;
    void InvalidateAll() override;
    void UpdateWindow() override;
    CSize GetClientSize() const override;
    void SetScrollSizes(CSize size) override;
    void SetCapture() override {}
    void ReleaseCapture() override {}
    void SetCursor(CursorId cursor) override;

    // Scrolls so that the image point lands on the viewport's origin.
    void ScrollTo(CPoint position);
    // The last picture the viewport showed.
    const QImage& LastPicture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    unsigned MouseFlags(const QMouseEvent* pEvent);
    void BindPanels();
    void UpdateScrollBars();
    void Render(const QRect& area);

    CSize m_sizeContents{1, 1};
    Qt::KeyboardModifiers m_modifiers;
    QImage m_picture;
    bool m_bPreparePosted = false;
};

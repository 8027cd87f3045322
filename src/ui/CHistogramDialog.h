#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>

#include "app/CHistogramPanel.h"
#include "app/CProjectCorrectionEditor.h"

class CDocument;
class QRadioButton;

// The "Histogram" tool window: the drawing area with the panel's picture,
// "&Uncorrected" and "&Corrected" (shown for images with 16-bit samples),
// "Set &black", "Set &gray" and "Set &white"; the levels are dragged with
// the mouse anywhere over it. It is bound to a project window's active
// view and measures only while shown: once when it appears, when it is
// bound, and after every modification of its project.
class CHistogramDialog : public QDialog, public CHistogramPanel {
public:
    explicit CHistogramDialog(QWidget* pParent = nullptr);
    ~CHistogramDialog() override;

    // The project and the view of a project window (an image pane, a
    // strip, or null), measured at once; all forgotten when the window goes.
    void Bind(CPanoramaDoc* pDoc, QWidget* pWindow, QWidget* pView, bool bRefresh = true);
    QWidget* BoundView() const { return m_pView; }
    // Shown without taking the focus.
    void ShowInactive();
    // The colour tool that the buttons and the mouse go through; the
    // project's correction itself without one.
    void SetColorTool(CCorrectionEditor* pEditor);
    // A project was modified: every panel shown for it measures again once
    // the running command has ended.
    static void OnDocumentModified(CDocument* pDoc);

    QWidget* DrawingArea() const;
    // Told when the window is shown or hidden.
    std::function<void()> m_onVisibilityChanged;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void RedrawNow() override;

private:
    class CArea;
    static unsigned Buttons(const QMouseEvent* pEvent);
    void PostRefresh();
    void Watch(QPointer<QWidget>& slot, QMetaObject::Connection& connection, QWidget* pWidget);

    CArea* m_pArea;
    QRadioButton* m_pRadios[2];
    CProjectCorrectionEditor m_projectEditor;
    QPointer<QWidget> m_pWindow, m_pView;
    QMetaObject::Connection m_windowGone, m_viewGone;
    bool m_bRefreshPosted = false;
};

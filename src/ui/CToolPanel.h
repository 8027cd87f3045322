#pragma once
#include <QDialog>
#include <QList>
#include <functional>

#include "app/CPanelView.h"

class CPanoramaDoc;

// A modeless tool window of the main frame (colour tool, histogram): shown
// without taking the activation from the project window, and bound by the
// active project window to its project and its active view (an image pane
// or a strip). While one is visible, an activated image pane shows its
// preview rectangle.
class CToolPanel : public QDialog {
public:
    CToolPanel(const QString& title, QWidget* pParent);
    ~CToolPanel() override;

    // Shows the panel where it was, in front, without activating it.
    void ShowInactive();

    // The project and the view the panel serves; null and none to release it.
    virtual void Bind(CPanoramaDoc* pDoc, const CPanelView& view) = 0;
    virtual CPanelView BoundView() const = 0;
    // A view that goes away lets go of the panels bound to it.
    void Release(const CPanelView& view) {
        if (!view.IsNone() && BoundView() == view) Bind(nullptr, {});
    }

    // Every panel alive, in the order they were made.
    static const QList<CToolPanel*>& All();
    static bool AnyVisible();
    static void BindAll(CPanoramaDoc* pDoc, const CPanelView& view);
    static void ReleaseAll(const CPanelView& view);
    // Places each panel 50 pixels right of and below the one before it
    // (a window system that places windows itself may ignore it).
    static void Cascade(QPoint first);
    // Runs fn whenever a panel is shown or hidden (command states follow),
    // for as long as the context lives.
    static void WhenShownOrHidden(QObject* pContext, std::function<void()> fn);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
};

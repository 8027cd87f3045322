#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/CChildFrame.h"
#include "platform/CDocument.h"

class CPanoramaDoc;
class CImage;
class CImagePane;
class CProjectCommands;
class CStripWidget;
class CToolPanel;
class QMenu;
class QSplitter;
class QToolBar;

// A project's window: its toolbar, the working images' strip above and,
// below, the imported images' strip or the image pane, as the mode wants.
// It shares the project with its other windows, carries out the frame's window services and tells
// the panes of the project's changes. Closing is refused while an
// operation runs.
class CProjectWindow : public QWidget, public CView, public CChildFrame {
public:
    // Shares ownership of the project with its other windows (New Window).
    explicit CProjectWindow(std::shared_ptr<CPanoramaDoc> pDoc, QWidget* pParent = nullptr);
    ~CProjectWindow() override;

    using CChildFrame::GetProject;
    std::shared_ptr<CPanoramaDoc> ShareProject() const { return m_pDoc; }
    CStripWidget* GetStrip() const { return m_pStrip; }
    CStripWidget* GetLowerStripWidget() const { return m_pLowerStrip; }
    // The image pane when the lower pane is one, else null.
    CImagePane* GetPane() const { return m_pPane; }
    // The strip that is the active view, or null.
    CStripWidget* GetActiveStripWidget() const;
    CProjectCommands* GetCommands() const { return m_pCommands; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    // The last context menu opened (resource number) and the menu itself, for the tests.
    int LastContextMenu() const { return m_nLastMenu; }
    QMenu* LastMenu() const;

    // A command as the user gives it: a top-level operation.
    void RunCommand(ECommand command);
    // Title of the project for the window caption.
    QString Title() const;
    void UpdateTitle();
    // n > 0: the project has several windows and this is its n-th (":n" after the title).
    int m_nWindowNumber = 0;

    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;

    // The help topic of what the user is doing in this window (F1, context help).
    virtual unsigned HelpTopic() const;

    // CChildFrame's window services.
    CThumbView* GetUpperStrip() const override;
    CThumbView* GetLowerStrip() const override;
    CPanoramaView* GetImagePane() const override;
    bool ReplaceLowerPane(EPane kind) override;
    CThumbView* GetActiveStrip() const override;
    bool IsImagePaneActive() const override;
    void ActivateImagePane() override;
    void Post(ERequest request, int param) override;
    void ShowFilterPanel(bool bShow) override;
    bool RunResizeDialog(CImage* pImage) override;
    void ScrollTo(CPoint position) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void SetTitle(const std::string& title) override;
    void OnStateChanged() override;
    CColorToolPanel* GetColorPanel() const override;
    void ShowColorPanel() override;
    void ShowHistogramPanel() override;
    bool IsHistogramPanelVisible() const override;

    // The active view (image pane or strip) binds the tool panels to the
    // project and to itself; an activated image pane shows its preview
    // rectangle while a tool panel is visible. Run when the window or one of
    // its panes becomes active, and after a panel command showed its panel.
    void BindActiveView();

    // Asked before the window closes (the save question); false keeps it open.
    std::function<bool()> m_onQueryClose;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CStripWidget* MakeStrip(QWidget* pParent);
    void DiscardLowerPane();
    void OpenContextMenu(int menu, QPoint globalPos);
    // A pane (strip or image pane) becomes the active view: the panels and
    // the command states follow it.
    void SetActiveView(QWidget* pPane);
    void PrepareStrip(CStripWidget* pStrip);
    void PreparePane();
    // Only the rendering changed (the colour tool's quick refresh): the
    // colour panel's view repaints what shows the correction.
    void OnColorsChanged();
    // A panel command: its panel shown without activation, bound to the active view.
    void ShowToolPanel(CToolPanel* pPanel);

    std::shared_ptr<CPanoramaDoc> m_pDoc;
    QSplitter* m_pSplitter;
    CStripWidget* m_pStrip;
    CStripWidget* m_pLowerStrip = nullptr;
    CImagePane* m_pPane = nullptr;
    QWidget* m_pPlaceholder = nullptr;
    QPointer<QWidget> m_pActive;
    CProjectCommands* m_pCommands;
    QToolBar* m_pToolBar;
    QPointer<QMenu> m_pLastMenu;
    int m_nLastMenu = 0;
    int m_nWait = 0;
};

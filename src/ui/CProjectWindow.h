#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/CDocument.h"

class CPanoramaDoc;
class CImage;
class CImagePane;
class CStripWidget;
class QSplitter;

// A project's window: the working images' strip above, the image pane
// below, split by the user. It owns the project and tells both panes of
// its changes. Closing is refused while an operation runs.
class CProjectWindow : public QWidget, public CView {
public:
    // Shares ownership of the project with its other windows (New Window).
    explicit CProjectWindow(std::shared_ptr<CPanoramaDoc> pDoc, QWidget* pParent = nullptr);
    ~CProjectWindow() override;

    CPanoramaDoc* GetProject() const { return m_pDoc.get(); }
    std::shared_ptr<CPanoramaDoc> ShareProject() const { return m_pDoc; }
    CStripWidget* GetStrip() const { return m_pStrip; }
    CImagePane* GetPane() const { return m_pPane; }
    // The last context menu opened (resource number), for the tests.
    int LastContextMenu() const { return m_nLastMenu; }

    // Shows an image in the lower pane at full size, computed first under
    // the wait cursor; a panorama shows its seams.
    void ShowImage(CImage* pImage);
    // Title of the project for the window caption.
    QString Title() const;
    void UpdateTitle();
    // n > 0: the project has several windows and this is its n-th (":n" after the title).
    int m_nWindowNumber = 0;

    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;

    // The help topic of what the user is doing in this window (F1, context
    // help); the application's default topic until the modes give theirs
    // (CHelpSystem::TopicForMode).
    virtual unsigned HelpTopic() const { return 0; }

    // Asked before the window closes (the save question); false keeps it open.
    std::function<bool()> m_onQueryClose;

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void OpenContextMenu(int menu, QPoint globalPos);
    void PrepareStrip();
    void PreparePane();

    std::shared_ptr<CPanoramaDoc> m_pDoc;
    QSplitter* m_pSplitter;
    CStripWidget* m_pStrip;
    CImagePane* m_pPane;
    int m_nLastMenu = 0;
};

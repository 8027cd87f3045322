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
    // Takes ownership of the project.
    explicit CProjectWindow(std::unique_ptr<CPanoramaDoc> pDoc, QWidget* pParent = nullptr);
    ~CProjectWindow() override;

    CPanoramaDoc* GetProject() const { return m_pDoc.get(); }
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

    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;

    // Asked before the window closes (the save question); false keeps it open.
    std::function<bool()> m_onQueryClose;

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void OpenContextMenu(int menu, QPoint globalPos);
    void PrepareStrip();
    void PreparePane();

    std::unique_ptr<CPanoramaDoc> m_pDoc;
    QSplitter* m_pSplitter;
    CStripWidget* m_pStrip;
    CImagePane* m_pPane;
    int m_nLastMenu = 0;
};

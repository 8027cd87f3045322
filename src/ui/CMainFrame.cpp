#include "ui/CMainFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "ui/CBusyGate.h"
#include "ui/CProjectMenus.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"
#include "ui/CWaitCursor.h"

CMainFrame::CMainFrame() {
    setWindowTitle(QStringLiteral("Vistaloom"));
    m_pArea = new QMdiArea(this);
    m_pArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pArea);
    CreateMenus();
    new CProjectMenus(this, m_pArea);
    // The caption stays "Vistaloom": a maximized project window adds its
    // title to it as " - [title]" itself.
    connect(m_pArea, &QMdiArea::subWindowActivated, this, [this] { UpdateActions(); });
    UpdateActions();
    // The idle prompt comes back whenever a command's prompt is taken away.
    const QString idle = QStringLiteral("For Help, press F1");
    statusBar()->showMessage(idle);
    connect(statusBar(), &QStatusBar::messageChanged, this, [this, idle](const QString& text) {
        if (text.isEmpty()) statusBar()->showMessage(idle);
    });
    resize(1000, 720);
}

CMainFrame::~CMainFrame() {
    // The work area outlives this part of the object: it must not call back.
    disconnect(m_pArea, nullptr, this, nullptr);
    delete m_pArea;
}

void CMainFrame::CreateMenus() {
    QMenu* pFile = menuBar()->addMenu(QStringLiteral("&File"));
    pFile->addAction(QStringLiteral("&New"), QKeySequence(QStringLiteral("Ctrl+N")), this,
                     [this] { CBusyGate::CGuard busy; NewProject(); });
    pFile->addAction(QStringLiteral("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")), this,
                     [this] { OpenWithDialog(); });
    QAction* pClose = pFile->addAction(QStringLiteral("&Close"), this, [this] {
        if (QMdiSubWindow* p = m_pArea->activeSubWindow()) p->close();
    });
    QAction* pSave = pFile->addAction(QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")), this,
                                      [this] { SaveProject(ActiveProject(), false); });
    QAction* pSaveAs = pFile->addAction(QStringLiteral("Save &As..."), this,
                                        [this] { SaveProject(ActiveProject(), true); });
    pFile->addSeparator();
    pFile->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
    m_projectActions = {pClose, pSave, pSaveAs};
    const QList<QAction*> file = pFile->actions();
    const char* const prompts[] = {"Create a new document", "Open an existing document", "Close the active document",
                                   "Save the active document", "Save the active document with a new name", nullptr,
                                   "Quit the application; prompts to save documents"};
    for (int i = 0; i < file.size() && i < 7; i++)
        if (prompts[i]) file[i]->setStatusTip(QString::fromLatin1(prompts[i]));
    connect(pFile, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    QMenu* pWindow = menuBar()->addMenu(QStringLiteral("&Window"));
    pWindow->addAction(QStringLiteral("&Cascade"), m_pArea, &QMdiArea::cascadeSubWindows)
        ->setStatusTip(QStringLiteral("Arrange windows so they overlap"));
    pWindow->addAction(QStringLiteral("&Tile"), m_pArea, &QMdiArea::tileSubWindows)
        ->setStatusTip(QStringLiteral("Arrange windows as non-overlapping tiles"));

    QMenu* pHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    pHelp->addAction(QStringLiteral("&About Vistaloom..."), this, [this] {
             QMessageBox::about(this, QStringLiteral("About Vistaloom"),
                                QStringLiteral("Vistaloom %1\nPanorama stitching").arg(VISTALOOM_VERSION));
         })
        ->setStatusTip(QStringLiteral("Display program information, version number and copyright"));
}

CProjectWindow* CMainFrame::AddProjectWindow(CProjectWindow* pWindow) {
    QMdiSubWindow* pSub = m_pArea->addSubWindow(pWindow);
    pSub->setAttribute(Qt::WA_DeleteOnClose);
    // The child window asks before a modified project is closed.
    pWindow->m_onQueryClose = [this, pWindow] { return QuerySave(pWindow); };
    pSub->resize(m_pArea->size() * 0.9);
    pSub->show();
    pWindow->GetStrip()->setFocus();
    return pWindow;
}

CProjectWindow* CMainFrame::NewProject() {
    auto pDoc = std::make_unique<CPanoramaDoc>();
    pDoc->OnNewDocument();
    const std::string title = "Panorama" + std::to_string(++m_nUntitled);
    pDoc->SetTitle(title);
    pDoc->m_strBaseTitle = title;
    return AddProjectWindow(new CProjectWindow(std::move(pDoc)));
}

CProjectWindow* CMainFrame::OpenProject(const QString& path) {
    CBusyGate::CGuard busy;
    auto pDoc = std::make_unique<CPanoramaDoc>();
    {
        CWaitCursor wait;
        if (!pDoc->OnOpenDocument(path.toStdString())) return nullptr;
    }
    pDoc->m_strBaseTitle = pDoc->GetTitle();
    pDoc->SetTitle(pDoc->MakeTitle());
    return AddProjectWindow(new CProjectWindow(std::move(pDoc)));
}

void CMainFrame::OpenWithDialog() {
    CBusyGate::CGuard busy;
    CPanoramaDoc probe;
    std::vector<std::string> paths;
    if (!CHost::Get()->FileDialog(probe.GetProjectFileDialog(""), paths)) return;
    for (const std::string& path : paths) OpenProject(QString::fromStdString(path));
}

bool CMainFrame::SaveProject(CProjectWindow* pWindow, bool bAskPath) {
    if (!pWindow) return false;
    CBusyGate::CGuard busy;
    CPanoramaDoc* pDoc = pWindow->GetProject();
    std::string path = pDoc->GetPathName();
    if (bAskPath || path.empty()) {
        std::vector<std::string> paths;
        CFileDialogRequest request = pDoc->GetProjectFileDialog(pDoc->GetTitle());
        request.m_bSave = true;
        request.m_bOverwritePrompt = true;
        if (!CHost::Get()->FileDialog(request, paths)) return false;
        path = paths.front();
    }
    bool ok;
    {
        CWaitCursor wait;
        ok = pDoc->SaveAs(path);
    }
    pWindow->UpdateTitle();
    return ok;
}

bool CMainFrame::QuerySave(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    if (!pDoc->IsModified()) return true;
    const int answer = CHost::Get()->MessageBox("Save changes to " + pDoc->GetTitle() + "?", "Vistaloom",
                                                EMessageIcon::Warning, EMessageButtons::YesNoCancel);
    if (answer == IDCANCEL) return false;
    return answer == IDNO || SaveProject(pWindow, false);
}

CProjectWindow* CMainFrame::ActiveProject() const {
    QMdiSubWindow* pSub = m_pArea->activeSubWindow();
    return pSub ? dynamic_cast<CProjectWindow*>(pSub->widget()) : nullptr;
}

QList<CProjectWindow*> CMainFrame::Projects() const {
    QList<CProjectWindow*> list;
    for (QMdiSubWindow* pSub : m_pArea->subWindowList())
        if (auto* p = dynamic_cast<CProjectWindow*>(pSub->widget())) list << p;
    return list;
}

void CMainFrame::UpdateActions() {
    const bool bProject = ActiveProject() != nullptr;
    for (QAction* p : m_projectActions) p->setEnabled(bProject);
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
    if (CBusyGate::Get().IsBusy()) {
        pEvent->ignore();
        return;
    }
    for (CProjectWindow* p : Projects())
        if (!QuerySave(p)) {
            pEvent->ignore();
            return;
        }
    for (CProjectWindow* p : Projects()) p->m_onQueryClose = nullptr;   // answered above
    m_pArea->closeAllSubWindows();
    pEvent->accept();
}

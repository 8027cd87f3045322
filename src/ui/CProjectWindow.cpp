#include "ui/CProjectWindow.h"

#include <QCloseEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CBusyGate.h"
#include "ui/CContextMenus.h"
#include "ui/CFileCommands.h"
#include "ui/CImagePane.h"
#include "ui/CStripWidget.h"
#include "ui/CWaitCursor.h"

CProjectWindow::CProjectWindow(std::shared_ptr<CPanoramaDoc> pDoc, QWidget* pParent)
    : QWidget(pParent), m_pDoc(std::move(pDoc)) {
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setChildrenCollapsible(false);
    m_pStrip = new CStripWidget(m_pDoc.get(), m_pSplitter);
    m_pPane = new CImagePane(m_pDoc.get(), m_pSplitter);
    m_pSplitter->addWidget(m_pStrip);
    m_pSplitter->addWidget(m_pPane);
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pSplitter);

    m_pStrip->m_onShowImage = [this](CImage* p) { ShowImage(p); };
    m_pStrip->m_onContextMenu = [this](int menu, QPoint at) { OpenContextMenu(menu, at); };
    m_pStrip->m_onPrepare = [this] { PrepareStrip(); };
    m_pPane->m_onContextMenu = [this](int menu, QPoint at) { OpenContextMenu(menu, at); };
    m_pPane->m_onPrepare = [this] { PreparePane(); };

    m_pDoc->AddView(m_pStrip);
    m_pDoc->AddView(this);
    m_pStrip->SetImageList(&m_pDoc->m_workingImages);
    m_pSplitter->setSizes({m_pStrip->sizeHint().height(), 400});
    setAttribute(Qt::WA_DeleteOnClose);
    CFileCommands::Attach(this);
    UpdateTitle();
}

CProjectWindow::~CProjectWindow() {
    // The panes go before the project that their images belong to.
    m_pDoc->RemoveView(m_pStrip);
    m_pDoc->RemoveView(this);
    delete m_pSplitter;
}

QString CProjectWindow::Title() const {
    return QString::fromStdString(m_pDoc->GetTitle()) + (m_pDoc->IsModified() ? "*" : "");
}

void CProjectWindow::UpdateTitle() {
    const QString title = QString::fromStdString(m_pDoc->GetTitle());
    setWindowTitle(m_nWindowNumber > 0 ? title + ":" + QString::number(m_nWindowNumber) : title);
}

void CProjectWindow::ShowImage(CImage* pImage) {
    CBusyGate::CGuard busy;
    {
        CWaitCursor wait;
        if (pImage && pImage->m_bDirty) pImage->Update(0);
    }
    m_pPane->RemoveAllDecorations();
    m_pPane->SetImage(pImage);
    if (auto* pPanorama = dynamic_cast<CPanoramaImage*>(pImage)) pPanorama->ShowDecorations(m_pPane);
    m_pPane->m_bChanged = false;
    m_pPane->InvalidateAll();
}

void CProjectWindow::PrepareStrip() {
    CBusyGate::CGuard busy;
    CWaitCursor wait;
    if (m_pStrip->PrepareVisible()) m_pStrip->OnInitialUpdate();
    m_pStrip->InvalidateAll();
}

void CProjectWindow::PreparePane() {
    CBusyGate::CGuard busy;
    CImage* pImage = m_pPane->GetImage();
    if (!pImage || !pImage->m_bDirty) return;
    {
        CWaitCursor wait;
        pImage->Update(0);
    }
    m_pPane->InvalidateAll();
}

void CProjectWindow::OpenContextMenu(int menu, QPoint globalPos) {
    m_nLastMenu = menu;
    QMenu* pMenu = CContextMenus::Create(menu, this);
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu == 186) {
        // "Show &image": the first selected image.
        QAction* pShow = pMenu->actions().front();
        pShow->setEnabled(true);
        connect(pShow, &QAction::triggered, this, [this] {
            CImageList* pSelection = m_pStrip->GetSelection();
            if (!pSelection->empty()) ShowImage(pSelection->front());
        });
    }
    CFileCommands::ConnectContextMenu(this, menu, pMenu);
    pMenu->popup(globalPos);
}

void CProjectWindow::OnUpdate(CView*, long, CObject*) {
    // Images that left the project must not stay shown.
    m_pPane->ForgetImagesNotIn(m_pDoc->m_allImages);
    m_pPane->InvalidateAll();
}

void CProjectWindow::closeEvent(QCloseEvent* pEvent) {
    if (CBusyGate::Get().IsBusy() || (m_onQueryClose && !m_onQueryClose())) {
        pEvent->ignore();
        return;
    }
    QWidget::closeEvent(pEvent);
}

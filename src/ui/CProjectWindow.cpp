/*
 * Holds one project window together: a strip on top, a replaceable lower pane, and the routing of
 * commands, focus and repaints between them. The panes report back through callbacks and an event
 * filter; m_pActive records which of them was last used, and the tool panels are bound to that
 * one. User commands, posted requests and computations run under a CBusyGate guard, and closing is
 * refused while the gate is busy. The project is shared between windows, so views and panels must
 * be detached from it before this window's share goes.
 */
#include "ui/CProjectWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/CHelpSystem.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "ui/CAutoSave.h"
#include "ui/CBusyGate.h"
#include "ui/CColorToolDialog.h"
#include "ui/CContextMenus.h"
#include "ui/CFileCommands.h"
#include "ui/CFilterControlDlg.h"
#include "ui/CHistogramDialog.h"
#include "ui/CImagePane.h"
#include "ui/CProjectCommands.h"
#include "ui/CProjectProperties.h"
#include "ui/CResizeDlg.h"
#include "ui/CStripWidget.h"
#include "ui/CWaitCursor.h"

// The frame base takes the raw pointer before the shared one is moved into m_pDoc, since bases are
// initialised before members. m_pDoc must be set by the time MakeStrip runs, which registers the
// strip with the project.
CProjectWindow::CProjectWindow(std::shared_ptr<CPanoramaDoc> pDoc, QWidget* pParent)
    : QWidget(pParent), CChildFrame(pDoc.get()), m_pDoc(std::move(pDoc)) {
    m_pCommands = new CProjectCommands(this);
    m_pToolBar = m_pCommands->CreateToolBar(this);
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setChildrenCollapsible(false);
    m_pStrip = MakeStrip(m_pSplitter);
    // The lower pane is made when the window is first shown.
    m_pPlaceholder = new QWidget(m_pSplitter);
    m_pSplitter->addWidget(m_pStrip);
    m_pSplitter->addWidget(m_pPlaceholder);
    // Extra height goes to the lower pane; the strip keeps its own when the window grows.
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(m_pToolBar);
    pLayout->addWidget(m_pSplitter);

    m_pDoc->AddView(this);
    m_pStrip->SetImageList(&m_pDoc->m_workingImages);
    m_pStrip->SetThumbnailBox(500, 150, 0);
    m_pSplitter->setSizes({m_pStrip->sizeHint().height(), 400});
    setAttribute(Qt::WA_DeleteOnClose);
    CFileCommands::Attach(this);
    CProjectProperties::Attach(this);
    // A CAutoSave that is a child of the window by now can ask through this hook whether a mode
    // change or resize is still queued.
    for (QObject* p : children())
        if (auto* pAutoSave = dynamic_cast<CAutoSave*>(p))
            pAutoSave->m_hasPendingRequest = [this] { return HasQueuedModeOrResize(); };
    UpdateTitle();
}

CProjectWindow::~CProjectWindow() {
    // The panes go before the project that their images belong to.
    for (CStripWidget* p : {m_pStrip, m_pLowerStrip})
        if (p) m_pDoc->RemoveView(p);
    m_pDoc->RemoveView(this);
    // The panels let go of the panes; a refresh still pending runs now for
    // the project's other windows.
    for (CStripWidget* p : {m_pStrip, m_pLowerStrip})
        if (p) CToolPanel::ReleaseAll(CPanelView::Strip(p));
    if (m_pPane) CToolPanel::ReleaseAll(CPanelView::Pane(m_pPane));
    // A project closing with its last window leaves no panel on it.
    CColorToolDialog* pColor = CColorToolDialog::Existing();
    // A use count of 1 means that this window holds the last share. With a second window open the
    // count is at least 2 and the panel stays bound to the project.
    if (pColor && pColor->GetDocument() == m_pDoc.get() && m_pDoc.use_count() == 1) pColor->Bind(nullptr, {});
    CHistogramDialog* pHistogram = CHistogramDialog::Existing();
    if (pHistogram && pHistogram->GetDocument() == m_pDoc.get() && m_pDoc.use_count() == 1) pHistogram->Bind(nullptr, {});
    // Deleted by hand because QWidget's destructor would delete it only after the members, m_pDoc
    // among them, are gone.
    delete m_pSplitter;
}

// Serves both the upper and the lower strip. The AddView here has to be matched by a RemoveView,
// in DiscardLowerPane or in the destructor.
CStripWidget* CProjectWindow::MakeStrip(QWidget* pParent) {
    auto* pStrip = new CStripWidget(m_pDoc.get(), pParent);
    pStrip->m_onShowImage = [this](CImage* p) {
        CBusyGate::CGuard busy;
        ShowImage(p, nullptr);
    };
    pStrip->m_onContextMenu = [this, pStrip](int menu, QPoint at) {
        SetActiveView(pStrip);   // the menu's commands act on this strip
        OpenContextMenu(menu, at);
    };
    pStrip->m_onPrepare = [this, pStrip] { PrepareStrip(pStrip); };
    pStrip->m_onSelectionDone = [] { CHistogramDialog::RefreshExisting(); };
    // One selection between the two strips.
    pStrip->m_onOtherStripDeselect = [this, pStrip] {
        // The other strip is null while the lower pane is an image pane or the placeholder. One
        // with nothing selected is left alone.
        CStripWidget* pOther = pStrip == m_pStrip ? m_pLowerStrip : m_pStrip;
        if (pOther && !pOther->GetSelection()->empty()) pOther->SelectImages(nullptr);
        OnStateChanged();
    };
    pStrip->installEventFilter(this);
    // Mouse presses arrive at the viewport and the focus at the strip itself, so both are watched.
    pStrip->viewport()->installEventFilter(this);
    m_pDoc->AddView(pStrip);
    return pStrip;
}

QString CProjectWindow::Title() const {
    return QString::fromStdString(m_pDoc->GetTitle()) + (m_pDoc->IsModified() ? "*" : "");
}

void CProjectWindow::UpdateTitle() {
    const QString title = QString::fromStdString(m_pDoc->GetTitle());
    // Window 2 of "Coast" reads "Coast:2"; number 0 gives the plain title. The "*" for a modified
    // project comes from Title() alone.
    setWindowTitle(m_nWindowNumber > 0 ? title + ":" + QString::number(m_nWindowNumber) : title);
}

void CProjectWindow::SetTitle(const std::string& title) {
    m_pDoc->SetTitle(title);
    UpdateTitle();
}

// The states are refreshed after the command, still under the guard, because running it may change
// what is enabled.
void CProjectWindow::RunCommand(ECommand command) {
    CBusyGate::CGuard busy;
    Run(command);
    m_pCommands->Refresh();
}

// ---------------------------------------------------------------------------
// Panes

CThumbView* CProjectWindow::GetUpperStrip() const { return m_pStrip; }
CThumbView* CProjectWindow::GetLowerStrip() const { return m_pLowerStrip; }
CPanoramaView* CProjectWindow::GetImagePane() const { return m_pPane; }

// The old pane may be the one whose event is being handled: it leaves the
// splitter and the project now and is deleted later.
void CProjectWindow::DiscardLowerPane() {
    // The lower place holds a strip, an image pane or the placeholder. Remembered here because the
    // three members are cleared before the widget itself is let go.
    QWidget* pOld = m_pLowerStrip ? static_cast<QWidget*>(m_pLowerStrip)
                    : m_pPane     ? static_cast<QWidget*>(m_pPane)
                                  : m_pPlaceholder;
    if (m_pLowerStrip) m_pDoc->RemoveView(m_pLowerStrip);
    CToolPanel::ReleaseAll(m_pLowerStrip ? CPanelView::Strip(m_pLowerStrip) : CPanelView::Pane(m_pPane));
    // Taking the focus may already make the strip active through eventFilter. The next line covers
    // the case where no focus event comes at once, as in a window that is not active.
    if (m_pActive == pOld || (pOld && pOld->hasFocus())) m_pStrip->setFocus();
    if (m_pActive == pOld) m_pActive = m_pStrip;
    m_pLowerStrip = nullptr;
    m_pPane = nullptr;
    m_pPlaceholder = nullptr;
    if (pOld) {
        // Without its filters the old pane can no longer make itself the active view while it
        // waits for deletion. Losing its parent takes it out of the splitter, which frees index 1
        // for the successor.
        pOld->hide();
        pOld->removeEventFilter(this);
        if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pOld)) pArea->viewport()->removeEventFilter(this);
        pOld->setParent(nullptr);
        pOld->deleteLater();
    }
}

bool CProjectWindow::ReplaceLowerPane(EPane kind) {
    // Read before the old pane leaves, so that the new one gets the same share: with 150 and 400
    // before, the splitter is set to 150 and 400 again.
    const QList<int> sizes = m_pSplitter->sizes();
    DiscardLowerPane();
    if (kind == EPane::Strip) {
        m_pLowerStrip = MakeStrip(m_pSplitter);
        m_pSplitter->insertWidget(1, m_pLowerStrip);
    } else {
        m_pPane = new CImagePane(m_pDoc.get(), m_pSplitter);
        m_pPane->m_onContextMenu = [this](int menu, QPoint at) { OpenContextMenu(menu, at); };
        m_pPane->m_onPrepare = [this] { PreparePane(); };
        m_pPane->m_onPreviewChanged = [] { CHistogramDialog::RefreshExisting(); };
        m_pPane->installEventFilter(this);
        m_pPane->viewport()->installEventFilter(this);
        m_pSplitter->insertWidget(1, m_pPane);
    }
    if (sizes.size() == 2) m_pSplitter->setSizes(sizes);
    m_pSplitter->widget(1)->show();
    return true;
}

CThumbView* CProjectWindow::GetActiveStrip() const { return GetActiveStripWidget(); }

CStripWidget* CProjectWindow::GetActiveStripWidget() const {
    if (m_pActive == m_pStrip) return m_pStrip;
    if (m_pLowerStrip && m_pActive == m_pLowerStrip) return m_pLowerStrip;
    return nullptr;
}

bool CProjectWindow::IsImagePaneActive() const { return m_pPane && m_pActive == m_pPane; }

void CProjectWindow::ActivateImagePane() {
    if (!m_pPane) return;
    // Made active before it takes the focus: the FocusIn that follows then finds no change in
    // SetActiveView and does not bind the panels a second time.
    m_pActive = m_pPane;
    BindActiveView();
    m_pPane->setFocus();
}

// A pane becomes the active view when it takes the focus or is clicked.
bool CProjectWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
    const QEvent::Type type = pEvent->type();
    if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress) {
        QWidget* pWidget = static_cast<QWidget*>(pWatched);
        // An event from a viewport counts for the pane that is its parent. The event is only
        // observed and goes on to its receiver.
        QWidget* pPane = pWidget == m_pStrip || pWidget == m_pLowerStrip || pWidget == m_pPane
                             ? pWidget
                             : pWidget->parentWidget();
        SetActiveView(pPane);
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CProjectWindow::SetActiveView(QWidget* pPane) {
    // Repeated clicks in the same pane stop here, without rebinding the panels or refreshing the
    // commands.
    if (m_pActive == pPane) return;
    m_pActive = pPane;
    BindActiveView();
    m_pCommands->Refresh();
}

// The application's one filter panel edits this window's enhanced target
// while it is shown; hiding leaves a panel of another window alone.
void CProjectWindow::ShowFilterPanel(bool bShow) {
    CFilterControlDlg* pPanel = bShow ? CFilterControlDlg::Get(window()) : CFilterControlDlg::Existing();
    // Hiding asks only for an existing panel; with none there is nothing to hide and the preview
    // stays as it is.
    if (!pPanel) return;
    if (bShow) {
        pPanel->SetDocument(m_pDoc.get());
        pPanel->SetView(m_pPane);
        pPanel->ShowInactive();
    } else if (!pPanel->GetView() || pPanel->GetView() == m_pPane) {
        pPanel->hide();
    }
    // The colour and histogram panels keep the preview up once the filter's is gone.
    if (m_pPane) m_pPane->ShowPreview(bShow || CToolPanel::AnyVisible());
}

bool CProjectWindow::RunResizeDialog(CImage* pImage) {
    CResizeDlg dialog(m_pDoc.get(), pImage, this);
    return dialog.exec() == QDialog::Accepted;
}

void CProjectWindow::ScrollTo(CPoint position) {
    if (m_pPane) m_pPane->ScrollTo(position);
}

void CProjectWindow::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void CProjectWindow::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

// The request runs later from the gate, not inside this call, so callers must not count on its
// effect when Post returns. It then takes its own guard and refreshes the commands, as RunCommand
// does.
void CProjectWindow::Post(ERequest request, int param) {
    // Dropped with the window when it closes first.
    CBusyGate::Get().Post(this, [this, request, param] {
        CBusyGate::CGuard busy;
        OnRequest(request, param);
        m_pCommands->Refresh();
    });
}

void CProjectWindow::OnStateChanged() { m_pCommands->Refresh(); }

void CProjectWindow::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    CBusyGate::CGuard busy;
    // Reached on each show event, not just the first, so OnActivate has to bear being repeated.
    OnActivate();
}

// ---------------------------------------------------------------------------
// Computation outside painting

void CProjectWindow::PrepareStrip(CStripWidget* pStrip) {
    // A discarded strip lives on until its deferred deletion and may still call back; it matches
    // neither member by then.
    if (pStrip != m_pStrip && pStrip != m_pLowerStrip) return;
    CBusyGate::CGuard busy;
    CWaitCursor wait;
    // The strip is set up afresh only when PrepareVisible reports true, but it is repainted either
    // way.
    if (pStrip->PrepareVisible()) pStrip->OnInitialUpdate();
    pStrip->InvalidateAll();
}

void CProjectWindow::PreparePane() {
    if (!m_pPane) return;
    CBusyGate::CGuard busy;
    bool bComputed = false;
    // The shown image, and the enhanced image its preview rectangle shows.
    for (CImage* pImage : {m_pPane->GetImage(), m_pPane->GetPreviewImage()}) {
        if (!pImage || !pImage->m_bDirty) continue;
        // The wait cursor appears only when an image really has to be computed. With nothing dirty
        // there is no repaint either.
        CWaitCursor wait;
        pImage->Update(0);
        bComputed = true;
    }
    if (bComputed) m_pPane->InvalidateAll();
}

// ---------------------------------------------------------------------------
// Context menus

void CProjectWindow::OpenContextMenu(int menu, QPoint globalPos) {
    // popup() returns at once, so the menu has to delete itself on closing; m_pLastMenu is a
    // QPointer and turns null then.
    m_nLastMenu = menu;
    QMenu* pMenu = CContextMenus::Create(menu, this);
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    m_pLastMenu = pMenu;
    for (QAction* pItem : pMenu->actions()) {
        const ECommand command = CContextMenus::CommandOf(menu, pItem->text());
        // cmdCount marks an item that is no frame command. It keeps its state here and is left to
        // ConnectContextMenu below.
        if (command == cmdCount) continue;
        // Evaluated once, as the menu opens; the item does not follow later changes of state.
        pItem->setEnabled(IsEnabled(command));
        pItem->setStatusTip(m_pCommands->Action(command)->statusTip());
        connect(pItem, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    CFileCommands::ConnectContextMenu(this, menu, pMenu);
    pMenu->popup(globalPos);
}

void CProjectWindow::OnUpdate(CView*, long lHint, CObject*) {
    // Hint 3 means that only the colours changed, which spares the full path through
    // OnImagesChanged below.
    if (lHint == 3) {
        OnColorsChanged();
        return;
    }
    OnImagesChanged();
    if (m_pPane) m_pPane->InvalidateAll();
}

void CProjectWindow::closeEvent(QCloseEvent* pEvent) {
    // The busy test comes first, so the save question is not put while an operation runs. Without
    // a query callback an idle window closes, and WA_DeleteOnClose then deletes it.
    if (CBusyGate::Get().IsBusy() || (m_onQueryClose && !m_onQueryClose())) {
        pEvent->ignore();
        return;
    }
    QWidget::closeEvent(pEvent);
}

QMenu* CProjectWindow::LastMenu() const { return m_pLastMenu; }

unsigned CProjectWindow::HelpTopic() const { return CHelpSystem::TopicForMode(GetMode()); }

// ---------------------------------------------------------------------------
// Tool panels

CColorToolPanel* CProjectWindow::GetColorPanel() const { return CColorToolDialog::Existing(); }

void CProjectWindow::ShowColorPanel() { ShowToolPanel(CColorToolDialog::Existing()); }
void CProjectWindow::ShowHistogramPanel() { ShowToolPanel(CHistogramDialog::Existing()); }

void CProjectWindow::ShowToolPanel(CToolPanel* pPanel) {
    if (!pPanel) return;
    // Shown before binding: BindActiveView asks whether a tool panel is visible to decide on the
    // preview rectangle.
    pPanel->ShowInactive();
    BindActiveView();
}

bool CProjectWindow::IsHistogramPanelVisible() const {
    const CHistogramDialog* pPanel = CHistogramDialog::Existing();
    return pPanel && pPanel->isVisible();
}

// Run again whenever the active pane or the visible panels change. The image pane's preview is
// settled before the panels are bound to it.
void CProjectWindow::BindActiveView() {
    CPanelView view;
    if (m_pPane && m_pActive == m_pPane) {
        view = CPanelView::Pane(m_pPane);
        const CFilterControlDlg* pFilter = CFilterControlDlg::Existing();
        m_pPane->ShowPreview(CToolPanel::AnyVisible() || (pFilter && pFilter->isVisible()));
        m_pPane->InvalidateAll();
    } else if (CStripWidget* pStrip = GetActiveStripWidget()) {
        view = CPanelView::Strip(pStrip);
    } else {
        // No pane has been active yet, or the active one is neither strip nor image pane: the
        // panels keep their present binding.
        return;
    }
    CToolPanel::BindAll(m_pDoc.get(), view);
}

void CProjectWindow::OnColorsChanged() {
    const CColorToolPanel* pPanel = GetColorPanel();
    if (!pPanel) return;
    const CPanelView& view = pPanel->GetView();
    // The null test matters: a panel on a strip may have no pane in its view, which would
    // otherwise equal a missing m_pPane. A panel bound to another window's view matches nothing
    // here, so this window repaints nothing.
    if (m_pPane && view.pPane == m_pPane && m_pPane->IsPreviewShown()) {
        // The computed pixels are dropped before the repaint is asked for, and only the preview's
        // rectangle is repainted, not the whole pane.
        if (CImage* p = m_pPane->m_previewRect.GetImage()) p->InvalidateComputed();
        m_pPane->InvalidateImageRect(m_pPane->m_previewRect.GetBounds());
    }
    for (CStripWidget* p : {m_pStrip, m_pLowerStrip})
        if (p && view.pStrip == p) p->InvalidateAll();
}

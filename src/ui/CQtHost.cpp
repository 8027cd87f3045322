/*
 * Serves the engine's requests to the user through Qt: message boxes, file dialogs, the progress
 * window, the clock and notices passed on to panels. The engine's enums and answers are translated
 * at the border by ToQt and FromQt. One progress window is kept in m_pProgress, and the setters
 * and getters do nothing or return an empty value while there is none. Calls that change its
 * visibility or position, and the Escape poll, pump the busy gate so that events are handled in
 * the middle of a long operation.
 */
#include "ui/CQtHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QStringList>

#include "ui/CAutoSave.h"
#include "ui/CBusyGate.h"
#include "ui/CFileFilter.h"
#include "ui/CHistogramDialog.h"
#include "ui/CTimingPanel.h"
#include "ui/CProgressWindow.h"

namespace {

QMessageBox::Icon ToQt(EMessageIcon icon) {
    switch (icon) {
        case EMessageIcon::Error: return QMessageBox::Critical;
        case EMessageIcon::Warning: return QMessageBox::Warning;
        case EMessageIcon::Information: return QMessageBox::Information;
        case EMessageIcon::Question: return QMessageBox::Question;
        default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ToQt(EMessageButtons buttons) {
    switch (buttons) {
        case EMessageButtons::OKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case EMessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case EMessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case EMessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
        default: return QMessageBox::Ok;
    }
}

// Ok has no case of its own and comes back as IDOK through the default, as would a button not
// listed.
int FromQt(int button) {
    switch (button) {
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Retry: return IDRETRY;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        default: return IDOK;
    }
}

}  // namespace

CQtHost::CQtHost(QWidget* pMainWindow) : m_pMainWindow(pMainWindow) {}

// m_pProgress is a QPointer, so it is already null if the parent widget destroyed the window
// first, and nothing is deleted twice.
CQtHost::~CQtHost() { delete m_pProgress; }

int CQtHost::MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                        EMessageButtons buttons) {
    // An open modal dialog becomes the parent, so that the box stands in front of it and not
    // behind; otherwise the main window is used.
    QWidget* pParent = QApplication::activeModalWidget();
    if (!pParent) pParent = m_pMainWindow;
    QMessageBox box(ToQt(icon), QString::fromStdString(title), QString::fromStdString(text), ToQt(buttons), pParent);
    return FromQt(box.exec());
}

bool CQtHost::FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) {
    QFileDialog dialog(m_pMainWindow, QString::fromStdString(request.m_strTitle),
                       QString::fromStdString(request.m_strInitialDir), CFileFilter::ToQt(request.m_strFilter));
    dialog.setAcceptMode(request.m_bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user save under a name that does not exist yet; when opening, only existing
    // files can be chosen.
    dialog.setFileMode(request.m_bSave ? QFileDialog::AnyFile
                       : request.m_bMultiSelect ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
    // The bool is used as the number of characters to remove: ".tif" loses one and becomes "tif",
    // while "tif" loses none. The check for empty text protects the [0].
    if (!request.m_strDefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.m_strDefaultExt).remove(0, request.m_strDefaultExt[0] == '.'));
    if (!request.m_strInitialName.empty()) dialog.selectFile(QString::fromStdString(request.m_strInitialName));
    if (!request.m_bOverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // On Cancel the caller's list is left untouched; it is cleared only once there is a choice to
    // put in it.
    if (dialog.exec() != QDialog::Accepted) return false;
    paths.clear();
    for (const QString& f : dialog.selectedFiles()) paths.push_back(f.toStdString());
    return !paths.empty();
}

void CQtHost::ProgressCreate() {
    // Repeated calls keep the existing window. If its parent has destroyed it, the QPointer reads
    // null and a new one is made.
    if (!m_pProgress) m_pProgress = new CProgressWindow(m_pMainWindow);
}

bool CQtHost::ProgressIsVisible() const { return m_pProgress && m_pProgress->isVisible(); }

void CQtHost::ProgressShow(bool bVisible) {
    if (!m_pProgress) return;
    if (bVisible && !m_pProgress->isVisible()) {
        m_pProgress->show();
    } else if (!bVisible) {
        m_pProgress->Dismiss();
    }
    // Pumped after the change so that it reaches the screen although the caller is still busy.
    // Event handlers can therefore run inside this call.
    CBusyGate::Get().Pump();
}

void CQtHost::ProgressSetTitle(const std::string& title) {
    if (m_pProgress) m_pProgress->setWindowTitle(QString::fromStdString(title));
}

std::string CQtHost::ProgressGetTitle() const {
    return m_pProgress ? m_pProgress->windowTitle().toStdString() : std::string();
}

void CQtHost::ProgressSetText(const std::string& text) {
    if (m_pProgress) m_pProgress->SetText(QString::fromStdString(text));
}

void CQtHost::ProgressSetPos(int pos) {
    if (!m_pProgress) return;
    m_pProgress->SetPos(pos);
    CBusyGate::Get().Pump();
}

int CQtHost::ProgressGetPos() const { return m_pProgress ? m_pProgress->GetPos() : 0; }

void CQtHost::ProgressPlace(bool bShowEscapeLine) {
    // Every outermost operation places the window: it is made again here
    // when it is missing (a host made where an earlier one lay is taken
    // for that one, which had made it).
    ProgressCreate();
    m_pProgress->Place(bShowEscapeLine);
}

bool CQtHost::PeekEscapeDiscardingOthers() {
    CBusyGate& gate = CBusyGate::Get();
    // Pending events are handled first, so an Escape press still waiting in the queue is counted
    // by TakeEscape.
    gate.Pump();
    return gate.TakeEscape();
}

double CQtHost::Now() const {
    // The clock starts at the first call and is shared by all hosts, so only differences between
    // two results mean anything. They are in seconds, with millisecond steps: 1500 ms gives 1.5.
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed() * 0.001;
}

void CQtHost::OnDocumentModified(CDocument* pDoc) { CHistogramDialog::OnDocumentModified(pDoc); }

void CQtHost::PostAutoSave(CDocument* pDoc) { CAutoSave::Post(pDoc); }

void CQtHost::OnTimingChanged() {
    // Existing() may return null; a timing change then has nothing to refresh.
    if (CTimingPanel* p = CTimingPanel::Existing()) p->Refresh();
}

void CQtHost::ShowInformation(const std::string& text) {
    // The cast gives null when the main window is unset, destroyed or not a QMainWindow, and the
    // text is then dropped.
    if (auto* pMain = qobject_cast<QMainWindow*>(m_pMainWindow.data()))
        pMain->statusBar()->showMessage(QString::fromStdString(text));
}

/*
 * Creates the file, notes and print commands and carries them out on the active project window.
 * Register makes the actions and returns a function that refreshes their enabled states, while
 * ConnectContextMenu ties the image commands to a popup menu. The editing commands share one
 * pattern: return false without a target, hold a busy guard while a modal dialog runs, and write
 * to the document or image only after the dialog was accepted.
 */
#include "ui/CFileCommands.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "app/CWorkflow.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "ui/CAutoSave.h"
#include "ui/CBusyGate.h"
#include "ui/CImagePane.h"
#include "ui/CImagePropertiesDialog.h"
#include "ui/CMainFrame.h"
#include "ui/CNotesDialog.h"
#include "ui/CPrinting.h"
#include "ui/CProjectWindow.h"
#include "ui/CSaveViewDialog.h"
#include "ui/CStripWidget.h"
#include "ui/CTimingPanel.h"
#include "ui/CWaitCursor.h"

namespace {

CImage* ShownImage(CProjectWindow* p) { return p ? p->GetShownImage() : nullptr; }

}  // namespace

std::function<void()> CFileCommands::Register(CMainFrame* pFrame) {
    // Asked anew at each trigger, so a command acts on the project window active at that moment
    // and may receive null when there is none.
    auto active = [pFrame] { return pFrame->ActiveProject(); };
    auto add = [&](const char* text, const char* prompt, unsigned topic, auto fn) {
        auto* pAction = new QAction(QString::fromLatin1(text), pFrame);
        pAction->setStatusTip(QString::fromLatin1(prompt));
        // With the frame as context object the connection ends when the frame is destroyed, so the
        // captured pFrame is not used after that.
        QObject::connect(pAction, &QAction::triggered, pFrame, fn);
        pFrame->RegisterCommand(pAction, topic);
        return pAction;
    };
    QAction* pArchive = add("Save Archive...", "Save the project with copies of its images", CHelpSystem::kSettings,
                            [active] { SaveArchive(active()); });
    QAction* pView = add("Save &View As", "Save the image shown as an image file", CHelpSystem::kDefaultTopic,
                         [active] { SaveViewAs(active()); });
    QAction* pNotes = add("Project notes", "Edit the notes of the project", CHelpSystem::kDefaultTopic,
                          [active] { EditProjectNotes(active()); });
    QAction* pPrint = add("&Print...", "Print the active document", CHelpSystem::kPrint,
                          [pFrame, active] { CPrinting::Print(active(), pFrame); });
    pPrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    QAction* pPreview = add("Print Preview", "Display full pages", CHelpSystem::kPrint,
                            [pFrame, active] { CPrinting::Preview(active(), pFrame); });
    add("P&rint Setup...", "Change the printer and printing options", CHelpSystem::kPrint,
        [pFrame] { CPrinting::Setup(pFrame); });
    CTimingPanel::Get(pFrame);   // made hidden with the frame, shown by "Timers"
    add("Timers", "Show the timing panel", CHelpSystem::kSettings, [pFrame] { ShowTimers(pFrame); });

    // States follow the active window and its shown image. Printing stays
    // enabled with a project, so that Ctrl+P never meets a stale state: it
    // prints the strip when that has the focus, else a shown image.
    auto update = [=] {
        CProjectWindow* p = active();
        pArchive->setEnabled(p);
        pNotes->setEnabled(p);
        pView->setEnabled(ShownImage(p) != nullptr);
        pPrint->setEnabled(p);
        pPreview->setEnabled(p);
    };
    // The captures are copies because the function outlives Register, both in this connection and
    // with the caller. Activation alone does not cover a change of the shown image within a
    // window; for that the caller has the returned function.
    QObject::connect(pFrame->GetWorkArea(), &QMdiArea::subWindowActivated, pFrame, update);
    // Sets the states once now, since no window activation may have happened yet.
    update();
    return update;
}

void CFileCommands::Attach(CProjectWindow* pWindow) {
    auto* pAutoSave = new CAutoSave(pWindow->GetProject(), pWindow);
    // An automatic save happens without a command, so the title is refreshed from this callback.
    pAutoSave->m_onSaved = [pWindow] { pWindow->UpdateTitle(); };
}

void CFileCommands::ConnectContextMenu(CProjectWindow* pWindow, int menu, QMenu* pMenu) {
    // Menu 185 has neither "&Properties" nor "&Notes", so there is nothing to connect.
    if (menu != 184 && menu != 186 && menu != 187) return;
    CImage* pImage = nullptr;
    if (menu == 186) {
        // The strip that opened the menu.
        CThumbView* pStrip = pWindow->GetActiveStrip();
        CImageList* pSelection = (pStrip ? pStrip : pWindow->GetStrip())->GetSelection();
        // Exactly one image must be selected. With none or several pImage stays null and both
        // items remain disabled.
        if (pSelection->size() == 1) pImage = pSelection->front();
    } else {
        pImage = ShownImage(pWindow);
    }
    for (QAction* pAction : pMenu->actions()) {
        const bool bProperties = pAction->text() == QStringLiteral("&Properties");
        // Other items keep the state they came with; their commands are connected elsewhere by
        // text.
        if (!bProperties && pAction->text() != QStringLiteral("&Notes")) continue;
        pAction->setEnabled(pImage != nullptr);
        QObject::connect(pAction, &QAction::triggered, pWindow, [pWindow, pImage, bProperties] {
            // The image may have left the project while the menu was open.
            const CImageList& all = pWindow->GetProject()->m_allImages;
            // Only the pointer's value is compared, so an image deleted in the meantime is never
            // dereferenced.
            if (std::find(all.begin(), all.end(), pImage) == all.end()) return;
            if (bProperties)
                EditImageProperties(pWindow, pImage);
            else
                EditImageNotes(pWindow, pImage);
        });
    }
}

bool CFileCommands::SaveViewAs(CProjectWindow* pWindow) {
    CImage* pImage = ShownImage(pWindow);
    if (!pImage) return false;
    // The guard lives to the end of the function and so spans both the dialog's nested event loop
    // and the writing of the file.
    CBusyGate::CGuard busy;
    CSaveViewDialog dialog(pWindow->GetProject(), pImage, pWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Created after the dialog has closed, so that the wait cursor covers the saving and not the
    // user's choice of a path.
    CWaitCursor wait;
    // An unknown extension writes nothing, without a message.
    return CWorkflow(pWindow->GetProject()).SaveView(pImage, dialog.Path().toStdString());
}

bool CFileCommands::SaveArchive(CProjectWindow* pWindow) {
    if (!pWindow) return false;
    CBusyGate::CGuard busy;
    const bool ok = pWindow->GetProject()->SaveArchive();
    // Refreshed whether or not the save succeeded; the result only goes to the caller.
    pWindow->UpdateTitle();
    return ok;
}

bool CFileCommands::EditProjectNotes(CProjectWindow* pWindow) {
    if (!pWindow) return false;
    CBusyGate::CGuard busy;
    CPanoramaDoc* pDoc = pWindow->GetProject();
    CNotesDialog dialog(QStringLiteral("Project notes"), QString::fromStdString(pDoc->m_strNotes), pDoc->m_nNotesWidth,
                        pDoc->m_nNotesHeight, pWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The size of the dialog's window is stored along with the text and is passed back in when the
    // notes are next opened. After a cancel neither is kept.
    pDoc->SetProjectNotes(dialog.Text().toStdString(), dialog.m_nWindowWidth, dialog.m_nWindowHeight);
    pWindow->UpdateTitle();
    return true;
}

QString CFileCommands::NotesCaption(const CImage* pImage) {
    return QStringLiteral("Notes for ") + QString::fromStdString(pImage->GetName()) + QStringLiteral(" image");
}

bool CFileCommands::EditImageNotes(CProjectWindow* pWindow, CImage* pImage) {
    if (!pWindow || !pImage) return false;
    CBusyGate::CGuard busy;
    CNotesDialog dialog(NotesCaption(pImage), QString::fromStdString(pImage->GetNotes()), pImage->m_nNotesWidth,
                        pImage->m_nNotesHeight, pWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Unlike the project's notes, which go through one call on the document, the image's text and
    // window size are set separately and the document is marked as modified by hand.
    pImage->SetNotes(dialog.Text().toStdString());
    pImage->m_nNotesWidth = dialog.m_nWindowWidth;
    pImage->m_nNotesHeight = dialog.m_nWindowHeight;
    // The notes travel in the project file: closing must not lose them unasked.
    pWindow->GetProject()->SetModifiedFlag(true);
    // The strip's caption shows the notes.
    pWindow->GetStrip()->InvalidateAll();
    return true;
}

bool CFileCommands::EditImageProperties(CProjectWindow* pWindow, CImage* pImage) {
    if (!pWindow || !pImage) return false;
    CBusyGate::CGuard busy;
    CImagePropertiesDialog dialog(pImage, pWindow);
    if (dialog.exec() != QDialog::Accepted) return false;
    // An accepted dialog marks the project as modified even if the user changed no value. The flag
    // is set before the title is refreshed.
    pWindow->GetProject()->SetModifiedFlag(true);
    pWindow->UpdateTitle();
    return true;
}

void CFileCommands::ShowTimers(QWidget* pParent) { CTimingPanel::Get(pParent)->ShowInactive(); }

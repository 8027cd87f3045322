/*
 * Adds the project settings command to a project window and builds its dialog. The check boxes
 * edit a shared copy of the document's flags, so the document stays untouched until the dialog
 * runs its store callback. That callback writes the flags back, then tells the document, then lets
 * the window refresh its commands.
 */
#include "ui/CProjectProperties.h"

#include <QAction>
#include <QCheckBox>
#include <algorithm>
#include <memory>

#include "project/CPanoramaDoc.h"
#include "ui/CBusyGate.h"
#include "ui/CProjectWindow.h"
#include "ui/CSettingsDialog.h"

namespace {

// The dialog's copy of the settings, stored back only on OK.
struct CCopy {
    // bKeepImages and bColorTool are the negation of the document's m_bDiscardImages and
    // m_bColorToolDisabled, so that a tick means "on".
    bool bAutoSave, bCopyImported, bKeepImages, b45Bit, bColorTool;
    bool bProject[7], bArchive[7];
};

// The index ties a label to its flags: "&Stitched" at 2 belongs to bProject[2] and bArchive[2].
const char* const kKinds[7] = {"&Trimmed", "&Warped", "&Stitched", "&Cropped", "&Enhanced", "&Resized", "T&humbnail"};

}  // namespace

void CProjectProperties::Attach(CProjectWindow* pWindow) {
    auto* pAction = new QAction(QStringLiteral("Project properties"), pWindow);
    pAction->setObjectName(QStringLiteral("Project properties"));
    pAction->setStatusTip(QStringLiteral("Changes the settings of the project"));
    QObject::connect(pAction, &QAction::triggered, pWindow, [pWindow] {
        // Held across exec(), which runs its own event loop while the dialog is open.
        CBusyGate::CGuard busy;
        std::unique_ptr<CSettingsDialog> pDialog(CreateDialog(pWindow));
        pDialog->exec();
    });
}

CSettingsDialog* CProjectProperties::CreateDialog(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    auto* pDialog = new CSettingsDialog(QStringLiteral("Project properties"), pWindow);
    // The check boxes get raw pointers into this copy; the store callback's share keeps it alive
    // after this function returns. The initializers follow CCopy's field order.
    auto copy = std::make_shared<CCopy>(CCopy{pDoc->m_bAutoSave, pDoc->m_bCopyImported, !pDoc->m_bDiscardImages,
                                              pDoc->m_bUse45BitPixels, !pDoc->m_bColorToolDisabled, {}, {}});
    std::copy(pDoc->m_bProjectSave, pDoc->m_bProjectSave + 7, copy->bProject);
    std::copy(pDoc->m_bArchiveSave, pDoc->m_bArchiveSave + 7, copy->bArchive);

    pDialog->AddGroup(QStringLiteral("Options"));
    pDialog->AddCheck(QStringLiteral("&Auto save"), &copy->bAutoSave);
    pDialog->AddCheck(QStringLiteral("Copy &imported images"), &copy->bCopyImported);
    pDialog->AddGroup(QStringLiteral("Saved with the project"));
    for (int i = 0; i < 7; i++) pDialog->AddCheck(QString::fromLatin1(kKinds[i]), &copy->bProject[i]);
    pDialog->AddGroup(QStringLiteral("Saved with an archive"));
    for (int i = 0; i < 7; i++) pDialog->AddCheck(QString::fromLatin1(kKinds[i]), &copy->bArchive[i]);
    pDialog->AddGroup(QStringLiteral("Images"));
    pDialog->AddCheck(QStringLiteral("Keep all images in memory"), &copy->bKeepImages);
    QCheckBox* p45 = pDialog->AddCheck(QStringLiteral("Use 45-bit pixels"), &copy->b45Bit);
    QCheckBox* pColor = pDialog->AddCheck(QStringLiteral("Enable color tool"), &copy->bColorTool);
    // 16-bit images always carry the colour correction's tables: the tool stays on.
    pColor->setEnabled(!p45->isChecked());
    // clicked() comes from the user, not from setChecked(). Unticking also switches the colour
    // tool off, but leaves it free to be ticked again.
    QObject::connect(p45, &QCheckBox::clicked, pDialog, [pColor](bool bChecked) {
        pColor->setChecked(bChecked);
        pColor->setEnabled(!bChecked);
    });
    pDialog->SetStore([pWindow, pDoc, copy] {
        pDoc->m_bAutoSave = copy->bAutoSave;
        pDoc->m_bCopyImported = copy->bCopyImported;
        pDoc->m_bDiscardImages = !copy->bKeepImages;
        std::copy(copy->bProject, copy->bProject + 7, pDoc->m_bProjectSave);
        std::copy(copy->bArchive, copy->bArchive + 7, pDoc->m_bArchiveSave);
        // These two go to separate "new" fields, so the values in use are still there to compare
        // when OnProjectPropertiesConfirmed() runs.
        pDoc->m_bNew45BitPixels = copy->b45Bit;
        pDoc->m_bNewColorToolDisabled = !copy->bColorTool;
        pDoc->OnProjectPropertiesConfirmed();
        pWindow->OnStateChanged();
    });
    return pDialog;
}

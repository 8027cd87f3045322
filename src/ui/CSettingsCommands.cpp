/*
 * Builds the settings commands of a project window and the dialogs behind them. The table
 * s_commands drives it: Attach makes one action for each entry, and triggering it sends the
 * entry's factory to Run, which shows the dialog and updates the window after OK. Refresh and
 * Action find the actions again by the name ActionName derives from the menu text. Most dialogs
 * tie their fields directly to members of the document; trimming goes through a model of its own
 * because its fields depend on each other.
 */
#include "ui/CSettingsCommands.h"

#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <iterator>
#include <memory>

#include "imageops/CTrimmingProperties.h"
#include "project/CPanoramaDoc.h"
#include "ui/CFocalLengthDialog.h"
#include "ui/CProjectWindow.h"
#include "ui/CSettingsDialog.h"

namespace {

using CFactory = CSettingsDialog* (*)(CProjectWindow*);

struct CCommand {
    const char* text;
    const char* prompt;
    CFactory create;
    // Only commands with a condition of their own have a function here; Refresh leaves the others
    // alone.
    bool (CChildFrame::*enabled)() const;   // null: whenever the window is
};

// The entries must stand in the order of ESetting, because Action and Refresh use the setting as
// an index into this table.
const CCommand s_commands[] = {
    {"Trimming properties", "Changes the size, edges and tool of trimming",
     &CSettingsCommands::CreateTrimmingDialog, nullptr},
    {"&Film size", "Changes the film size", &CSettingsCommands::CreateFilmDialog, nullptr},
    {"Focal &length", "Changes the focal length, the film plane and the estimate's steps",
     &CSettingsCommands::CreateFocalLengthDialog, &CChildFrame::IsFocalLengthEnabled},
    {"&Alignment properties", "Changes the settings of alignment", &CSettingsCommands::CreateAlignmentDialog,
     nullptr},
    {"&Blending properties", "Changes the settings of blending", &CSettingsCommands::CreateBlendingDialog,
     nullptr},
    {"Fine &tuning properties", "Changes the settings of fine tuning",
     &CSettingsCommands::CreateFineTuningDialog, nullptr},
};
// Catches a missing or surplus entry at compile time, but not two entries that changed places.
static_assert(std::size(s_commands) == CSettingsCommands::kSettingCount);

// Removes the mnemonic mark, so "Focal &length" gives "Focal length". The result is both the tool
// tip and the object name Action searches for, so both sides must go through this function.
QString ActionName(const CCommand& command) { return QString::fromLatin1(command.text).remove('&'); }

// Runs a dialog; after OK the project is modified (the store hooks of the
// dialogs that do more mark it themselves) and the commands' states follow
// the settings (the trimming tool's mark, the mode it chose).
void Run(CProjectWindow* pWindow, CFactory create) {
    // The dialog is modal and owned here; deleting it also takes it off its parent window, so
    // dialogs do not pile up there until the window closes.
    std::unique_ptr<CSettingsDialog> pDialog(create(pWindow));
    // On Cancel neither the modified flag nor the command states are touched.
    if (pDialog->exec() != QDialog::Accepted) return;
    pWindow->GetProject()->SetModifiedFlag(true);
    pWindow->OnStateChanged();
}

}  // namespace

void CSettingsCommands::Attach(CProjectWindow* pWindow) {
    for (const CCommand& command : s_commands) {
        auto* pAction = new QAction(QString::fromLatin1(command.text), pWindow);
        pAction->setObjectName(ActionName(command));
        pAction->setStatusTip(QString::fromLatin1(command.prompt));
        pAction->setToolTip(ActionName(command));
        const CFactory create = command.create;
        // The window is the connection's context object, so the connection ends with it and the
        // captured pointer is not used afterwards. The factory is copied, since command is only
        // the loop's reference.
        QObject::connect(pAction, &QAction::triggered, pWindow, [pWindow, create] { Run(pWindow, create); });
    }
}

void CSettingsCommands::Refresh(CProjectWindow* pWindow) {
    for (int i = 0; i < kSettingCount; i++)
        if (s_commands[i].enabled)
            if (QAction* pAction = Action(pWindow, ESetting(i)))
                pAction->setEnabled((pWindow->*s_commands[i].enabled)());
}

QAction* CSettingsCommands::Action(CProjectWindow* pWindow, ESetting setting) {
    // Looks only at the window's direct children, where Attach puts the actions, so an object of
    // the same name deeper down is not picked up.
    return pWindow->findChild<QAction*>(ActionName(s_commands[setting]), Qt::FindDirectChildrenOnly);
}

CSettingsDialog* CSettingsCommands::CreateTrimmingDialog(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    auto* pDialog = new CSettingsDialog(QStringLiteral("Trimming properties"), pWindow);
    // The model keeps the untrimmed size while the edges change; the
    // dialog's fields show its texts.
    auto pModel = std::make_shared<CTrimmingProperties>();
    // Opened before the fields are made, since the radio choice and the edge fields take their
    // first values from it. The lambdas below hold the shared pointer, which keeps the model alive
    // after this function returns.
    pModel->Open(*pDoc);
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    pDialog->AddGroup(QStringLiteral("Trimmed image size (pixels)"));
    const int size = CTrimmingProperties::s_nMaxSize, edge = CTrimmingProperties::s_nMaxEdge;
    // No target pointer is given for this field, the height, the tool or the edges: their values
    // reach the project through the model in the store hook.
    QLineEdit* pW = pDialog->AddNumber(QStringLiteral("&W"), 0, size, nullptr, pDoc->m_nTrimWidth);
    QLineEdit* pH = pDialog->AddNumber(QStringLiteral("&H"), 0, size, nullptr, pDoc->m_nTrimHeight);
    pDialog->AddGroup(QStringLiteral("Trimming tool"));
    QButtonGroup* pTool = pDialog->AddRadios(
        {QStringLiteral("Corners"), QStringLiteral("&Fixed size rectangle"), QStringLiteral("Cro&pping-style rectangle")},
        nullptr, pModel->m_nButton);
    pDialog->AddGroup(QStringLiteral("Trim edges (pixels)"));
    using E = CTrimmingProperties::EEdge;
    const struct {
        const char* label;
        E edge;
    } edges[] = {{"T", E::kTop}, {"L", E::kLeft}, {"R", E::kRight}, {"B", E::kBottom}};
    for (const auto& e : edges) {
        // An edge may be negative as well as positive, within the same limit. std::stoi throws on
        // text that is no number, so the model must hold a number for every edge once it is
        // opened.
        QLineEdit* pEdit = pDialog->AddNumber(QString::fromLatin1(e.label), -edge, edge, nullptr,
                                              std::stoi(pModel->m_strEdge[e.edge]));
        const E edge = e.edge;
        QObject::connect(pEdit, &QLineEdit::textEdited, pDialog, [=](const QString& s) {
            // While a field is half typed ("-", "10" on the way to "101") the
            // size waits quietly; OK tells what is wrong.
            if (!pDialog->AllValid()) {
                // The half-typed text is still recorded, so the model does not hold on to an older
                // edge than the field shows.
                pModel->m_strEdge[edge] = s.toStdString();
                return;
            }
            // The model works out the new size from the edge, and both size fields are then
            // rewritten. setText emits no textEdited, so this does not return through the
            // EditWidth and EditHeight connections below.
            pModel->EditEdge(edge, s.toStdString());
            pW->setText(text(pModel->m_strWidth));
            pH->setText(text(pModel->m_strHeight));
        });
    }
    QObject::connect(pW, &QLineEdit::textEdited, pDialog, [=](const QString& s) { pModel->EditWidth(s.toStdString()); });
    QObject::connect(pH, &QLineEdit::textEdited, pDialog, [=](const QString& s) { pModel->EditHeight(s.toStdString()); });
    // The tool is read from the radio buttons only now, and before OK, so that the model has it
    // when it is applied. The window is told only if the model accepted the values.
    pDialog->SetStore([=] {
        pModel->ChooseButton(pTool->checkedId());
        if (pModel->OK(pDoc)) pWindow->OnTrimmingPropertiesApplied();
    });
    return pDialog;
}

CSettingsDialog* CSettingsCommands::CreateFilmDialog(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    auto* pDialog = new CSettingsDialog(QStringLiteral("Film dimensions"), pWindow);
    pDialog->AddGroup(QStringLiteral("Film size (mm)"));
    // Passing the member's address ties the field to the project, so the document has to outlive
    // the dialog. The limits are 1 to 1000 mm for both sides.
    pDialog->AddNumber(QStringLiteral("&W"), 1, 1000, &pDoc->m_nFilmWidth);
    pDialog->AddNumber(QStringLiteral("&H"), 1, 1000, &pDoc->m_nFilmHeight);
    // A film the user confirmed is theirs: the photographs' EXIF no longer sets it.
    pDialog->SetStore([pDoc] { pDoc->m_bLensSetByUser = true; });
    return pDialog;
}

CSettingsDialog* CSettingsCommands::CreateFocalLengthDialog(CProjectWindow* pWindow) {
    // This dialog is a class of its own derived from CSettingsDialog, so Run can handle it like
    // the ones assembled here.
    return new CFocalLengthDialog(pWindow->GetProject(), pWindow->GetShownImage(), pWindow);
}

CSettingsDialog* CSettingsCommands::CreateAlignmentDialog(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    auto* pDialog = new CSettingsDialog(QStringLiteral("Alignment properties"), pWindow);
    pDialog->AddGroup(QStringLiteral("Constraints"));
    pDialog->AddNumber(QStringLiteral("&Low res size"), 2, 128, &pDoc->m_nLowResSize);
    pDialog->AddNumber(QStringLiteral("&Search range"), 1, 100, &pDoc->m_nSearchRange);
    pDialog->AddGroup(QStringLiteral("Overlap limits (percent)"));
    // The minimum may exceed the maximum: no overlap is then accepted.
    pDialog->AddNumber(QStringLiteral("Mi&n overlap"), 1, 100, &pDoc->m_nMinOverlap);
    pDialog->AddNumber(QStringLiteral("Ma&x overlap"), 1, 100, &pDoc->m_nMaxOverlap);
    pDialog->AddGroup(QStringLiteral("Options"));
    pDialog->AddCheck(QStringLiteral("&Center weighted alignment"), &pDoc->m_bCenterWeighted);
    return pDialog;
}

CSettingsDialog* CSettingsCommands::CreateBlendingDialog(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    auto* pDialog = new CSettingsDialog(QStringLiteral("Blending properties"), pWindow);
    pDialog->AddGroup(QStringLiteral("Options"));
    pDialog->AddCheck(QStringLiteral("&Auto exposure"), &pDoc->m_bAutoExposure);
    return pDialog;
}

CSettingsDialog* CSettingsCommands::CreateFineTuningDialog(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    auto* pDialog = new CSettingsDialog(QStringLiteral("Fine tuning properties"), pWindow);
    pDialog->AddGroup(QStringLiteral("Tiles"));
    pDialog->AddRadios({QStringLiteral("Tile count"), QStringLiteral("Tile size")}, &pDoc->m_nTileMode,
                       pDoc->m_nTileMode);
    // One number, from 4 to 200, serves both radio choices; m_nTileMode decides whether it is read
    // as a count or a size.
    pDialog->AddNumber(QString(), 4, 200, &pDoc->m_nTiles);
    pDialog->AddGroup(QStringLiteral("Options"));
    pDialog->AddCheck(QStringLiteral("&Automatically fine tune"), &pDoc->m_bAutoFineTune);
    return pDialog;
}

/*
 * Turns a static table of commands into one QAction each for a project window and keeps their
 * states current. A triggered action calls the window's RunCommand with its command, and Refresh
 * asks the window which commands are enabled and checked. CreateToolBar arranges these same
 * actions, together with those of CSettingsCommands, so a state set once shows in the toolbar and
 * in the menus that hold them.
 */
#include "ui/CProjectCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QToolBar>

#include "ui/CProjectWindow.h"
#include "ui/CProjectToolIcons.h"
#include "ui/CSettingsCommands.h"

namespace {
using F = CChildFrame;

// Info uses the command's value as an index into this table, so the rows must stand in the order
// of the ECommand values; the constructor and Refresh go by each row's command field instead. The
// text also yields the action's object name, so changing a text changes the name under which the
// main window looks the command up.
const CProjectCommands::CInfo s_commands[] = {
    {F::cmdImport, "&Import", "", "Imports new images", "Import images"},
    {F::cmdShowImported, "Show &imported images", "", "Shows the imported images below the working images",
     "Show imported images"},
    {F::cmdTrimCorners, "Trim marking &corners", "", "Trims each image to the corners marked on it",
     "Trim marking corners"},
    {F::cmdTrimRectangle, "Trim &rectangle", "", "Trims each image to a rectangle of fixed size", "Trim rectangle"},
    {F::cmdTrimAsIs, "Trim &as-is", "", "Uses imported images as-is without trimming", "Trim as-is"},
    {F::cmdStitch, "&Stitch", "", "Stitches the selected images into a panorama", "Stitch"},
    {F::cmdCrop, "&Crop", "", "Crops the shown image", "Crop"},
    {F::cmdEnhance, "&Enhance", "", "Sharpens the shown image", "Enhance"},
    {F::cmdImproveQuality, "Improve &quality", "", "Computes the shown image at the higher quality",
     "Improve quality"},
    {F::cmdApprove, "Approve", "", "Accepts the image being prepared", "Approve"},
    {F::cmdShowSource, "Show source", "", "Shows the image the shown image was made from", "Show source"},
    {F::cmdNext, "Next image/seam", "Alt+Right", "Shows the next image or seam", "Next image/seam"},
    {F::cmdPrevious, "Previous image/seam", "Alt+Left", "Shows the previous image or seam", "Previous image/seam"},
    {F::cmdDeleteSelected, "&Delete selected", "", "Removes the selected images from the project",
     "Delete selected"},
    {F::cmdDuplicateSelected, "D&uplicate selected", "", "Adds a copy of each selected image",
     "Duplicate selected"},
    {F::cmdRotateRight, "Rotate &right 90", "", "Turns the images 90 degrees clockwise", "Rotate right 90"},
    {F::cmdRotateLeft, "Rotate &left 90", "", "Turns the images 90 degrees counter-clockwise", "Rotate left 90"},
    {F::cmdRotate180, "Rotate &180", "", "Turns the images upside down", "Rotate 180"},
    {F::cmdHistogram, "&Histogram", "", "Shows the histograms of the preview rectangle or the selected images",
     "Histogram"},
    {F::cmdStripShowImage, "Show &image", "", "Shows the selected image", "Show image"},
    {F::cmdStripShowSource, "Show &source", "", "Shows the image the selected image was made from", "Show source"},
    {F::cmdResize, "Resi&ze", "", "Makes a copy of the shown image at another size", "Resize"},
    {F::cmdFineTune, "&Fine tune", "", "Fine-tunes the alignment of the panorama's pairs, or of the pair shown",
     "Fine tune"},
    {F::cmdClearFineTune, "&Clear fine tuning", "", "Removes the fine tuning of the panorama's pairs, or of the pair shown",
     "Clear fine tuning"},
    {F::cmdRestitch, "Res&titch", "", "Stitches the panorama again from its images, or aligns the pair shown again",
     "Restitch"},
    {F::cmdColorPanel, "&Color panel", "", "Shows the panel that corrects the colors", "Color panel"},
    {F::cmdPositiveNegative, "Positive/negative", "", "Toggle the Negative checkbox on the color panel",
     "Positive/negative"},
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(std::size(s_commands) == F::cmdCount);
}  // namespace

const CProjectCommands::CInfo& CProjectCommands::Info(CChildFrame::ECommand command) {
    // There is no range check: the command must be a real one, below cmdCount.
    return s_commands[command];
}

CProjectCommands::CProjectCommands(CProjectWindow* pWindow) : QObject(pWindow), m_pWindow(pWindow) {
    auto* pTrimGroup = new QActionGroup(this);
    for (const CInfo& info : s_commands) {
        // The window is the parent and deletes the actions; m_actions only points to them.
        auto* pAction = new QAction(QString::fromLatin1(info.text), pWindow);
        pAction->setStatusTip(QString::fromLatin1(info.prompt));
        pAction->setToolTip(QString::fromLatin1(info.tip));
        pAction->setIconText(QString::fromLatin1(info.tip));
        // The main window's menus find the command by its name (the text
        // without its mnemonic) and carry its shortcut.
        const CChildFrame::ECommand command = info.command;
        // Two rows come to "Show source" once the "&" is gone. The prefix makes the strip's one
        // "strip Show source", so a search by object name finds one action for each.
        const bool bStrip = command == F::cmdStripShowImage || command == F::cmdStripShowSource;
        pAction->setObjectName((bStrip ? QStringLiteral("strip ") : QString()) +
                               QString::fromLatin1(info.text).remove('&'));
        if (*info.shortcut) pAction->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
        pAction->setShortcutContext(Qt::WidgetShortcut);   // the menu's item is the one that acts
        // The command is captured by value, and the window as context ends the connection when it
        // is destroyed.
        connect(pAction, &QAction::triggered, pWindow, [pWindow, command] { pWindow->RunCommand(command); });
        m_actions[command] = pAction;
    }
    for (auto command : {F::cmdTrimCorners, F::cmdTrimRectangle, F::cmdTrimAsIs}) {
        // Refresh sets a mark only on checkable actions, so a command that needs one has to be
        // listed here or in the loop below.
        m_actions[command]->setCheckable(true);
        pTrimGroup->addAction(m_actions[command]);
    }
    for (auto command : {F::cmdColorPanel, F::cmdPositiveNegative, F::cmdHistogram})
        m_actions[command]->setCheckable(true);
    // The radio mark follows the project's tool, not the click.
    pTrimGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    // Comes before the first Refresh, which updates the settings' actions too.
    CSettingsCommands::Attach(pWindow);
    Refresh();
}

void CProjectCommands::Refresh() {
    m_pWindow->UpdateColorPanel();
    for (const CInfo& info : s_commands) {
        QAction* pAction = m_actions[info.command];
        pAction->setEnabled(m_pWindow->IsEnabled(info.command));
        // setChecked emits toggled but not triggered, so bringing the mark up to date does not run
        // the command.
        if (pAction->isCheckable()) pAction->setChecked(m_pWindow->IsChecked(info.command));
    }
    CSettingsCommands::Refresh(m_pWindow);
}

QToolBar* CProjectCommands::CreateToolBar(QWidget* pParent) {
    auto* pBar = new QToolBar(pParent);
    pBar->setObjectName(QStringLiteral("projectToolBar"));
    pBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pBar->setIconSize({16, 16});
    pBar->setWindowTitle(QString::fromStdString(m_pWindow->GetProject()->GetTitle()));
    // Command values serve as array indexes and are not negative, which leaves negative numbers
    // free as markers in the list below.
    const int separator = -1, settings = -2;
    // Commands left out here, such as cmdRestitch and cmdNext, get no button but still have their
    // actions.
    const int order[] = {F::cmdImport, F::cmdShowImported, separator, F::cmdRotateRight, F::cmdRotateLeft,
                         F::cmdRotate180, separator, F::cmdTrimCorners, F::cmdTrimRectangle, F::cmdTrimAsIs,
                         separator, F::cmdStitch, F::cmdCrop, F::cmdEnhance, F::cmdResize, F::cmdImproveQuality, separator,
                         F::cmdFineTune, F::cmdApprove, F::cmdDeleteSelected, separator, settings, separator,
                         F::cmdColorPanel, F::cmdPositiveNegative, F::cmdHistogram};
    for (int command : order) {
        if (command == separator) {
            pBar->addSeparator();
        } else if (command == settings) {
            // The single settings marker expands into one button per setting, in the order of the
            // ESetting values.
            for (int i = 0; i < CSettingsCommands::kSettingCount; i++) {
                const auto setting = CSettingsCommands::ESetting(i);
                QAction* pAction = CSettingsCommands::Action(m_pWindow, setting);
                pAction->setIcon(CProjectToolIcons::Icon(setting));
                pBar->addAction(pAction);
            }
        } else {
            // The icon is set on the shared action and not on a button, so other places showing
            // the action get it as well. The toolbar does not own the action, which outlives it.
            m_actions[command]->setIcon(CProjectToolIcons::Icon(F::ECommand(command)));
            pBar->addAction(m_actions[command]);
        }
    }
    return pBar;
}

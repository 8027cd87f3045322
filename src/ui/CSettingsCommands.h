#pragma once
#include <QString>

class CProjectWindow;
class QAction;
class CSettingsDialog;

// The project window's settings commands of the Tools menu: "Trimming
// properties", "&Film size", "Focal &length", "&Alignment properties",
// "&Blending properties" and "Fine &tuning properties". Each opens its
// dialog on the window's project; OK stores the settings and marks the
// project modified, Cancel leaves it as it was. "Focal &length" follows the
// window's rule for it; the others are enabled whenever the window is.
class CSettingsCommands {
public:
    // The commands in their menu and toolbar order.
    enum ESetting { kTrimming, kFilm, kFocalLength, kAlignment, kBlending, kFineTuning, kSettingCount };

    // Adds the commands' actions to the window, named for the main menu.
    static void Attach(CProjectWindow* pWindow);
    // The enabled states from the window's rules.
    static void Refresh(CProjectWindow* pWindow);
    // A command's action among the window's (after Attach).
    static QAction* Action(CProjectWindow* pWindow, ESetting setting);

    // The dialogs, made for the window's project and not yet shown.
    static CSettingsDialog* CreateTrimmingDialog(CProjectWindow* pWindow);
    static CSettingsDialog* CreateFilmDialog(CProjectWindow* pWindow);
    static CSettingsDialog* CreateFocalLengthDialog(CProjectWindow* pWindow);
    static CSettingsDialog* CreateAlignmentDialog(CProjectWindow* pWindow);
    static CSettingsDialog* CreateBlendingDialog(CProjectWindow* pWindow);
    static CSettingsDialog* CreateFineTuningDialog(CProjectWindow* pWindow);
};

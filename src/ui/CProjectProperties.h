#pragma once

class CProjectWindow;
class CSettingsDialog;

// "Project properties" (File menu): saving, memory and pixel settings of
// the window's project. While "Use 45-bit pixels" is checked the colour
// tool is on and cannot be switched off. OK stores the settings; a changed
// pixel mode or colour tool recomputes every image and measures the
// exposures afresh. Cancel leaves the project as it was.
class CProjectProperties {
public:
    // Adds the command's action to the window, named for the main menu.
    static void Attach(CProjectWindow* pWindow);
    // The dialog for the window's project, not yet shown.
    static CSettingsDialog* CreateDialog(CProjectWindow* pWindow);
};

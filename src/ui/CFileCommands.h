#pragma once
#include <QString>
#include <functional>

class CImage;
class CMainFrame;
class CProjectWindow;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The commands around files, notes and printing: "Save Archive...",
// "Save &View As", "Project notes", "&Print...", "Print Preview",
// "P&rint Setup...", "Timers", and the image's "&Properties" and "&Notes".
// The main frame registers them as its commands with one call; the project
// window connects its context menus' items with another.
class CFileCommands {
public:
    // Makes the commands and registers them with the frame, whose menu
    // tables place them; returns what brings their states up to date with
    // the active project window.
    static std::function<void()> Register(CMainFrame* pFrame);
    // A project window's own parts: its auto save.
    static void Attach(CProjectWindow* pWindow);
    // Enables and connects "&Properties" and "&Notes" of a context menu
    // (184, 186 or 187) for its image: the strip's single selection for
    // 186, the shown image otherwise.
    static void ConnectContextMenu(CProjectWindow* pWindow, int menu, QMenu* pMenu);

    // The commands; false when nothing was done.
    static bool SaveViewAs(CProjectWindow* pWindow);
    static bool SaveArchive(CProjectWindow* pWindow);
    static bool EditProjectNotes(CProjectWindow* pWindow);
    static bool EditImageNotes(CProjectWindow* pWindow, CImage* pImage);
    static bool EditImageProperties(CProjectWindow* pWindow, CImage* pImage);
    static void ShowTimers(QWidget* pParent);
    // The menu's caption of an image's notes dialog.
    static QString NotesCaption(const CImage* pImage);
};

#pragma once
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <string>

#include "app/CHelpSystem.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class CColorToolDialog;
class CHistogramDialog;
class CPanoramaDoc;
class CProjectWindow;

// The main window: project windows as children of one work area, the two
// menu sets (without a project: File, View, Help; with one: the project
// menus), the main toolbar, the status bar's prompt, the recent files,
// dropped project files and the help routine. New projects are named
// Panorama1, Panorama2, ...
//
// Commands of the project menus that the frame does not carry itself are
// the active project window's: the window's QAction whose object name is
// the command's name without "&" and "..." (e.g. "Import", "Trim marking
// corners") runs it and gives it its enabled and checked states; without
// one the command is disabled.
class CMainFrame : public QMainWindow {
public:
    CMainFrame();
    ~CMainFrame() override;

    // File commands; null or false when nothing was opened or saved.
    CProjectWindow* NewProject();
    // A project that is open already has its window activated.
    CProjectWindow* OpenProject(const QString& path);
    bool SaveProject(CProjectWindow* pWindow, bool bAskPath);
    void OpenWithDialog();
    // Another window on the active project.
    CProjectWindow* NewWindow();
    // Puts a project window into the work area and activates it.
    CProjectWindow* AddProjectWindow(CProjectWindow* pWindow);
    // Opens every project given, or a new one when none is; 1 when one
    // could not be opened (its message has been shown), else 0.
    int OpenCommandLine(const QStringList& files);
    // Every modified project asked about; false when the user cancelled.
    bool QueryCloseAll();

    CProjectWindow* ActiveProject() const;
    QList<CProjectWindow*> Projects() const;
    QMdiArea* GetWorkArea() const { return m_pArea; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    // The command of a menu or the toolbar by its name ("Save As", "Cascade").
    QAction* Command(const QString& name) const { return m_commands.value(name); }
    // A command made elsewhere, placed by the menu tables under its name.
    void RegisterCommand(QAction* pAction, unsigned topic = CHelpSystem::kDefaultTopic);

    // The tool panels, made hidden with the frame and owned by it.
    CColorToolDialog* GetColorPanel() const { return m_pColorPanel; }
    CHistogramDialog* GetHistogramPanel() const { return m_pHistogramPanel; }

    // Help: the topic's page, or the message that there is no help.
    void ShowHelp(unsigned topic);
    // The topic of what the user is doing (F1): the active project window's.
    unsigned CurrentHelpTopic() const;
    CHelpSystem& GetHelp() { return m_help; }
    // Opens a page's address; the desktop's opener unless replaced (tests).
    std::function<bool(const std::string&)> m_openUrl;

    // The recent-file list as kept in the settings.
    static QStringList RecentFiles();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    struct CItem;
    void CreateCommands();
    QAction* AddCommand(const QString& text, const char* shortcut, std::function<void()> fn, const char* tip,
                        unsigned topic = CHelpSystem::kDefaultTopic);
    QMenu* BuildMenu(const QString& title, const CItem* items, int count);
    void CreateMenus();
    void CreateToolBar();
    void ShowMenuSet();
    // "Save changes to ...?": true when the window may close.
    bool QuerySave(CProjectWindow* pWindow);
    // Enabled states follow the active window; the caption its title.
    void UpdateActions();
    void UpdateCaption();
    void FillRecentFiles(QMenu* pMenu, QAction* pBefore);
    void FillWindowList(QMenu* pMenu);
    // "Select Window" over every open window; the chosen one is activated.
    void SelectWindow();
    void OpenRecent(const QString& path);
    void ArrangeIcons();
    QList<CProjectWindow*> WindowsOf(const CPanoramaDoc* pDoc) const;
    // ":1", ":2", ... after the titles of a project shown in several windows.
    void NumberWindows(const CPanoramaDoc* pDoc);
    void NextPane(int step);
    static void AddRecentFile(const QString& path);
    static QString CommandName(const QString& text);

    void CreatePanels();

    QMdiArea* m_pArea;
    CColorToolDialog* m_pColorPanel = nullptr;
    CHistogramDialog* m_pHistogramPanel = nullptr;
    QToolBar* m_pToolBar = nullptr;
    int m_nUntitled = 0;
    int m_nMenuSet = -1;           // 0 without a project, 1 with one
    QList<QMenu*> m_menuSets[2];
    QHash<QString, QAction*> m_commands;
    QList<QAction*> m_forwarded;   // commands of the active project window
    std::function<void()> m_updateFileCommands;
    CHelpSystem m_help;
};

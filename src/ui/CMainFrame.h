#pragma once
#include <QMainWindow>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class CProjectWindow;

// The main window: project windows as children of one work area, the
// File, Window and Help menus, and the status bar's prompt. New projects
// are named Panorama1, Panorama2, ...
class CMainFrame : public QMainWindow {
public:
    CMainFrame();
    ~CMainFrame() override;

    // File commands; false when nothing was opened or saved.
    CProjectWindow* NewProject();
    CProjectWindow* OpenProject(const QString& path);
    bool SaveProject(CProjectWindow* pWindow, bool bAskPath);
    void OpenWithDialog();

    CProjectWindow* ActiveProject() const;
    QList<CProjectWindow*> Projects() const;
    QMdiArea* GetWorkArea() const { return m_pArea; }

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void CreateMenus();
    CProjectWindow* AddProjectWindow(CProjectWindow* pWindow);
    // "Save changes to ...?": true when the window may close.
    bool QuerySave(CProjectWindow* pWindow);
    // The commands that need a project follow the active window.
    void UpdateActions();

    QMdiArea* m_pArea;
    int m_nUntitled = 0;
    QList<QAction*> m_projectActions;
};

#pragma once
#include <QObject>
#include <QPointer>

class QMainWindow;
class QMdiArea;
class QMenu;
class CProjectWindow;

// The main window's menus of an open project (T&rim, &Image, the imported
// images of &View, and &Import in &File): they carry the active project
// window's actions and are hidden while no project is open.
class CProjectMenus : public QObject {
public:
    CProjectMenus(QMainWindow* pMain, QMdiArea* pArea);

    // Rebuilds the menus for the active window (none: hidden).
    void Attach(CProjectWindow* pWindow);

private:
    QMenu* FindMenu(const QString& title) const;

    QMainWindow* m_pMain;
    QMdiArea* m_pArea;
    QMenu* m_pTrim;
    QMenu* m_pImage;
    QMenu* m_pView;
    QPointer<CProjectWindow> m_pWindow;
};

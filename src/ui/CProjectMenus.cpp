/*
 * Keeps the menu bar of a main window in step with the active project window. The constructor sets
 * up the Trim, Image and View menus and listens to the work area; on activation Attach takes out
 * the previous window's entries and puts in the new window's own actions. Opening one of the three
 * menus refreshes the states first.
 */
#include "ui/CProjectMenus.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include "ui/CProjectCommands.h"
#include "ui/CProjectWindow.h"

CProjectMenus::CProjectMenus(QMainWindow* pMain, QMdiArea* pArea)
    : QObject(pMain), m_pMain(pMain), m_pArea(pArea) {
    QMenuBar* pBar = pMain->menuBar();
    // Before the window list, as the project window's menu has them.
    QMenu* pWindowMenu = FindMenu(QStringLiteral("&Window"));
    // With no Window menu this is null, and inserting before null appends at the end of the bar.
    QAction* pBefore = pWindowMenu ? pWindowMenu->menuAction() : nullptr;
    m_pTrim = new QMenu(QStringLiteral("T&rim"), pBar);
    m_pImage = new QMenu(QStringLiteral("&Image"), pBar);
    m_pView = FindMenu(QStringLiteral("&View"));
    if (!m_pView) {
        m_pView = new QMenu(QStringLiteral("&View"), pBar);
        pBar->insertMenu(pBefore, m_pView);
    }
    // Both menus go directly before View, the second after the first, which gives Trim, Image,
    // View.
    pBar->insertMenu(m_pView->menuAction(), m_pTrim);
    pBar->insertMenu(m_pView->menuAction(), m_pImage);
    for (QMenu* p : {m_pTrim, m_pImage, m_pView})
        connect(p, &QMenu::aboutToShow, this, [this] {
            if (m_pWindow) m_pWindow->GetCommands()->Refresh();
        });
    connect(pArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* pSub) {
        // Activating nothing (the main window lost the focus) keeps the menus.
        if (pSub || m_pArea->subWindowList().isEmpty())
            Attach(pSub ? dynamic_cast<CProjectWindow*>(pSub->widget()) : nullptr);
    });
    Attach(nullptr);
}

QMenu* CProjectMenus::FindMenu(const QString& title) const {
    // The title is compared with its "&", so it must match the menu's text exactly.
    for (QAction* p : m_pMain->menuBar()->actions())
        if (p->menu() && p->text() == title) return p->menu();
    return nullptr;
}

void CProjectMenus::Attach(CProjectWindow* pWindow) {
    m_pWindow = pWindow;
    using F = CChildFrame;
    // clear() deletes the separators, which the menu owns, and merely removes the commands, which
    // belong to their project window.
    m_pTrim->clear();
    m_pImage->clear();
    QMenu* pFile = FindMenu(QStringLiteral("&File"));
    if (pFile) {
        // Matched by text, so the previous window is not needed here. actions() returns a copy of
        // the list, and removing entries does not disturb the loop.
        for (QAction* p : pFile->actions())
            if (p->text() == QStringLiteral("&Import")) pFile->removeAction(p);
    }
    for (QAction* p : m_pView->actions())
        if (p->text() == QStringLiteral("Show &imported images") || p->property("projectSeparator").toBool())
            m_pView->removeAction(p);
    m_pTrim->menuAction()->setVisible(pWindow);
    m_pImage->menuAction()->setVisible(pWindow);
    m_pView->menuAction()->setVisible(pWindow || !m_pView->actions().isEmpty());
    if (!pWindow) return;
    CProjectCommands* pCommands = pWindow->GetCommands();
    pCommands->Refresh();
    auto add = [pCommands](QMenu* pMenu, std::initializer_list<int> commands) {
        for (int c : commands) {
            if (c < 0) pMenu->addSeparator();
            else pMenu->addAction(pCommands->Action(F::ECommand(c)));
        }
    };
    add(m_pTrim, {F::cmdTrimCorners, F::cmdTrimRectangle, F::cmdTrimAsIs});
    add(m_pImage, {F::cmdStitch, F::cmdCrop, F::cmdEnhance, F::cmdImproveQuality, -1, F::cmdApprove,
                   F::cmdShowSource, -1, F::cmdNext, F::cmdPrevious, -1, F::cmdDeleteSelected,
                   F::cmdDuplicateSelected, -1, F::cmdRotateRight, F::cmdRotateLeft, F::cmdRotate180});
    // Only added below existing entries, so the menu does not begin with a line. The property
    // marks it for removal at the next Attach, apart from the menu's other separators.
    if (!m_pView->actions().isEmpty()) m_pView->addSeparator()->setProperty("projectSeparator", true);
    m_pView->addAction(pCommands->Action(F::cmdShowImported));
    if (pFile) {
        // After "&Open...", where a project window's File menu has it.
        const QList<QAction*> file = pFile->actions();
        // The new entry goes before the third one and so becomes third itself; with fewer than
        // three, null appends it.
        QAction* pAfterOpen = file.size() > 2 ? file[2] : nullptr;
        pFile->insertAction(pAfterOpen, pCommands->Action(F::cmdImport));
    }
}

// The application shell: start-up, both menu sets and their accelerators,
// the file commands with their save questions, recent files, dropped
// files, window management, help and the command line.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <fstream>

#include "ModalDialogs.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CContextHelp.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectWindow.h"
#include "ui/CSelectWindowDialog.h"
#include "ui/CStripWidget.h"

namespace {

// A help map with the given lines and a help folder holding the pages.
void MakeHelpFolder(const QString& dir, const char* map, std::initializer_list<const char*> pages) {
    // The temporary stream is closed at the end of the statement, so the map is complete on disk
    // before the help system reads it. The folder must be made before the pages, as a stream
    // creates no folders.
    std::ofstream((dir + "/vistaloom.hm").toStdString()) << map;
    QDir(dir).mkdir("help");
    for (const char* page : pages) std::ofstream((dir + "/help/" + page).toStdString()) << "<html></html>";
}

// A menu as text: items "text\tshortcut" joined by "|", separators as "-".
QString MenuText(QMenu* pMenu) {
    // The menu is never opened, so the signal is emitted by hand to let the frame bring its
    // changing entries, such as the window list, up to date before they are read.
    emit pMenu->aboutToShow();
    QStringList items;
    for (QAction* p : pMenu->actions()) {
        if (p->isSeparator()) {
            if (p->isVisible()) items << "-";
        } else {
            // shortcut() gives only the first key of an action, so Undo reads Ctrl+Z and its
            // second key needs a check of its own. Whether an item is enabled does not show in the
            // text.
            items << (p->shortcut().isEmpty() ? p->text() : p->text() + "\t" + p->shortcut().toString());
        }
    }
    return items.join('|');
}

// Gives one string for each menu, for example "&View: &Toolbar|&Status Bar", so a failed
// comparison points at the menu that differs. Every entry of the bar must have a menu.
QStringList MenuBarText(QMenuBar* pBar) {
    QStringList menus;
    for (QAction* p : pBar->actions()) menus << p->text() + ": " + MenuText(p->menu());
    return menus;
}

// The title must match exactly, with its ampersand; the result is null if the bar has no such menu
// in its present set.
QMenu* FindMenu(QMenuBar* pBar, const QString& title) {
    for (QAction* p : pBar->actions())
        if (p->text() == title) return p->menu();
    return nullptr;
}

// A small saved project.
QString SaveProject(const QString& path) {
    // The document is saved without any window and is gone on return, so the caller gets nothing
    // but a file to open.
    CPanoramaDoc doc;
    doc.OnNewDocument();
    doc.SaveAs(path.toStdString());
    // The canonical path exists only once the file does, so it is taken after saving. It has
    // symbolic links resolved, which lets tests compare it with the paths in the recent list.
    return QFileInfo(path).canonicalFilePath();
}

// The list is kept in the stored settings and outlives a frame and a test run. A test that
// compares the File menu or the list exactly has to clear it before it makes its frame.
void ClearRecentFiles() {
    QSettings settings(QStringLiteral("Vistaloom"), QStringLiteral("Vistaloom"));
    settings.remove(QStringLiteral("Recent File List"));
}

// A project window trimming by corners, as far as help is concerned.
struct CCornerTrimmingWindow : CProjectWindow {
    // The window brings its own empty document, and the fixed topic spares the help test from
    // loading images and really starting to trim.
    CCornerTrimmingWindow() : CProjectWindow(std::make_unique<CPanoramaDoc>()) {}
    unsigned HelpTopic() const override { return CHelpSystem::TopicForMode(4); }
};

// Needed by tests that send keys to QApplication::focusWidget(), which is null while no widget of
// the application has the focus. It returns once the window is active or the wait has failed.
void ShowActive(CMainFrame& frame) {
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before the first test, so standard locations asked for by any of them lead to Qt's test
    // folders and not to the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void StartsWithPanorama1AndTheCaptionFollowsTheActiveProject();
    void BothMenuSetsAreTheTable();
    void AcceleratorsTriggerTheirCommands();
    void CloseAndExitAskToSaveModifiedProjects();
    void RecentFilesKeepTheLastFourNewestFirst();
    void DroppedProjectsOpenAndAnOpenProjectIsActivated();
    void WindowCommandsArrangeAndListTheWindows();
    void NewWindowShowsTheProjectTwiceAndOnlyTheLastAsks();
    void HelpOpensTheTopicsPageOrTheIndexOrSaysThereIsNone();
    void ContextHelpOpensTheTopicOfWhatIsClicked();
    void CommandLineOpensEveryFileAndFailsOnAMissingOne();
    void ProgramAnswersVersionWithoutADisplay();
};

void MainFrameTest::StartsWithPanorama1AndTheCaptionFollowsTheActiveProject() {
    CMainFrame frame;
    // The scope's host stands in for the user: it records messages, answers questions from
    // m_answers and file dialogs from m_dialogResults. Replies must therefore be queued before the
    // command that asks.
    CHostScope scope(&frame);
    ShowActive(frame);
    QCOMPARE(frame.windowTitle(), QStringLiteral("Vistaloom"));
    // With no files named, the command line still succeeds and gives the user a new project to
    // start with.
    QCOMPARE(frame.OpenCommandLine({}), 0);
    QCOMPARE(frame.Projects().size(), 1);
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("Panorama1"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Vistaloom - Panorama1"));
    frame.Command("New")->trigger();
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("Panorama2"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Vistaloom - Panorama2"));
    frame.GetWorkArea()->activeSubWindow()->showMaximized();
    // The maximized state reaches the caption through the event loop, so the check is repeated
    // until it holds. The brackets mark a maximized project window.
    QTRY_COMPARE(frame.windowTitle(), QStringLiteral("Vistaloom - [Panorama2]"));
    frame.GetWorkArea()->activeSubWindow()->showNormal();
    QTRY_COMPARE(frame.windowTitle(), QStringLiteral("Vistaloom - Panorama2"));
    // subWindowList() is in order of creation by default, so the front is Panorama1 whichever
    // window is active.
    frame.GetWorkArea()->setActiveSubWindow(frame.GetWorkArea()->subWindowList().front());
    QCOMPARE(frame.windowTitle(), QStringLiteral("Vistaloom - Panorama1"));
}

void MainFrameTest::BothMenuSetsAreTheTable() {
    ClearRecentFiles();
    CMainFrame frame;
    CHostScope scope(&frame);
    // Without a project the bar has just these three menus, and "Recent File" is the placeholder
    // of an empty list, which is why the list was cleared first.
    const QStringList without = {
        "&File: &New\tCtrl+N|&Open...\tCtrl+O|-|P&rint Setup...|-|Recent File|-|E&xit",
        "&View: &Toolbar|&Status Bar",
        "&Help: &Help Topics|-|&About Vistaloom...",
    };
    QCOMPARE(MenuBarText(frame.menuBar()), without);
    frame.NewProject();
    const QStringList with = {
        "&File: &New\tCtrl+N|&Open...\tCtrl+O|&Import|&Close|&Save\tCtrl+S|Save &As...|Save Archive...|Save &View As|-|"
        "Project properties|Project notes|-|&Print...\tCtrl+P|Print Preview|P&rint Setup...|-|Recent File|-|E&xit",
        "&Edit: &Undo\tCtrl+Z|-|Cu&t\tCtrl+X|&Copy\tCtrl+C|&Paste\tCtrl+V",
        "T&rim: Trim marking &corners|Trim &rectangle|Trim &as-is",
        "&Image: &Stitch|Res&titch|&Crop|&Enhance|Resi&ze|Improve &quality|-|Approve|Show source|&Properties|&Notes|-|"
        "&Fine tune|Clear fine tuning|Next image/seam\tAlt+Right|Previous image/seam\tAlt+Left|-|&Delete selected|"
        "D&uplicate selected|-|Rotate &right 90|Rotate &left 90|Rotate &180",
        "&View: &Toolbar|&Status Bar|-|Show &imported images",
        "&Tools: &Color panel|&Histogram|-|Trimming properties|&Film size|Focal &length|&Alignment properties|"
        "&Blending properties|Fine &tuning properties|-|Timers",
        "&Window: &New Window|&Cascade|&Tile|&Arrange Icons|-|&1 Panorama1",
        "&Help: &Help Topics|-|&About Vistaloom...",
    };
    // The window entry "&1 Panorama1" is part of the table, so the project must be the first one
    // of this frame.
    QCOMPARE(MenuBarText(frame.menuBar()), with);
    // The edit commands have no handler and stay disabled; the shell's own are enabled.
    for (const char* name : {"Undo", "Cut", "Copy", "Paste"}) QVERIFY(!frame.Command(name)->isEnabled());
    for (const char* name : {"Close", "Save", "Save As", "Cascade", "Tile"}) QVERIFY(frame.Command(name)->isEnabled());
    // The whole list is compared, because the menu text above shows only the first of the two
    // keys.
    QCOMPARE(frame.Command("Paste")->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}));
    QCOMPARE(frame.Command("Undo")->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
    // The project window's own action of a command runs it and gives its state.
    auto* pOwn = frame.ActiveProject()->findChild<QAction*>(QStringLiteral("Clear fine tuning"));
    QVERIFY(pOwn);
    // The state is set by hand, since a new project has no fine tuning to clear; the test is about
    // the link between the two actions, not about the command.
    pOwn->setEnabled(true);
    int runs = 0;
    connect(pOwn, &QAction::triggered, [&runs] { runs++; });
    QAction* pMenuItem = frame.Command("Clear fine tuning");
    // Updates the items as opening the menu would, so the frame's item takes over the state of the
    // window's action.
    emit FindMenu(frame.menuBar(), "&Image")->aboutToShow();
    QVERIFY(pMenuItem->isEnabled());
    pMenuItem->trigger();
    QCOMPARE(runs, 1);
    pOwn->setEnabled(false);
    // There was no second aboutToShow, so the item has to follow a change of the window's action
    // without the menu being opened again.
    QVERIFY(!pMenuItem->isEnabled());
    QVERIFY(!frame.Command("Restitch")->isEnabled());   // the window's own, disabled without a panorama
    QVERIFY(frame.Command("Stitch")->isEnabled());      // the window's own, enabled with imported images shown
    // Closing the last project brings back the first set.
    frame.ActiveProject()->GetProject()->SetModifiedFlag(false);
    // With the modified flag cleared, closing raises no save question that the host would have to
    // answer.
    frame.GetWorkArea()->closeAllSubWindows();
    // The change of menus comes after the window has gone, which may need the event loop; three
    // menus are left, namely File, View and Help.
    QTRY_COMPARE(frame.menuBar()->actions().size(), 3);
}

void MainFrameTest::AcceleratorsTriggerTheirCommands() {
    QTemporaryDir dir;
    const QString saved = SaveProject(dir.path() + "/saved.pan");
    CMainFrame frame;
    CHostScope scope(&frame);
    ShowActive(frame);
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(frame.Projects().size(), 1);
    // The file dialog is answered while the key click is still running, so its result is queued
    // beforehand.
    scope.m_host.m_dialogResults.push_back({saved.toStdString()});
    QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(frame.Projects().size(), 2);
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("saved.pan"));
    // Ctrl+S on the untitled project asks where to save it.
    frame.GetWorkArea()->setActiveSubWindow(frame.GetWorkArea()->subWindowList().front());
    const QString path = dir.path() + "/first.pan";
    // The new project has no path yet, so Save needs this result from the dialog, and the title
    // then follows the file name.
    scope.m_host.m_dialogResults.push_back({path.toStdString()});
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("first.pan"));
    // F6 and Shift+F6 move the focus between the strip and the lower pane
    // (the imported images' strip of a new project).
    CProjectWindow* pWindow = frame.ActiveProject();
    // The key is sent to whichever widget has the focus at that moment, as each press moves it.
    // With two panes both directions swap them: strip, lower, strip with F6, then lower again with
    // Shift+F6.
    pWindow->GetStrip()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QVERIFY(pWindow->GetLowerStripWidget()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QVERIFY(pWindow->GetStrip()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QVERIFY(pWindow->GetLowerStripWidget()->hasFocus());
    // Shift+F1 enters context help, Escape leaves it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(CContextHelp::IsActive());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!CContextHelp::IsActive());
    // F1 asks for help (here there is none beside the test program).
    frame.GetHelp().SetUp({});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(scope.m_host.m_messages.back(), std::string(CHelpSystem::kNoHelpMessage));
}

void MainFrameTest::CloseAndExitAskToSaveModifiedProjects() {
    QTemporaryDir dir;
    CMainFrame frame;
    CHostScope scope(&frame);
    ShowActive(frame);
    frame.NewProject()->GetProject()->SetModifiedFlag(true);
    // Exit: Cancel keeps the application and the project.
    scope.m_host.m_answers = {IDCANCEL};
    frame.Command("Exit")->trigger();
    QCOMPARE(scope.m_host.m_messages, std::vector<std::string>{"Save changes to Panorama1?"});
    QVERIFY(frame.isVisible());
    QCOMPARE(frame.Projects().size(), 1);
    // Close, Yes: an untitled project goes through Save As; cancelling that keeps it open.
    scope.m_host.m_answers = {IDYES};
    frame.Command("Close")->trigger();
    QCOMPARE(frame.Projects().size(), 1);
    const QString path = dir.path() + "/kept.pan";
    scope.m_host.m_answers = {IDYES};
    scope.m_host.m_dialogResults.push_back({path.toStdString()});
    frame.Command("Close")->trigger();
    QVERIFY(QFileInfo::exists(path));
    // The window may be deleted only when control returns to the event loop, so the count is
    // polled.
    QTRY_COMPARE(frame.Projects().size(), 0);
    // Exit, No: the changes are discarded and the application ends.
    frame.NewProject()->GetProject()->SetModifiedFlag(true);
    scope.m_host.m_answers = {IDNO};
    // Drops the questions asked earlier, so that the comparison sees just the one from this exit.
    scope.m_host.m_messages.clear();
    frame.Command("Exit")->trigger();
    QCOMPARE(scope.m_host.m_messages, std::vector<std::string>{"Save changes to Panorama2?"});
    QVERIFY(!frame.isVisible());
}

void MainFrameTest::RecentFilesKeepTheLastFourNewestFirst() {
    ClearRecentFiles();
    QTemporaryDir dir;
    QStringList paths;
    // Index and name differ by one: paths[0] is p1.pan and paths[4] is p5.pan.
    for (int i = 1; i <= 5; i++) paths << SaveProject(dir.path() + QStringLiteral("/p%1.pan").arg(i));
    {
        // The first frame lives in a block of its own, so it is gone before the second is made,
        // and the second can have the list only from the stored settings.
        CMainFrame frame;
        CHostScope scope(&frame);
        for (const QString& p : paths) QVERIFY(frame.OpenProject(p));
        // Five files were opened and four are kept: the oldest, p1.pan, falls out.
        QCOMPARE(CMainFrame::RecentFiles(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    }
    // A new main window lists them in its File menu, and one that fails is removed.
    CMainFrame frame;
    CHostScope scope(&frame);
    QMenu* pFile = FindMenu(frame.menuBar(), "&File");
    emit pFile->aboutToShow();
    QStringList texts;
    QAction* pThird = nullptr;
    for (QAction* p : pFile->actions())
        if (p->objectName() == QStringLiteral("recentEntry") && !p->isSeparator()) {
            texts << p->text();
            if (p->text().startsWith("&3")) pThird = p;
        }
    QCOMPARE(texts.size(), 4);
    QVERIFY(texts[0].startsWith("&1 ") && texts[0].endsWith("p5.pan"));
    QVERIFY(texts[3].startsWith("&4 ") && texts[3].endsWith("p2.pan"));
    // The third entry is p3.pan, at paths[2]. With its file deleted, opening it fails with one
    // message and the list closes up to p5, p4, p2.
    QFile::remove(paths[2]);
    pThird->trigger();
    QCOMPARE(scope.m_host.m_messages.size(), size_t(1));
    QCOMPARE(CMainFrame::RecentFiles(), (QStringList{paths[4], paths[3], paths[1]}));
}

void MainFrameTest::DroppedProjectsOpenAndAnOpenProjectIsActivated() {
    QTemporaryDir dir;
    const QString a = SaveProject(dir.path() + "/a.pan"), b = SaveProject(dir.path() + "/b.pan");
    CMainFrame frame;
    CHostScope scope(&frame);
    ShowActive(frame);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    const QPoint at = frame.GetWorkArea()->geometry().center();
    // A drop follows an accepted enter, as in a real drag; without the acceptance the platform
    // would never deliver one. Both events go to the frame and not to the work area under the
    // point.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&frame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&frame, &drop);
    QTRY_COMPARE(frame.Projects().size(), 2);
    // The files open in the order of the URLs, so the last of them ends up active.
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("b.pan"));
    // Opening a.pan again (by another spelling of its path) activates its window.
    CProjectWindow* pA = frame.Projects().front();
    // The "/./" makes the text of the path differ while the file stays the same, so a plain
    // comparison of strings would open a second window.
    QCOMPARE(frame.OpenProject(dir.path() + "/./a.pan"), pA);
    QCOMPARE(frame.Projects().size(), 2);
    QCOMPARE(frame.ActiveProject(), pA);
}

void MainFrameTest::WindowCommandsArrangeAndListTheWindows() {
    CMainFrame frame;
    CHostScope scope(&frame);
    // Gives the work area a size with room for two tiled windows side by side or one above the
    // other.
    frame.resize(900, 700);
    ShowActive(frame);
    frame.NewProject();
    frame.NewProject();
    QList<QMdiSubWindow*> windows = frame.GetWorkArea()->subWindowList();
    frame.Command("Tile")->trigger();
    QVERIFY(!windows[0]->geometry().intersects(windows[1]->geometry()));
    frame.Command("Cascade")->trigger();
    QVERIFY(windows[0]->geometry().intersects(windows[1]->geometry()));
    QVERIFY(windows[0]->geometry().topLeft() != windows[1]->geometry().topLeft());
    // The window list: the active one checked; choosing the other activates it.
    QMenu* pWindow = FindMenu(frame.menuBar(), "&Window");
    QCOMPARE(MenuText(pWindow), QStringLiteral("&New Window|&Cascade|&Tile|&Arrange Icons|-|&1 Panorama1|&2 Panorama2"));
    // The window entries end the menu, so with two projects the last but one is Panorama1 and the
    // last is Panorama2, the active one.
    QAction* pFirst = pWindow->actions().at(pWindow->actions().size() - 2);
    QVERIFY(!pFirst->isChecked() && pWindow->actions().back()->isChecked());
    pFirst->trigger();
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("Panorama1"));
    // Arrange Icons lines the minimized windows up along the bottom.
    windows[0]->showMinimized();
    windows[1]->showMinimized();
    frame.Command("Arrange Icons")->trigger();
    const int bottom = frame.GetWorkArea()->viewport()->height();
    // QRect::bottom() is the last row inside the rectangle, hence the 1 added to reach the
    // viewport's height. The same holds for right() below: the second icon starts where the first
    // ends.
    QCOMPARE(windows[0]->geometry().bottom() + 1, bottom);
    QCOMPARE(windows[1]->geometry().bottom() + 1, bottom);
    QCOMPARE(windows[1]->x(), windows[0]->geometry().right() + 1);
    // Past nine windows the list ends in "More Windows...", which reaches every one.
    for (int i = 0; i < 8; i++) frame.NewProject();
    QVERIFY(MenuText(pWindow).endsWith(QStringLiteral("|&9 Panorama9|&More Windows...")));
    // The handler is set before the menu item is triggered, because the dialog is modal and
    // trigger() returns only after it has been accepted.
    OnNextModal([](QWidget* p) {
        auto* pDialog = static_cast<CSelectWindowDialog*>(p);
        QCOMPARE(pDialog->List()->count(), 10);
        // Rows count from 0, so row 9 is the tenth window, which the menu itself does not list.
        pDialog->List()->setCurrentRow(9);
        pDialog->accept();
    });
    pWindow->actions().back()->trigger();
    QCOMPARE(frame.ActiveProject()->windowTitle(), QStringLiteral("Panorama10"));
}

void MainFrameTest::NewWindowShowsTheProjectTwiceAndOnlyTheLastAsks() {
    CMainFrame frame;
    CHostScope scope(&frame);
    ShowActive(frame);
    CProjectWindow* pFirst = frame.NewProject();
    frame.Command("New Window")->trigger();
    CProjectWindow* pSecond = frame.ActiveProject();
    QVERIFY(pSecond != pFirst);
    // Both windows hold the same document, so a change made through one is a change in the other.
    QCOMPARE(pSecond->GetProject(), pFirst->GetProject());
    QCOMPARE(pFirst->windowTitle(), QStringLiteral("Panorama1:1"));
    QCOMPARE(pSecond->windowTitle(), QStringLiteral("Panorama1:2"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Vistaloom - Panorama1:2"));
    // A change shows in both; closing one of them asks nothing.
    pFirst->GetProject()->SetModifiedFlag(true);
    // Close acts on the active window, the second. The project stays open in the first, so nothing
    // would be lost and no question may come although it is modified.
    frame.Command("Close")->trigger();
    QTRY_COMPARE(frame.Projects().size(), 1);
    QVERIFY(scope.m_host.m_messages.empty());
    // With a single window left the ":1" goes again.
    QTRY_COMPARE(pFirst->windowTitle(), QStringLiteral("Panorama1"));
    scope.m_host.m_answers = {IDNO};
    // This is the project's last window, so now the question comes; No discards the change and
    // lets it close.
    frame.Command("Close")->trigger();
    QTRY_COMPARE(frame.Projects().size(), 0);
    QCOMPARE(scope.m_host.m_messages, std::vector<std::string>{"Save changes to Panorama1?"});
}

void MainFrameTest::HelpOpensTheTopicsPageOrTheIndexOrSaysThereIsNone() {
    QTemporaryDir dir;
    // The map names two topics but only the corners have a page, so stitching is a topic that is
    // known and still has nothing of its own to show.
    MakeHelpFolder(dir.path(), "trim_corners 0x1807E\nstitching 0x1801F\n", {"trim_corners.html", "index.html"});
    CMainFrame frame;
    CHostScope scope(&frame);
    ShowActive(frame);
    std::vector<std::string> opened;
    // Collects the addresses in place of opening a browser; returning true reports that the page
    // was opened.
    frame.m_openUrl = [&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    frame.GetHelp().SetUp({dir.path().toStdString()});
    const std::string base = "file://" + dir.path().toStdString() + "/help/";
    // F1 asks the active project window what the user is doing.
    frame.AddProjectWindow(new CCornerTrimmingWindow);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    frame.ShowHelp(CHelpSystem::kStitch);   // listed, no page
    frame.Command("Help Topics")->trigger();
    // In order: the page of the topic, the index in place of the missing stitching page, and the
    // index asked for directly.
    QCOMPARE(opened, (std::vector<std::string>{base + "trim_corners.html", base + "index.html", base + "index.html"}));
    QVERIFY(scope.m_host.m_messages.empty());
    // The folder does not exist, so there is not even an index to fall back on, and the user gets
    // the message.
    frame.GetHelp().SetUp({(dir.path() + "/none").toStdString()});
    frame.ShowHelp(CHelpSystem::TopicForMode(4));
    QCOMPARE(scope.m_host.m_messages, std::vector<std::string>{CHelpSystem::kNoHelpMessage});
}

void MainFrameTest::ContextHelpOpensTheTopicOfWhatIsClicked() {
    QTemporaryDir dir;
    // Only printing is mapped, so the other clicks of this test have to end at the index.
    MakeHelpFolder(dir.path(), "printing 0x1E107\n", {"printing.html", "index.html"});
    CMainFrame frame;
    CHostScope scope(&frame);
    ShowActive(frame);
    frame.NewProject();
    std::vector<std::string> opened;
    frame.m_openUrl = [&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    frame.GetHelp().SetUp({dir.path().toStdString()});
    const std::string base = "file://" + dir.path().toStdString() + "/help/";
    // A toolbar button by its command's topic; the click does not run it.
    auto* pAbout = qobject_cast<QToolButton*>(frame.GetToolBar()->widgetForAction(frame.Command("About Vistaloom")));
    auto* pPrint = qobject_cast<QToolButton*>(frame.GetToolBar()->widgetForAction(frame.Command("Print")));
    // One click ends the mode, so the command is triggered anew before each of the three clicks.
    frame.Command("Context Help")->trigger();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
    QTest::mouseClick(pPrint, Qt::LeftButton);
    QVERIFY(!CContextHelp::IsActive());
    // No override cursor may be left behind, or the whole application would keep the help cursor.
    QVERIFY(!QApplication::overrideCursor());
    // A project window by what it is doing (here the default).
    frame.Command("Context Help")->trigger();
    QTest::mouseClick(frame.ActiveProject()->GetLowerStripWidget()->viewport(), Qt::LeftButton);
    frame.Command("Context Help")->trigger();
    QTest::mouseClick(pAbout, Qt::LeftButton);
    QCOMPARE(opened, (std::vector<std::string>{base + "printing.html", base + "index.html", base + "index.html"}));
    QVERIFY(!QApplication::activeModalWidget());   // the About box did not open
}

void MainFrameTest::CommandLineOpensEveryFileAndFailsOnAMissingOne() {
    QTemporaryDir dir;
    const QString a = SaveProject(dir.path() + "/a.pan"), b = SaveProject(dir.path() + "/b.pan");
    CMainFrame frame;
    CHostScope scope(&frame);
    QCOMPARE(frame.OpenCommandLine({a, b}), 0);
    QCOMPARE(frame.Projects().size(), 2);
    QVERIFY(scope.m_host.m_messages.empty());
    // The second frame is made while the scope is active, so its failure message is collected by
    // the same host.
    CMainFrame other;
    QCOMPARE(other.OpenCommandLine({dir.path() + "/missing.pan"}), 1);
    QCOMPARE(scope.m_host.m_messages.size(), size_t(1));
    // A file that cannot be opened is not replaced by a new project, unlike the start without
    // arguments.
    QVERIFY(other.Projects().isEmpty());
}

void MainFrameTest::ProgramAnswersVersionWithoutADisplay() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variables are taken out of a copy used for the child process alone. Without them a Qt
    // program cannot connect to a display, so the answers have to come before the graphical
    // application is set up.
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(environment);
    const QString binary = QStringLiteral(VISTALOOM_BINARY_DIR "/vistaloom");
    const struct {
        QStringList args;
        int status;
        const char* output;
    } cases[] = {
        {{"--version"}, 0, "vistaloom " VISTALOOM_VERSION "\n"},
        {{"a.pan", "--help"}, 0, "Usage: vistaloom [PROJECT.pan ...]"},
    };
    for (const auto& c : cases) {
        program.start(binary, c.args);
        QVERIFY(program.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), c.status);
        // Only the start is compared, so the help text may go on after its usage line. In that
        // case --help is honoured even behind a project name, and no such file is needed.
        QVERIFY2(program.readAllStandardOutput().startsWith(c.output), c.output);
    }
}

REGISTER_UI_TEST(MainFrameTest);
#include "MainFrameTest.moc"

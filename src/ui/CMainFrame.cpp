/*
 * Runs the main window: a table of named commands, two menu sets and a toolbar drawn from it, and
 * an MDI area whose project windows each show a document. Menu items with no command of their own
 * are forwarded to the action of the same name in the active project window, and UpdateActions
 * copies that action's state back to the menu. Opening and saving pass through here as well, which
 * keeps the recent files, the window numbers and the caption in step. The commands must exist
 * before the menus, and the menus before the toolbar, because each looks its actions up by name.
 */
#include "ui/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/CRecentFileList.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "ui/CAboutBox.h"
#include "ui/CBusyGate.h"
#include "ui/CColorToolDialog.h"
#include "ui/CContextHelp.h"
#include "ui/CFileCommands.h"
#include "ui/CFilterControlDlg.h"
#include "ui/CHistogramDialog.h"
#include "ui/CProjectWindow.h"
#include "ui/CSelectWindowDialog.h"
#include "ui/CStripWidget.h"
#include "ui/CToolIcons.h"
#include "ui/CWaitCursor.h"

namespace {

const QString kAppTitle = QStringLiteral("Vistaloom");

// Where the help map and pages are looked for: beside the program, then
// in the installed data folder.
std::vector<std::string> HelpFolders() {
    // A candidate is compared with the last folder added only, so a data folder that is itself
    // /usr/share/vistaloom is listed once. The order is the order of search.
    std::vector<std::string> folders{QCoreApplication::applicationDirPath().toStdString()};
    for (const char* dir : {VISTALOOM_DATA_DIR, "/usr/share/vistaloom"})
        if (folders.back() != dir) folders.emplace_back(dir);
    return folders;
}

bool OpenWithDesktop(const std::string& url) {
    const QString text = QString::fromStdString(url);
    return QDesktopServices::openUrl(text.startsWith(QStringLiteral("file://")) ? QUrl::fromLocalFile(text.mid(7))
                                                                                 : QUrl(text));
}

QString CanonicalPath(const QString& path) {
    // Links are resolved, so two names of one file compare equal. canonicalFilePath() is empty for
    // a file that does not exist, and the absolute path then stands in.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

const char* const kRecentGroup = "Recent File List";

}  // namespace

// One menu item: text (null: a separator; "@recent": the recent files),
// its shortcut, and its help topic.
struct CMainFrame::CItem {
    const char* text;
    // Shortcut and topic count only when BuildMenu has to create the command; one already in
    // m_commands keeps its own.
    const char* shortcut = nullptr;
    unsigned topic = CHelpSystem::kDefaultTopic;
};

CMainFrame::CMainFrame() : m_openUrl(&OpenWithDesktop) {
    setWindowTitle(kAppTitle);
    setWindowIcon(CToolIcons::Application());
    setAcceptDrops(true);
    m_pArea = new QMdiArea(this);
    m_pArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pArea);
    m_help.SetUp(HelpFolders());
    // This order is needed. BuildMenu takes a name it cannot find for a project window command and
    // forwards it, and the menus can add commands that the toolbar then looks up.
    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CFilterControlDlg::Get(this);   // the filter panel, hidden until an image is enhanced
    CreatePanels();
    connect(m_pArea, &QMdiArea::subWindowActivated, this, [this] {
        // Another project window's active view takes the panels; a null
        // activation (a panel or a dialog in front) leaves them bound.
        if (CProjectWindow* p = ActiveProject()) p->BindActiveView();
        ShowMenuSet();
        UpdateActions();
        UpdateCaption();
    });
    // No project window exists yet, so this puts up set 0, the menus without a project, and greys
    // the commands that need one.
    ShowMenuSet();
    UpdateActions();
    // The idle prompt comes back whenever a command's prompt is taken away.
    const QString idle = QStringLiteral("For Help, press F1");
    statusBar()->showMessage(idle);
    // Showing the prompt emits messageChanged again, but with text, so the handler does not call
    // itself a second time.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this, idle](const QString& text) {
        if (text.isEmpty()) statusBar()->showMessage(idle);
    });
    resize(1000, 720);
}

void CMainFrame::CreatePanels() {
    m_pColorPanel = new CColorToolDialog(this);
    m_pHistogramPanel = new CHistogramDialog(this);
    CToolPanel::Cascade(QPoint(620, 90));
    // The panel commands' check marks follow the panels.
    CToolPanel::WhenShownOrHidden(this, [this] {
        if (CProjectWindow* p = ActiveProject()) p->OnStateChanged();
    });
}

CMainFrame::~CMainFrame() {
    // The work area outlives this part of the object: it must not call back.
    disconnect(m_pArea, nullptr, this, nullptr);
    // Deleted while the frame's members still exist; left to the QWidget base class, the area
    // would go only after them. The destroyed handlers of the project windows can still run here,
    // but they merely start a timer bound to this frame, which is dropped along with it.
    delete m_pArea;
}

// Makes the key of m_commands, which is also the object name sought in a project window: "Save
// &As..." becomes "Save As". Texts that differ only in '&' or the closing dots therefore mean the
// same command.
QString CMainFrame::CommandName(const QString& text) {
    QString name = text;
    name.remove('&');
    if (name.endsWith(QStringLiteral("..."))) name.chop(3);
    return name;
}

QAction* CMainFrame::AddCommand(const QString& text, const char* shortcut, std::function<void()> fn, const char* tip,
                                unsigned topic) {
    // The frame owns the action. With an empty fn nothing is connected, which leaves the caller to
    // wire the action itself, as the toolbar switch and the forwarded menu items do. A later
    // command with the same name takes over the lookup.
    auto* pAction = new QAction(text, this);
    if (shortcut) pAction->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    if (tip) pAction->setStatusTip(QString::fromLatin1(tip));
    CContextHelp::SetTopic(pAction, topic);
    if (fn) connect(pAction, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
    m_commands.insert(CommandName(text), pAction);
    return pAction;
}

void CMainFrame::CreateCommands() {
    AddCommand("&New", "Ctrl+N", [this] { CBusyGate::CGuard busy; NewProject(); }, "Create a new document");
    AddCommand("&Open...", "Ctrl+O", [this] { OpenWithDialog(); }, "Open an existing document");
    AddCommand("&Close", nullptr, [this] { if (QMdiSubWindow* p = m_pArea->activeSubWindow()) p->close(); },
               "Close the active document");
    AddCommand("&Save", "Ctrl+S", [this] { SaveProject(ActiveProject(), false); }, "Save the active document");
    AddCommand("Save &As...", nullptr, [this] { SaveProject(ActiveProject(), true); },
               "Save the active document with a new name");
    AddCommand("E&xit", nullptr, [this] { close(); }, "Quit the application; prompts to save documents");
    // The edit commands have no handler anywhere.
    AddCommand("&Undo", "Ctrl+Z", nullptr, "Undo the last action")
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Z")), QKeySequence(QStringLiteral("Alt+Backspace"))});
    // setShortcuts replaces the shortcut given to AddCommand, which is why the list names the
    // first one again.
    AddCommand("Cu&t", "Ctrl+X", nullptr, "Cut the selection and put it on the Clipboard")
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+X")), QKeySequence(QStringLiteral("Shift+Del"))});
    AddCommand("&Copy", "Ctrl+C", nullptr, "Copy the selection and put it on the Clipboard")
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+C")), QKeySequence(QStringLiteral("Ctrl+Ins"))});
    AddCommand("&Paste", "Ctrl+V", nullptr, "Insert Clipboard contents")
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+V")), QKeySequence(QStringLiteral("Shift+Ins"))});
    QAction* pToolBar = AddCommand("&Toolbar", nullptr, nullptr, "Show or hide the toolbar");
    QAction* pStatus = AddCommand("&Status Bar", nullptr, nullptr, "Show or hide the status bar");
    for (QAction* p : {pToolBar, pStatus}) {
        p->setCheckable(true);
        p->setChecked(true);
    }
    // Connected only after setChecked(true): that call emits toggled, and m_pToolBar is not
    // created until CreateToolBar runs.
    connect(pToolBar, &QAction::toggled, this, [this](bool on) { m_pToolBar->setVisible(on); });
    connect(pStatus, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    AddCommand("&New Window", nullptr, [this] { NewWindow(); }, "Open another window for the active document");
    AddCommand("&Cascade", nullptr, [this] { m_pArea->cascadeSubWindows(); }, "Arrange windows so they overlap");
    AddCommand("&Tile", nullptr, [this] { m_pArea->tileSubWindows(); }, "Arrange windows as non-overlapping tiles");
    AddCommand("&Arrange Icons", nullptr, [this] { ArrangeIcons(); }, "Arrange icons at the bottom of the window");
    AddCommand("&Help Topics", nullptr, [this] { ShowHelp(CHelpSystem::kDefaultTopic); }, "List Help topics");
    AddCommand("&About Vistaloom...", nullptr, [this] { CAboutBox(this).exec(); },
               "Display program information, version number and copyright");
    // Keys without a menu item.
    QAction* pHelp = AddCommand("Help", "F1", [this] { ShowHelp(CurrentHelpTopic()); }, "Help for the task at hand");
    QAction* pContext = AddCommand("Context Help", "Shift+F1", [this] { CContextHelp::Begin(this); },
                                   "Display help for clicked on buttons, menus and windows");
    QAction* pNext = AddCommand("Next Pane", "F6", [this] { NextPane(1); }, "Switch to the next window pane");
    QAction* pPrevious =
        AddCommand("Previous Pane", "Shift+F6", [this] { NextPane(-1); }, "Switch back to the previous window pane");
    // A shortcut works only while its action belongs to a widget. No menu holds these four, so the
    // frame itself takes them.
    addActions({pHelp, pContext, pNext, pPrevious});
    // Saving views and archives, notes, printing and the timing panel.
    m_updateFileCommands = CFileCommands::Register(this);
}

// Enters an action made by another class under the same kind of key as AddCommand. This has to
// happen before CreateMenus, or BuildMenu will already have made a forwarded item of that name.
void CMainFrame::RegisterCommand(QAction* pAction, unsigned topic) {
    CContextHelp::SetTopic(pAction, topic);
    m_commands.insert(CommandName(pAction->text()), pAction);
}

// Resolves each item by its command name, so an item listed in both menu sets, such as "&New", is
// one shared action with one state. A name not in the table becomes a forwarded command on its
// first appearance and is found like the others after that.
QMenu* CMainFrame::BuildMenu(const QString& title, const CItem* items, int count) {
    auto* pMenu = new QMenu(title, this);
    for (int i = 0; i < count; i++) {
        const CItem& item = items[i];
        if (!item.text) {
            pMenu->addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(item.text);
        if (text == QStringLiteral("@recent")) {
            // The hidden separator only marks a place: FillRecentFiles finds it by its object name
            // and puts the entries after it.
            QAction* pMark = pMenu->addSeparator();
            pMark->setObjectName(QStringLiteral("recent"));
            pMark->setVisible(false);
            continue;
        }
        QAction* pAction = m_commands.value(CommandName(text));
        if (!pAction) {
            // A command of the project window, forwarded to it.
            pAction = AddCommand(text, item.shortcut, nullptr, nullptr, item.topic);
            // The target is looked up when the item is triggered, not now, because the menus
            // outlive the project windows and the active one changes. With no active project, or
            // no such action in it, nothing happens.
            const QString name = CommandName(text);
            connect(pAction, &QAction::triggered, this, [this, name] {
                if (CProjectWindow* pWindow = ActiveProject())
                    if (auto* pOwn = pWindow->findChild<QAction*>(name)) pOwn->trigger();
            });
            // UpdateActions goes through this list to copy enabled and checked states from the
            // project window.
            m_forwarded << pAction;
        }
        pMenu->addAction(pAction);
    }
    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
        UpdateActions();
        // A copy of the list is walked, since FillRecentFiles adds and removes actions of this
        // menu during the loop.
        const QList<QAction*> actions = pMenu->actions();
        for (QAction* p : actions)
            if (p->objectName() == QStringLiteral("recent")) FillRecentFiles(pMenu, p);
    });
    return pMenu;
}

void CMainFrame::CreateMenus() {
    using H = CHelpSystem;
    // A null text is what BuildMenu turns into a separator.
    const char* const kSep = nullptr;
    static const CItem help[] = {{"&Help Topics"}, {kSep}, {"&About Vistaloom..."}};
    // Without a project.
    static const CItem file0[] = {{"&New"},    {"&Open..."}, {kSep},     {"P&rint Setup..."},
                                  {kSep},      {"@recent"},  {"E&xit"}};
    static const CItem view0[] = {{"&Toolbar"}, {"&Status Bar"}};
    // Set 0 is built first, so a forwarded command that stands in both sets gets its shortcut and
    // topic from these tables. The Help menu is built once for each set, but both hold the same
    // actions.
    m_menuSets[0] = {BuildMenu("&File", file0, std::size(file0)), BuildMenu("&View", view0, std::size(view0)),
                     BuildMenu("&Help", help, std::size(help))};
    // With a project.
    static const CItem file1[] = {
        {"&New"}, {"&Open..."}, {"&Import", nullptr, H::kImport}, {"&Close"}, {"&Save"}, {"Save &As..."},
        {"Save Archive...", nullptr, H::kSettings}, {"Save &View As"}, {kSep},
        {"Project properties", nullptr, H::kSettings}, {"Project notes"}, {kSep},
        {"&Print...", "Ctrl+P", H::kPrint}, {"Print Preview", nullptr, H::kPrint}, {"P&rint Setup..."}, {kSep},
        {"@recent"}, {"E&xit"}};
    static const CItem edit[] = {{"&Undo"}, {kSep}, {"Cu&t"}, {"&Copy"}, {"&Paste"}};
    static const CItem trim[] = {{"Trim marking &corners", nullptr, H::kTrimCorners},
                                 {"Trim &rectangle", nullptr, H::kTrimFixedRect},
                                 {"Trim &as-is", nullptr, H::kTrimCropRect}};
    static const CItem image[] = {
        {"&Stitch", nullptr, H::kStitch}, {"Res&titch", nullptr, H::kStitch}, {"&Crop", nullptr, H::kCrop},
        {"&Enhance", nullptr, H::kEnhance}, {"Resi&ze", nullptr, H::kResize}, {"Improve &quality", nullptr, H::kResize},
        {kSep}, {"Approve"}, {"Show source"}, {"&Properties", nullptr, H::kSettings}, {"&Notes"}, {kSep},
        {"&Fine tune", nullptr, H::kSeam}, {"Clear fine tuning", nullptr, H::kSeam},
        {"Next image/seam", "Alt+Right"}, {"Previous image/seam", "Alt+Left"}, {kSep}, {"&Delete selected"},
        {"D&uplicate selected"}, {kSep}, {"Rotate &right 90"}, {"Rotate &left 90"}, {"Rotate &180"}};
    static const CItem view1[] = {{"&Toolbar"}, {"&Status Bar"}, {kSep}, {"Show &imported images", nullptr, H::kImport}};
    static const CItem tools[] = {{"&Color panel", nullptr, H::kColour},
                                  {"&Histogram", nullptr, H::kHistogram},
                                  {kSep},
                                  {"Trimming properties", nullptr, H::kSettings},
                                  {"&Film size", nullptr, H::kSettings},
                                  {"Focal &length", nullptr, H::kSettings},
                                  {"&Alignment properties", nullptr, H::kSettings},
                                  {"&Blending properties", nullptr, H::kSettings},
                                  {"Fine &tuning properties", nullptr, H::kSettings},
                                  {kSep},
                                  {"Timers", nullptr, H::kSettings}};
    static const CItem window[] = {{"&New Window"}, {"&Cascade"}, {"&Tile"}, {"&Arrange Icons"}};
    QMenu* pWindow = BuildMenu("&Window", window, std::size(window));
    // The window entries are made anew at each opening, so titles, order and the check mark match
    // the work area at that moment.
    connect(pWindow, &QMenu::aboutToShow, this, [this, pWindow] { FillWindowList(pWindow); });
    m_menuSets[1] = {BuildMenu("&File", file1, std::size(file1)),  BuildMenu("&Edit", edit, std::size(edit)),
                     BuildMenu("T&rim", trim, std::size(trim)),    BuildMenu("&Image", image, std::size(image)),
                     BuildMenu("&View", view1, std::size(view1)),  BuildMenu("&Tools", tools, std::size(tools)),
                     pWindow,                                      BuildMenu("&Help", help, std::size(help))};
}

void CMainFrame::CreateToolBar() {
    m_pToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_pToolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_pToolBar->setIconSize(QSize(16, 15));
    const char* const buttons[] = {"New",   "Open",  "Save", nullptr,          "Cut", "Copy", "Paste", nullptr,
                                   "Print", nullptr, "About Vistaloom", "Context Help"};
    for (const char* name : buttons) {
        if (!name) {
            m_pToolBar->addSeparator();
            continue;
        }
        // The names are already in CommandName's form and must be in the table by now. "Print"
        // stands for "&Print...", which CreateMenus adds if it was not registered before; hence
        // the toolbar comes after the menus.
        QAction* pAction = m_commands.value(QString::fromLatin1(name));
        pAction->setIcon(CToolIcons::Get(QString::fromLatin1(name)));
        m_pToolBar->addAction(pAction);
    }
}

void CMainFrame::ShowMenuSet() {
    const int set = ActiveProject() ? 1 : 0;
    // Activation comes often, while the set changes only between having a project and having none,
    // so the menu bar is left alone otherwise.
    if (set == m_nMenuSet) return;
    m_nMenuSet = set;
    // Clearing takes the menus off the bar without deleting them: they are children of the frame
    // and are added again when their set returns.
    menuBar()->clear();
    for (QMenu* p : m_menuSets[set]) menuBar()->addMenu(p);
}

CProjectWindow* CMainFrame::AddProjectWindow(CProjectWindow* pWindow) {
    QMdiSubWindow* pSub = m_pArea->addSubWindow(pWindow);
    // Closing must delete the window rather than hide it: Projects() goes by the area's list of
    // subwindows, and the destroyed signal starts the renumbering below.
    pSub->setAttribute(Qt::WA_DeleteOnClose);
    pSub->setWindowIcon(CToolIcons::Application());
    // The child window asks before a modified project is closed.
    pWindow->m_onQueryClose = [this, pWindow] { return QuerySave(pWindow); };
    // The project's other windows are numbered again once this one has gone.
    std::weak_ptr<CPanoramaDoc> project = pWindow->ShareProject();
    // The weak pointer keeps this handler from holding the project alive; once the project has
    // gone, lock() gives null and nothing is numbered. The zero timer lets the closing window
    // leave the area's list first. With windows 1 and 2, closing the first leaves a list of one,
    // and that window gets number 0.
    connect(pWindow, &QObject::destroyed, this, [this, project] {
        QTimer::singleShot(0, this, [this, project] {
            if (auto p = project.lock()) NumberWindows(p.get());
        });
    });
    connect(pWindow, &QWidget::windowTitleChanged, this, [this] { UpdateCaption(); });
    // Put off to the event loop, so that UpdateCaption reads isMaximized() after the state change
    // has run its course.
    connect(pSub, &QMdiSubWindow::windowStateChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { UpdateCaption(); }); });
    pSub->resize(m_pArea->size() * 0.9);
    pSub->show();
    // Activation runs the subWindowActivated handler, which brings in the project menus and binds
    // the panels to the active view.
    m_pArea->setActiveSubWindow(pSub);
    pWindow->GetStrip()->setFocus();
    UpdateCaption();
    return pWindow;
}

CProjectWindow* CMainFrame::NewProject() {
    auto pDoc = std::make_unique<CPanoramaDoc>();
    pDoc->OnNewDocument();
    // The counter only goes up, so closing a new project does not free its number: after
    // "Panorama1" comes "Panorama2", whether or not the first is still open.
    const std::string title = "Panorama" + std::to_string(++m_nUntitled);
    pDoc->SetTitle(title);
    pDoc->m_strBaseTitle = title;
    return AddProjectWindow(new CProjectWindow(std::move(pDoc)));
}

// Returns the window that shows the file, or null if it could not be read. A file that is already
// open is brought to the front and not read again, so its unsaved changes stay. Projects never
// saved have no path and are passed over in the search.
CProjectWindow* CMainFrame::OpenProject(const QString& path) {
    const QString canonical = CanonicalPath(path);
    for (QMdiSubWindow* pSub : m_pArea->subWindowList())
        if (auto* p = dynamic_cast<CProjectWindow*>(pSub->widget()))
            if (!p->GetProject()->GetPathName().empty() &&
                CanonicalPath(QString::fromStdString(p->GetProject()->GetPathName())) == canonical) {
                m_pArea->setActiveSubWindow(pSub);
                AddRecentFile(canonical);
                return p;
            }
    CBusyGate::CGuard busy;
    auto pDoc = std::make_unique<CPanoramaDoc>();
    {
        CWaitCursor wait;
        // On failure the document is freed with pDoc, and neither a window nor a recent file entry
        // is made.
        if (!pDoc->OnOpenDocument(path.toStdString())) return nullptr;
    }
    // The base title has to be taken before SetTitle replaces it with the composed one.
    pDoc->m_strBaseTitle = pDoc->GetTitle();
    pDoc->SetTitle(pDoc->MakeTitle());
    AddRecentFile(canonical);
    return AddProjectWindow(new CProjectWindow(std::move(pDoc)));
}

// Gives an exit status: 1 if at least one file failed, otherwise 0. A failure does not stop the
// files after it, and with no files a new project is opened.
int CMainFrame::OpenCommandLine(const QStringList& files) {
    if (files.isEmpty()) return NewProject() ? 0 : 1;
    int status = 0;
    for (const QString& file : files)
        if (!OpenProject(file)) status = 1;
    return status;
}

void CMainFrame::OpenWithDialog() {
    CBusyGate::CGuard busy;
    // This document is never shown; it only supplies the settings of the file dialog. OpenProject
    // takes a further busy guard inside this one, so guards have to nest.
    CPanoramaDoc probe;
    std::vector<std::string> paths;
    if (!CHost::Get()->FileDialog(probe.GetProjectFileDialog(""), paths)) return;
    for (const std::string& path : paths) OpenProject(QString::fromStdString(path));
}

// Returns true only after a successful save. No window, a cancelled file dialog and a failed write
// all give false, and QuerySave relies on that to keep the window open.
bool CMainFrame::SaveProject(CProjectWindow* pWindow, bool bAskPath) {
    if (!pWindow) return false;
    CBusyGate::CGuard busy;
    CPanoramaDoc* pDoc = pWindow->GetProject();
    std::string path = pDoc->GetPathName();
    // A project never saved has no path, so plain Save asks for one just as Save As does.
    if (bAskPath || path.empty()) {
        std::vector<std::string> paths;
        CFileDialogRequest request = pDoc->GetProjectFileDialog(pDoc->GetTitle());
        request.m_bSave = true;
        request.m_bOverwritePrompt = true;
        if (!CHost::Get()->FileDialog(request, paths)) return false;
        path = paths.front();
    }
    bool ok;
    {
        CWaitCursor wait;
        ok = pDoc->SaveAs(path);
    }
    // Done after the save, because the path of a new file can be resolved only once the file
    // exists.
    if (ok) AddRecentFile(CanonicalPath(QString::fromStdString(path)));
    pWindow->UpdateTitle();
    return ok;
}

bool CMainFrame::QuerySave(CProjectWindow* pWindow) {
    CPanoramaDoc* pDoc = pWindow->GetProject();
    // Only the last window of a project asks.
    if (!pDoc->IsModified() || WindowsOf(pDoc).size() > 1) return true;
    const int answer = CHost::Get()->MessageBox("Save changes to " + pDoc->GetTitle() + "?", "Vistaloom",
                                                EMessageIcon::Warning, EMessageButtons::YesNoCancel);
    if (answer == IDCANCEL) return false;
    // "No" lets the window close at once. "Yes" lets it close only if the save succeeds, so
    // cancelling the file dialog also cancels the closing.
    return answer == IDNO || SaveProject(pWindow, false);
}

bool CMainFrame::QueryCloseAll() {
    QList<CPanoramaDoc*> asked;
    for (CProjectWindow* p : Projects()) {
        if (asked.contains(p->GetProject())) continue;
        asked << p->GetProject();
        const QList<CProjectWindow*> windows = WindowsOf(p->GetProject());
        if (!QuerySave(windows.back())) return false;
    }
    return true;
}

CProjectWindow* CMainFrame::NewWindow() {
    CProjectWindow* pActive = ActiveProject();
    if (!pActive) return nullptr;
    CBusyGate::CGuard busy;
    // Both windows share one document, so an edit in either belongs to the same project. Numbering
    // follows the adding, because it counts the windows in the area: a first window without a
    // number becomes 1 and the new one 2.
    auto* pWindow = AddProjectWindow(new CProjectWindow(pActive->ShareProject()));
    NumberWindows(pWindow->GetProject());
    return pWindow;
}

QList<CProjectWindow*> CMainFrame::WindowsOf(const CPanoramaDoc* pDoc) const {
    QList<CProjectWindow*> windows;
    for (CProjectWindow* p : Projects())
        if (p->GetProject() == pDoc) windows << p;
    return windows;
}

void CMainFrame::NumberWindows(const CPanoramaDoc* pDoc) {
    const QList<CProjectWindow*> windows = WindowsOf(pDoc);
    for (int i = 0; i < windows.size(); i++) {
        // Numbers follow the order of Projects() and are given afresh each time: if the second of
        // three windows goes, the third becomes 2. A lone window gets 0, which stands for no
        // number.
        windows[i]->m_nWindowNumber = windows.size() > 1 ? i + 1 : 0;
        windows[i]->UpdateTitle();
    }
}

// Null when no subwindow is active, and also when the active one holds some other kind of widget,
// so callers have to test the result.
CProjectWindow* CMainFrame::ActiveProject() const {
    QMdiSubWindow* pSub = m_pArea->activeSubWindow();
    return pSub ? dynamic_cast<CProjectWindow*>(pSub->widget()) : nullptr;
}

QList<CProjectWindow*> CMainFrame::Projects() const {
    QList<CProjectWindow*> list;
    for (QMdiSubWindow* pSub : m_pArea->subWindowList())
        if (auto* p = dynamic_cast<CProjectWindow*>(pSub->widget())) list << p;
    return list;
}

void CMainFrame::UpdateActions() {
    CProjectWindow* pWindow = ActiveProject();
    const bool bProject = pWindow != nullptr;
    // These act on a project window or on the arrangement of windows, so they are greyed without
    // an active project. Each name must be in m_commands, since the result is used directly.
    for (const char* name : {"Close", "Save", "Save As", "New Window", "Cascade", "Tile", "Arrange Icons"})
        m_commands.value(QString::fromLatin1(name))->setEnabled(bProject);
    for (QAction* p : m_forwarded) {
        // The project window's action is found by its object name. This method runs over and over
        // for the same action, and the unique connection keeps a single link to it; Qt can
        // recognise the repeat only for a member function, not for a lambda.
        QAction* pOwn = pWindow ? pWindow->findChild<QAction*>(CommandName(p->text())) : nullptr;
        // Its changes reach the menu item at once, so that its shortcut works.
        if (pOwn) connect(pOwn, &QAction::changed, this, &CMainFrame::UpdateActions, Qt::UniqueConnection);
        // Without a matching action the item is greyed and loses its check mark. Checkable is set
        // before checked because the mark means something only on a checkable action. These calls
        // change the menu item, not the action being watched, so they do not start this method
        // again.
        p->setEnabled(pOwn && pOwn->isEnabled());
        p->setCheckable(pOwn && pOwn->isCheckable());
        p->setChecked(pOwn && pOwn->isChecked());
    }
    for (const char* name : {"Undo", "Cut", "Copy", "Paste"})
        m_commands.value(QString::fromLatin1(name))->setEnabled(false);
    // Set only at the end of CreateCommands, hence the test. It is called last, so its settings
    // stand over those made above.
    if (m_updateFileCommands) m_updateFileCommands();
}

void CMainFrame::UpdateCaption() {
    // A maximized project window puts its title in brackets after the
    // application's; otherwise the active project's title follows it.
    QMdiSubWindow* pSub = m_pArea->activeSubWindow();
    if (!pSub) {
        setWindowTitle(kAppTitle);
        return;
    }
    const QString title = pSub->widget()->windowTitle();
    // With the window title "Panorama1" this gives "Vistaloom - [Panorama1]" when maximized and
    // "Vistaloom - Panorama1" otherwise.
    setWindowTitle(pSub->isMaximized() ? kAppTitle + " - [" + title + "]" : kAppTitle + " - " + title);
}

QStringList CMainFrame::RecentFiles() {
    QSettings settings(QStringLiteral("Vistaloom"), QStringLiteral("Vistaloom"));
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    QStringList list;
    // Keys count from 1, and an empty slot is skipped: with File1 and File3 set and the rest
    // empty, the list has two entries.
    for (int i = 1; i <= CRecentFileList::kSize; i++) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty()) list << path;
    }
    return list;
}

namespace {

void StoreRecentFiles(const CRecentFileList& list) {
    QSettings settings(QStringLiteral("Vistaloom"), QStringLiteral("Vistaloom"));
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    const auto& entries = list.GetEntries();
    // Goes through every slot, not just the used ones: after a list shrinks from four entries to
    // three, File4 is removed and cannot come back at the next load.
    for (int i = 0; i < CRecentFileList::kSize; i++) {
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (size_t(i) < entries.size()) settings.setValue(key, QString::fromStdString(entries[size_t(i)]));
        else settings.remove(key);
    }
}

CRecentFileList LoadRecentFiles() {
    std::vector<std::string> entries;
    for (const QString& p : CMainFrame::RecentFiles()) entries.push_back(p.toStdString());
    return CRecentFileList(entries);
}

}  // namespace

void CMainFrame::AddRecentFile(const QString& path) {
    // The frame keeps no copy of the list; every change loads it, alters it and stores it whole.
    CRecentFileList list = LoadRecentFiles();
    list.Add(path.toStdString());
    StoreRecentFiles(list);
}

void CMainFrame::FillRecentFiles(QMenu* pMenu, QAction* pMark) {
    // The entries between the mark and the separator before Exit are rebuilt.
    const QList<QAction*> actions = pMenu->actions();
    // The loop runs over a copy, so removing an action does not shift the indexes. It stops at the
    // first action not named "recentEntry", which leaves Exit in place. Deletion waits for the
    // event loop because the menu is just being opened.
    for (int i = int(actions.indexOf(pMark)) + 1; i < actions.size(); i++) {
        if (actions[i]->objectName() != QStringLiteral("recentEntry")) break;
        pMenu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    const CRecentFileList list = LoadRecentFiles();
    // Read again after the removal, so that the action behind the mark is one that stays, here
    // Exit. If the mark were last, value() would give null and insertAction would append.
    const QList<QAction*> now = pMenu->actions();
    QAction* pBefore = now.value(int(now.indexOf(pMark)) + 1);
    QList<QAction*> entries;
    for (int i = 0; i < int(list.GetEntries().size()); i++) {
        const QString path = QString::fromStdString(list.GetEntries()[size_t(i)]);
        auto* p = new QAction(QString::fromStdString(list.MenuText(i)), pMenu);
        p->setStatusTip(QStringLiteral("Open this document"));
        // The path is captured, not the index, since the positions in the list change with each
        // file opened.
        connect(p, &QAction::triggered, this, [this, path] { OpenRecent(path); });
        entries << p;
    }
    // An empty list shows a greyed placeholder instead of a gap.
    if (entries.isEmpty()) {
        entries << new QAction(QStringLiteral("Recent File"), pMenu);
        entries.front()->setEnabled(false);
    }
    // The closing separator gets the entry name as well, so the next rebuild removes it and
    // separators do not pile up.
    entries << new QAction(pMenu);
    entries.back()->setSeparator(true);
    for (QAction* p : entries) {
        p->setObjectName(QStringLiteral("recentEntry"));
        // Inserting each one before the same action keeps them in list order.
        pMenu->insertAction(pBefore, p);
    }
}

void CMainFrame::OpenRecent(const QString& path) {
    // A file that fails to open is dropped from the list; on success OpenProject has already
    // recorded it.
    if (OpenProject(path)) return;
    CRecentFileList list = LoadRecentFiles();
    list.Remove(path.toStdString());
    StoreRecentFiles(list);
}

void CMainFrame::FillWindowList(QMenu* pMenu) {
    // Entries are known by their object name and are appended at the end of the menu, so no mark
    // is needed here as in the File menu.
    for (QAction* p : pMenu->actions())
        if (p->objectName() == QStringLiteral("windowEntry")) {
            pMenu->removeAction(p);
            p->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = m_pArea->subWindowList();
    QList<QAction*> entries;
    if (!windows.isEmpty()) {
        entries << new QAction(pMenu);
        entries.back()->setSeparator(true);
    }
    // At most nine windows are listed, which keeps each access key a single digit, "&1" to "&9".
    // The title is filled in last, so a percent sign in it is not taken for a placeholder.
    for (int i = 0; i < windows.size() && i < 9; i++) {
        QMdiSubWindow* pSub = windows[i];
        auto* p = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(pSub->widget()->windowTitle()), pMenu);
        p->setCheckable(true);
        p->setChecked(pSub == m_pArea->activeSubWindow());
        p->setStatusTip(QStringLiteral("Activate this window"));
        connect(p, &QAction::triggered, this, [this, pSub] { m_pArea->setActiveSubWindow(pSub); });
        entries << p;
    }
    // From the tenth window on, the rest are reached through a dialog that lists them all.
    if (windows.size() > 9) {
        auto* p = new QAction(QStringLiteral("&More Windows..."), pMenu);
        p->setStatusTip(QStringLiteral("Lists every open window"));
        connect(p, &QAction::triggered, this, &CMainFrame::SelectWindow);
        entries << p;
    }
    for (QAction* p : entries) {
        p->setObjectName(QStringLiteral("windowEntry"));
        pMenu->addAction(p);
    }
}

void CMainFrame::SelectWindow() {
    // Titles and windows come from this one copy of the list, so the row chosen in the dialog is
    // also the index of the window. Without an active window, indexOf gives -1.
    const QList<QMdiSubWindow*> windows = m_pArea->subWindowList();
    QStringList titles;
    for (QMdiSubWindow* pSub : windows) titles << pSub->widget()->windowTitle();
    CSelectWindowDialog dialog(titles, int(windows.indexOf(m_pArea->activeSubWindow())), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int chosen = dialog.Chosen();
    // The range test drops a result that names no row.
    if (chosen >= 0 && chosen < windows.size()) m_pArea->setActiveSubWindow(windows[chosen]);
}

void CMainFrame::ArrangeIcons() {
    // Minimized windows in a row along the bottom of the work area.
    int x = 0;
    for (QMdiSubWindow* pSub : m_pArea->subWindowList())
        if (pSub->isMinimized()) {
            const QSize size = pSub->size();
            // Positions are relative to the viewport, and x grows by each width: two windows 160
            // wide stand at 0 and 160. In a viewport 600 high, a window 30 high is placed at 570.
            // The row does not wrap.
            pSub->move(x, m_pArea->viewport()->height() - size.height());
            x += size.width();
        }
}

void CMainFrame::NextPane(int step) {
    CProjectWindow* pWindow = ActiveProject();
    auto* pSplitter = pWindow ? pWindow->findChild<QSplitter*>() : nullptr;
    if (!pSplitter || pSplitter->count() == 0) return;
    int current = 0;
    // Finds the pane with the focus. isAncestorOf() does not count the widget itself, so the pane
    // is compared too. If the focus is in none of them, pane 0 counts as current.
    for (int i = 0; i < pSplitter->count(); i++)
        if (pSplitter->widget(i)->isAncestorOf(QApplication::focusWidget()) ||
            pSplitter->widget(i) == QApplication::focusWidget())
            current = i;
    const int count = pSplitter->count();
    // A remainder can be negative in C++, hence the added count: from pane 0 of 3 with step -1, -1
    // % 3 is -1, adding 3 gives 2, and the last pane is chosen.
    pSplitter->widget(((current + step) % count + count) % count)->setFocus(Qt::OtherFocusReason);
}

unsigned CMainFrame::CurrentHelpTopic() const {
    CProjectWindow* pWindow = ActiveProject();
    return pWindow ? pWindow->HelpTopic() : CHelpSystem::kDefaultTopic;
}

void CMainFrame::ShowHelp(unsigned topic) {
    if (!QApplication::activeWindow()) return;   // nothing of ours is in front
    // The opener is handed over as a function, by default OpenWithDesktop. If Show reports
    // failure, the user gets a message instead of silence.
    if (!m_help.Show(topic, m_openUrl))
        CHost::Get()->MessageBox(CHelpSystem::kNoHelpMessage, "Alert", EMessageIcon::Error, EMessageButtons::OK);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* pEvent) {
    // One local file among the URLs is enough to accept the drag; without acceptance Qt would
    // deliver no drop. The others are left out in dropEvent.
    for (const QUrl& url : pEvent->mimeData()->urls())
        if (url.isLocalFile()) {
            pEvent->acceptProposedAction();
            return;
        }
}

void CMainFrame::dropEvent(QDropEvent* pEvent) {
    // The paths are copied out first, because the event and its data no longer exist when the
    // timer fires.
    QStringList paths;
    for (const QUrl& url : pEvent->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    pEvent->acceptProposedAction();
    activateWindow();
    // Opened after the drop has finished, so that the dragging program is not held up.
    QTimer::singleShot(0, this, [this, paths] {
        for (const QString& path : paths) OpenProject(path);
    });
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
    // Closing is refused while a command holds a busy guard, since that command may still be using
    // the frame and its documents. The busy test comes first, so no save question appears on top
    // of it.
    if (CBusyGate::Get().IsBusy() || !QueryCloseAll()) {
        pEvent->ignore();
        return;
    }
    for (CProjectWindow* p : Projects()) p->m_onQueryClose = nullptr;   // answered above
    m_pArea->closeAllSubWindows();
    pEvent->accept();
}

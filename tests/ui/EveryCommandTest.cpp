// Every enabled command of the menus, the toolbars and the context menus,
// given in every mode of the project window, with every dialog and
// question cancelled: nothing crashes or hangs, and afterwards the window
// is in a valid mode, its panes show only images of the project, no pair
// being aligned outlives seam mode and no panel is bound to a view or a
// project that has gone.
#include <QContextMenuEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <functional>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CColorToolDialog.h"
#include "ui/CFilterControlDlg.h"
#include "ui/CHistogramDialog.h"
#include "ui/CImagePane.h"
#include "ui/CProjectCommands.h"
#include "ui/CStripWidget.h"

namespace {
using F = CChildFrame;

// Answers every question with Cancel where offered, else No, else OK.
class CCancellingHost : public CRecordingHost {
public:
    using CRecordingHost::CRecordingHost;
    // The base class is called for its record only; its answer is dropped and the buttons alone
    // decide. Any set other than OK and YesNo is answered with Cancel.
    int MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                   EMessageButtons buttons) override {
        CRecordingHost::MessageBox(text, title, icon, buttons);
        switch (buttons) {
            case EMessageButtons::OK: return IDOK;
            case EMessageButtons::YesNo: return IDNO;
            default: return IDCANCEL;
        }
    }
};

// Rejects every modal dialog as soon as it runs, for as long as it lives.
class CDialogCanceller {
public:
    // A modal dialog blocks the code that opened it but runs an event loop of its own, and the
    // timer fires inside that loop. As it repeats every 5 ms, a dialog opened in response to
    // another is rejected too.
    CDialogCanceller() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto* p = qobject_cast<QDialog*>(QApplication::activeModalWidget()); p && p->isVisible())
                p->reject();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Compares addresses without following p, so it may be asked about an image that has already been
// deleted.
bool Contains(const CImageList& list, const CImage* p) { return std::find(list.begin(), list.end(), p) != list.end(); }

// A command as a user finds it: where it is and its text.
struct CPlace {
    // Serves as the command's identity: the action may be deleted along with its window or menu,
    // while this text finds its successor in a new one.
    QString where;
    QAction* pAction;
};

}  // namespace

class EveryCommandTest : public QObject {
    Q_OBJECT
private slots:
    void EveryCommandInEveryModeLeavesAValidWindow();

private:
    // A new project with the photographs imported, brought into the mode; null when it could not be.
    CProjectWindow* Reach(int mode);
    void CloseAll();
    void Settle();
    // The menus' and toolbars' commands, and those of the context menus that the window's panes open.
    QList<CPlace> Commands(CProjectWindow* pWindow, bool bContext = true);
    QList<CPlace> ContextCommands(CProjectWindow* pWindow);
    // Empty when every window is sound, else what is wrong.
    QString Fault() const;

    // Points, like m_pHost, to a local object of the test function and is usable only while that
    // function runs.
    CMainFrame* m_pFrame = nullptr;
    CCancellingHost* m_pHost = nullptr;
    std::vector<std::string> m_photos;
};

// Goes through the same commands a user would give: import, then trim or stitch, then the mode
// itself. Each stage checks its result, so a failure gives null instead of a window in some other
// mode.
CProjectWindow* EveryCommandTest::Reach(int mode) {
    CProjectWindow* pWindow = m_pFrame->NewProject();
    CPanoramaDoc* pDoc = pWindow->GetProject();
    // Queued before the command runs, since the import takes its files from the scripted dialog
    // result.
    m_pHost->m_dialogResults.push_back(m_photos);
    pWindow->RunCommand(F::cmdImport);
    if (pDoc->m_importedImages.size() != 3) return nullptr;
    if (F::IsTrimmingMode(mode)) {
        // The tool is chosen before the image is shown; the comparison at the end confirms that
        // the two together led to the mode asked for.
        pDoc->m_nTrimTool = mode == F::modeTrimCropRect ? 1 : mode == F::modeTrimFixedRect ? 2 : 3;
        pWindow->ShowImage(pDoc->m_importedImages[0], nullptr);
    } else if (mode != F::modeImported) {
        pWindow->RunCommand(F::cmdTrimAsIs);
        QCoreApplication::processEvents();
        if (pDoc->m_workingImages.size() != 3) return nullptr;
        if (mode == F::modeView) {
            pWindow->ShowImage(pDoc->m_workingImages[1], nullptr);
        } else {
            pWindow->RunCommand(F::cmdStitch);
            // Null when the stitch left something other than a panorama in the pane, and then none
            // of the later modes can be entered.
            auto* pPanorama = dynamic_cast<CPanoramaImage*>(pWindow->GetShownImage());
            if (!pPanorama) return nullptr;
            if (mode == F::modeSeam) {
                // Seam mode may begin only after further events, hence the wait of up to two
                // seconds. Its result is ignored because the mode is compared at the end in any
                // case.
                pWindow->BeginSeamEdit(pPanorama, pPanorama->m_listImages[0], pPanorama->m_listImages[1]);
                (void)QTest::qWaitFor([pWindow] { return pWindow->GetMode() == F::modeSeam; }, 2000);
            } else if (mode == F::modeEnhance) {
                pWindow->RunCommand(F::cmdEnhance);
            } else if (mode == F::modeCrop) {
                pWindow->RunCommand(F::cmdCrop);
            }
        }
    }
    QCoreApplication::processEvents();
    return pWindow->GetMode() == mode ? pWindow : nullptr;
}

void EveryCommandTest::CloseAll() {
    for (QMdiSubWindow* pSub : m_pFrame->GetWorkArea()->subWindowList()) {
        // With the flag cleared, closing gives no cause for a question about unsaved changes,
        // which this host would not answer with Yes.
        if (auto* p = dynamic_cast<CProjectWindow*>(pSub->widget())) p->GetProject()->SetModifiedFlag(false);
        pSub->close();
    }
    Settle();
}

// Outside an event loop a window closed here would otherwise be deleted by
// the first nested loop (a computation's progress polling) while it still paints.
void EveryCommandTest::Settle() {
    // processEvents alone leaves such deletions undone outside an event loop, so they are sent
    // explicitly. Handling events can close or delete more, hence the repeated rounds and one last
    // delivery after them.
    for (int i = 0; i < 3; i++) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens the context menu of each pane by sending it the event a right click would cause, then
// lists the entries. The menus stay open here; the pointers in the result last only as long as the
// menu they came from.
QList<CPlace> EveryCommandTest::ContextCommands(CProjectWindow* pWindow) {
    QList<CPlace> places;
    auto open = [&](QWidget* pPort, QPoint at, const QString& where) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pPort->mapToGlobal(at));
        // Remembered to tell whether the event opened a menu at all: if the last menu is the same
        // afterwards, its entries belong to an earlier click and are not listed.
        QMenu* pOld = pWindow->LastMenu();
        QApplication::sendEvent(pPort, &event);
        QMenu* pMenu = pWindow->LastMenu();
        if (!pMenu || pMenu == pOld) return;
        for (QAction* p : pMenu->actions())
            if (!p->isSeparator()) places.push_back({where + QString::number(pWindow->LastContextMenu()) + ":" + p->text(), p});
    };
    if (CImagePane* pPane = pWindow->GetPane()) open(pPane->viewport(), {40, 40}, "pane menu ");
    for (CStripWidget* pStrip : {pWindow->GetStrip(), pWindow->GetLowerStripWidget()})
        if (pStrip && pStrip->GetCount() > 0)
            open(pStrip->viewport(), {pStrip->ItemLeft(0) + pStrip->ItemWidth(0) / 2, 60}, "strip menu ");
    return places;
}

// Gathers entries from the top-level menus and both toolbars, and from the context menus only on
// request, since listing those means opening them. A command that is both in a menu and on a
// toolbar appears twice, under different names.
QList<CPlace> EveryCommandTest::Commands(CProjectWindow* pWindow, bool bContext) {
    QList<CPlace> places;
    for (QAction* pTop : m_pFrame->menuBar()->actions()) {
        QMenu* pMenu = pTop->menu();
        if (!pMenu) continue;
        emit pMenu->aboutToShow();   // states and lists as the user sees them
        // Separators and entries that open a submenu are left out, and submenus are not searched.
        for (QAction* p : pMenu->actions())
            if (!p->isSeparator() && !p->menu()) {
                // A window's entry by its number: the titles change as projects are made.
                const bool bEntry = p->objectName() == QStringLiteral("windowEntry");
                places.push_back({pMenu->title() + "/" + (bEntry ? p->text().left(2) : p->text()), p});
            }
    }
    for (QToolBar* pBar : {m_pFrame->GetToolBar(), pWindow->GetToolBar()})
        for (QAction* p : pBar->actions())
            if (!p->isSeparator()) places.push_back({pBar->objectName() + " button " + p->text(), p});
    if (bContext) places << ContextCommands(pWindow);
    return places;
}

// Returns the first thing found wrong. It collects the projects and views that exist, checks each
// window against its own project, and then checks the panels, which are shared by all windows,
// against what was collected.
QString EveryCommandTest::Fault() const {
    QList<CPanoramaDoc*> projects;
    QList<const void*> views;
    for (CProjectWindow* p : m_pFrame->Projects()) {
        projects << p->GetProject();
        // Each widget is converted to the base class through which panels refer to it before its
        // type is dropped. A base part can lie at another address than the whole object, and then
        // the same view would not be recognised. A missing widget gives null, which does no harm
        // here.
        views << static_cast<CThumbView*>(p->GetStrip()) << static_cast<CThumbView*>(p->GetLowerStripWidget())
              << static_cast<CPanoramaView*>(p->GetPane());
    }
    for (CProjectWindow* pWindow : m_pFrame->Projects()) {
        CPanoramaDoc* pDoc = pWindow->GetProject();
        const int mode = pWindow->GetMode();
        // Relies on modeView being the lowest and modeCrop the highest value of the modes.
        if (mode < F::modeView || mode > F::modeCrop) return QStringLiteral("mode %1").arg(mode);
        // The lower part of the window holds either a second strip, in imported mode, or an image
        // pane, in every other mode; having both or neither is a fault.
        if ((mode == F::modeImported) != (pWindow->GetLowerStripWidget() != nullptr) ||
            (mode != F::modeImported) != (pWindow->GetPane() != nullptr))
            return QStringLiteral("the lower pane does not suit mode %1").arg(mode);
        if (CImagePane* pPane = pWindow->GetPane()) {
            // Null means that nothing is shown in that role, which is allowed.
            for (CImage* p : {pPane->GetImage(), pPane->GetTarget(), pPane->GetPreviewImage(), pWindow->GetTarget()})
                if (p && !Contains(pDoc->m_allImages, p)) return QStringLiteral("the pane shows an image that has gone");
            if (mode == F::modeSeam && !dynamic_cast<CAlignImage*>(pPane->GetImage()))
                return QStringLiteral("seam mode without its pair");
        }
        for (CStripWidget* pStrip : {pWindow->GetStrip(), pWindow->GetLowerStripWidget()})
            if (pStrip && pStrip->GetImageList())
                for (CImage* p : *pStrip->GetImageList())
                    if (!Contains(pDoc->m_allImages, p)) return QStringLiteral("a strip shows an image that has gone");
        // Every window's buttons are in their commands' states.
        for (int c = 0; c < F::cmdCount; c++)
            if (pWindow->GetCommands()->Action(F::ECommand(c))->isEnabled() != pWindow->IsEnabled(F::ECommand(c)))
                return QStringLiteral("the button of %1 is not in its state")
                    .arg(pWindow->GetCommands()->Action(F::ECommand(c))->text());
        const QList<CProjectWindow*> windows = m_pFrame->Projects();
        // Looks at all windows of this project, since the pair being aligned may belong to another
        // window than the one being checked.
        const bool bSeam = std::any_of(windows.begin(), windows.end(), [pDoc](CProjectWindow* p) {
            return p->GetProject() == pDoc && p->GetMode() == F::modeSeam;
        });
        if (!bSeam && std::any_of(pDoc->m_allImages.begin(), pDoc->m_allImages.end(),
                                  [](CImage* p) { return dynamic_cast<CAlignImage*>(p) != nullptr; }))
            return QStringLiteral("an alignment image outside seam mode");
    }
    // A panel bound to nothing passes; anything else must be among the projects and views
    // collected above. Only addresses are compared, so a pointer to something deleted is never
    // followed.
    auto bound = [&](CPanoramaDoc* pDoc, const void* pPane, const void* pStrip) {
        return (!pDoc || projects.contains(pDoc)) && (!pPane || views.contains(pPane)) && (!pStrip || views.contains(pStrip));
    };
    if (CFilterControlDlg* p = CFilterControlDlg::Existing(); p && !bound(p->Panel().GetDocument(), p->GetView(), nullptr))
        return QStringLiteral("the filter panel is bound to what has gone");
    if (CFilterControlDlg* p = CFilterControlDlg::Existing(); p && p->isVisible()) {
        const QList<CProjectWindow*> windows = m_pFrame->Projects();
        // Being bound to an existing pane is not enough while the panel is visible: that pane must
        // be in a window in enhance mode. A hidden panel is not held to this.
        if (std::none_of(windows.begin(), windows.end(), [p](CProjectWindow* w) {
                return w->GetMode() == F::modeEnhance && w->GetPane() && w->GetPane() == p->GetView();
            }))
            return QStringLiteral("the filter panel is shown outside enhance mode");
    }
    if (CColorToolDialog* p = CColorToolDialog::Existing();
        p && !bound(p->GetDocument(), p->GetView().pPane, p->GetView().pStrip))
        return QStringLiteral("the colour panel is bound to what has gone");
    if (CHistogramDialog* p = CHistogramDialog::Existing(); p && !bound(p->GetDocument(), p->GetPane(), p->GetStrip()))
        return QStringLiteral("the histogram panel is bound to what has gone");
    return {};
}

// For each mode, lists the commands by name and then triggers them one at a time, checking all
// windows after each. The window is kept for as long as it stays in the mode and is replaced when
// a command has changed that, so every command starts from the state being tested.
void EveryCommandTest::EveryCommandInEveryModeLeavesAValidWindow() {
    QTemporaryDir dir;
    CMainFrame frame;
    CCancellingHost host(&frame);
    CHost::Set(&host);
    // A shared_ptr runs its deleter even when it holds null, so this acts as a scope guard.
    // Declared after the host, it is destroyed before it, and the global pointer never outlives
    // the object it refers to.
    const std::shared_ptr<void> unset(nullptr, [](void*) { CHost::Set(nullptr); });   // also when a check fails
    // Reports success without opening anything, so commands that lead to a web page do not start a
    // browser.
    frame.m_openUrl = [](const std::string&) { return true; };
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    m_pFrame = &frame;
    m_pHost = &host;
    m_photos = WriteOverlappingPhotos(dir.path());
    CDialogCanceller canceller;
    // Printing would reach a real printer.
    const QStringList skipped{QStringLiteral("&Print..."), QStringLiteral("Print")};

    const struct {
        const char* name;
        int mode;
    } modes[] = {{"imported", F::modeImported},      {"trim crop rectangle", F::modeTrimCropRect},
                 {"trim corners", F::modeTrimCorners}, {"trim rectangle", F::modeTrimFixedRect},
                 {"view", F::modeView},              {"panorama", F::modePanorama},
                 {"seam", F::modeSeam},              {"enhance", F::modeEnhance},
                 {"crop", F::modeCrop}};
    for (const auto& m : modes) {
        CProjectWindow* pWindow = Reach(m.mode);
        QVERIFY2(pWindow, m.name);
        QVERIFY2(Fault().isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(m.name, Fault())));
        QStringList names, given;   // every command, and those that were enabled
        // Only the names are kept, because the actions themselves may be gone after the first
        // command that closes the window.
        for (const CPlace& place : Commands(pWindow)) names << place.where;
        for (const QString& name : names) {
            // A command that changed the window starts again from a window in the mode.
            if (!m_pFrame->isVisible()) m_pFrame->show();
            // The mode is read last, once pWindow has been matched with the active project, since
            // a command may have closed the window it pointed to.
            if (m_pFrame->Projects().size() != 1 || m_pFrame->ActiveProject() != pWindow || pWindow->GetMode() != m.mode) {
                CloseAll();
                pWindow = Reach(m.mode);
                QVERIFY2(pWindow, qPrintable(QStringLiteral("%1 again after %2").arg(m.name, name)));
            }
            QAction* pAction = nullptr;
            // Looks the action up afresh for every command. Context menus are opened only for
            // names that came from one; the other names need just the menus and toolbars.
            for (const CPlace& place : name.contains(QStringLiteral(" menu ")) ? ContextCommands(pWindow) : Commands(pWindow, false))
                if (place.where == name) pAction = place.pAction;
            // An entry may be missing or disabled by now, because earlier commands can change the
            // window without leaving the mode. Such entries are not counted as given.
            if (!pAction || !pAction->isEnabled() || skipped.contains(pAction->text())) continue;
            given << name;
            pAction->trigger();
            Settle();
            // The list of projects is consulted before the window is used, as the command may have
            // closed it. A context menu still open from the lookup is closed here.
            if (QMenu* pMenu = pWindow && m_pFrame->Projects().contains(pWindow) ? pWindow->LastMenu() : nullptr)
                pMenu->close();
            const QString fault = Fault();
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1, %2: %3").arg(m.name, name, fault)));
            // Forgets a window that has gone, so the next round builds a new one.
            if (!m_pFrame->Projects().contains(pWindow)) pWindow = nullptr;
        }
        // Without a minimum the test would also pass if the lookup found no commands at all.
        QVERIFY2(given.size() > 30, m.name);   // the mode's commands were found
        CloseAll();
    }
}

REGISTER_UI_TEST(EveryCommandTest);
#include "EveryCommandTest.moc"

// The settings dialogs of the Tools menu on real widgets, opened through
// the project window's actions and answered by timer.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "ModalDialogs.h"
#include "app/CWorkflow.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/CFixedSizeRect.h"
#include "stitch/CPanoramaImage.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectWindow.h"
#include "ui/CSettingsDialog.h"

namespace {

// Over the 40 x 30 photographs made here the largest value is 39 * 3 + 29 = 146, so the cast to a
// byte never wraps. The third argument makes no difference.
uint8_t Grey(int x, int y, int) { return uint8_t(x * 3 + y); }

// A shown project window with one photograph, under a host that records messages. The host scope
// is a member, so it is ready before the constructor's body makes the window, and it is still
// there when the destructor deletes the window.
struct CWindowFixture {
    CWindowFixture() {
        auto pDoc = std::make_unique<CPanoramaDoc>();
        pDoc->OnNewDocument();
        AddImage(pDoc.get(), &pDoc->m_importedImages, 40, 30, Grey);
        // The window takes over the document and the local pointer is empty afterwards; from here
        // on the project is reached through Doc().
        m_pWindow = new CProjectWindow(std::move(pDoc));
        m_pWindow->resize(500, 400);
        m_pWindow->show();
        // Done last, so that adding the photograph does not count as a change and IsModified()
        // tells only what a test did.
        Doc()->SetModifiedFlag(false);
    }
    ~CWindowFixture() { delete m_pWindow; }
    // The document belongs to the window, so the pointer is good only as long as the fixture
    // lives.
    CPanoramaDoc* Doc() const { return m_pWindow->GetProject(); }
    // Triggers the window's action and runs fn on its dialog, which fn closes.
    void Run(const char* action, const std::function<void(CSettingsDialog*)>& fn) {
        // Actions are found by object name, which must match exactly; an unknown name gives null
        // and fails the next check. By default a failed QVERIFY returns from Run alone, and the
        // calling test goes on with its next line.
        QAction* pAction = m_pWindow->findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY(pAction);
        QVERIFY(pAction->isEnabled());
        QVERIFY(AnswerDialog(pAction, fn));
    }
    CHostScope m_scope;
    CProjectWindow* m_pWindow;
};

// Finds a field by its object name, null if the dialog has none. The names are short and repeat
// between dialogs ("W" is in both the film and the trimming dialog), so the search starts from the
// dialog and not from the window.
QLineEdit* Field(QDialog* pDialog, const char* name) {
    return pDialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

}  // namespace

// Each test builds its own window and project, so none depends on the settings another has stored
// or on the order they run in.
class SettingsDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void OutOfRangeIsToldAndKeepsTheDialogOpen();
    void CancelStoresNothing();
    void EveryDialogStoresItsSettings();
    void TrimEdgesKeepTheUntrimmedSize();
    void TheToolsMenuOpensEachDialog();
    void EveryRangedFieldAtAndPastItsBounds();
    void TrimmingPropertiesReachTheImagesAndThePane();
    void TheStitchUsesTheLargerFilmSide();
};

// One field is wrong and another valid in the same dialog. Accept has to refuse both together and
// store both together once the wrong one is corrected, so the project never holds half of an
// answer.
void SettingsDialogsTest::OutOfRangeIsToldAndKeepsTheDialogOpen() {
    CWindowFixture f;
    f.Run("Alignment properties", [&](CSettingsDialog* pDialog) {
        QLineEdit* pMin = Field(pDialog, "Min overlap");
        QLineEdit* pLowRes = Field(pDialog, "Low res size");
        // One past the upper bound of 128.
        Type(pLowRes, QStringLiteral("129"));
        QCOMPARE(pLowRes->text(), QStringLiteral("129"));   // typed as it is, never clamped
        Type(pMin, QStringLiteral("50"));
        pDialog->accept();
        QVERIFY(pDialog->isVisible());
        // Compared as a whole list: exactly one message, although two fields were changed.
        QCOMPARE(f.m_scope.m_host.m_messages, std::vector<std::string>{"Please enter an integer between 2 and 128."});
        QCOMPARE(pDialog->focusWidget(), pLowRes);
        QCOMPARE(f.Doc()->m_nMinOverlap, 10);   // the valid field waits for the others
        QVERIFY(!f.Doc()->IsModified());
        // The validator takes digits only, so a letter never reaches the field.
        Type(pLowRes, QStringLiteral("1x"));
        QCOMPARE(pLowRes->text(), QStringLiteral("1"));
        pDialog->accept();
        // The first refusal's message is still in the list, so only the last entry is looked at.
        // The remaining 1 is just below the lower bound of 2.
        QCOMPARE(f.m_scope.m_host.m_messages.back(), std::string("Please enter an integer between 2 and 128."));
        Type(pLowRes, QStringLiteral("128"));
        pDialog->accept();
        QVERIFY(!pDialog->isVisible());
    });
    // Both values arrive with the one accepted answer, 50 having waited in its field through two
    // refusals.
    QCOMPARE(f.Doc()->m_nLowResSize, 128);
    QCOMPARE(f.Doc()->m_nMinOverlap, 50);
    QVERIFY(f.Doc()->IsModified());
}

void SettingsDialogsTest::CancelStoresNothing() {
    CWindowFixture f;
    f.Run("Film size", [](CSettingsDialog* pDialog) {
        // 50 is within the field's range of 1 to 1000, so only the cancelling keeps it out of the
        // project.
        Type(Field(pDialog, "W"), QStringLiteral("50"));
        pDialog->reject();
    });
    // 24 is the width the new project started with.
    QCOMPARE(f.Doc()->m_nFilmWidth, 24);
    QVERIFY(!f.Doc()->IsModified());
    QVERIFY(!f.Doc()->m_bLensSetByUser);
}

void SettingsDialogsTest::EveryDialogStoresItsSettings() {
    CWindowFixture f;
    f.Run("Film size", [](CSettingsDialog* pDialog) {
        // The two sides take opposite ends of the range, 1000 and 1, so a mix-up of the fields
        // would show.
        Type(Field(pDialog, "W"), QStringLiteral("1000"));
        Type(Field(pDialog, "H"), QStringLiteral("1"));
        pDialog->accept();
    });
    QCOMPARE(f.Doc()->m_nFilmWidth, 1000);
    QCOMPARE(f.Doc()->m_nFilmHeight, 1);
    QVERIFY(f.Doc()->IsModified());
    QVERIFY(f.Doc()->m_bLensSetByUser);   // the photographs' EXIF no longer overrides it
    f.Run("Blending properties", [](CSettingsDialog* pDialog) {
        // A search without a name returns the first check box found, so this relies on the
        // dialog's first one being the exposure setting.
        pDialog->findChild<QCheckBox*>()->setChecked(false);
        pDialog->accept();
    });
    QVERIFY(!f.Doc()->m_bAutoExposure);
    f.Run("Fine tuning properties", [](CSettingsDialog* pDialog) {
        QLineEdit* pTiles = Field(pDialog, "Tiles");
        // 3 is one below the minimum, so this accept is refused. The same dialog then takes 200
        // and the other choices, which shows that a refusal leaves it usable.
        Type(pTiles, QStringLiteral("3"));
        pDialog->accept();
        QVERIFY(pDialog->isVisible());
        Type(pTiles, QStringLiteral("200"));
        // The id of the checked button is what m_nTileMode holds afterwards.
        pDialog->findChild<QButtonGroup*>()->button(1)->setChecked(true);
        pDialog->findChild<QCheckBox*>()->setChecked(true);
        pDialog->accept();
    });
    QCOMPARE(f.Doc()->m_nTiles, 200);
    QCOMPARE(f.Doc()->m_nTileMode, 1);
    QVERIFY(f.Doc()->m_bAutoFineTune);
}

void SettingsDialogsTest::TrimEdgesKeepTheUntrimmedSize() {
    CWindowFixture f;
    // Set directly in the document before the dialog opens, which reads them as its starting
    // values: one side with a size, the other 0.
    f.Doc()->m_nTrimWidth = 200;
    f.Doc()->m_nTrimHeight = 0;
    f.Doc()->m_nTrimTool = 4;
    f.Run("Trimming properties", [](CSettingsDialog* pDialog) {
        QCOMPARE(pDialog->findChild<QButtonGroup*>()->checkedId(), 0);   // tool 4 shows "Corners"
        // W changes as soon as L is typed, from 200 to 190, with the dialog still open and nothing
        // stored yet.
        Type(Field(pDialog, "L"), QStringLiteral("20"));
        QCOMPARE(Field(pDialog, "W")->text(), QStringLiteral("190"));
        QCOMPARE(Field(pDialog, "H")->text(), QStringLiteral("0"));   // 0 stays: the size follows the region
        // One past the bound of 100. The second try uses the lower bound, -100, so the sign has to
        // be accepted too.
        Type(Field(pDialog, "B"), QStringLiteral("101"));
        pDialog->accept();
        QVERIFY(pDialog->isVisible());
        Type(Field(pDialog, "B"), QStringLiteral("-100"));
        // Button ids are not tool numbers: id 2 is stored as tool 1, as checked below.
        pDialog->findChild<QButtonGroup*>()->button(2)->setChecked(true);
        pDialog->accept();
    });
    CPanoramaDoc* pDoc = f.Doc();
    // A single message means that the second accept, with -100, raised none.
    QCOMPARE(f.m_scope.m_host.m_messages, std::vector<std::string>{"Please enter an integer between -100 and 100."});
    QCOMPARE(pDoc->m_nTrimWidth, 190);
    QCOMPARE(pDoc->m_nTrimLeft, 20);
    QCOMPARE(pDoc->m_nTrimBottom, -100);
    QCOMPARE(pDoc->m_nTrimTool, 1);
    QVERIFY(pDoc->IsModified());
}

// Goes through the main frame's menu and not through a project window alone. The frame is declared
// first because the host scope takes its address, and so the scope is also destroyed before it.
void SettingsDialogsTest::TheToolsMenuOpensEachDialog() {
    CMainFrame frame;
    CHostScope scope(&frame);
    frame.NewProject();
    // The command and the title differ only for the film dialog, "Film size" against "Film
    // dimensions".
    const struct {
        const char* command;
        const char* title;
    } rows[] = {
        {"Trimming properties", "Trimming properties"},   {"Film size", "Film dimensions"},
        {"Alignment properties", "Alignment properties"}, {"Blending properties", "Blending properties"},
        {"Fine tuning properties", "Fine tuning properties"}, {"Focal length", "Focal length"},
    };
    for (const auto& row : rows) {
        QAction* pItem = frame.Command(QString::fromLatin1(row.command));
        QVERIFY2(pItem, row.command);
        // The menu is never opened on screen, so its aboutToShow is emitted by hand; anything that
        // updates the items on that signal has then run before isEnabled() is asked.
        for (QAction* pMenu : frame.menuBar()->actions())
            if (pMenu->text() == QStringLiteral("&Tools")) emit pMenu->menu()->aboutToShow();
        QVERIFY2(pItem->isEnabled(), row.command);
        QString title;
        // Has to be set up before the trigger, which does not return until the modal dialog is
        // closed. If no dialog came up, title would stay empty and fail the comparison.
        OnNextModal([&](QWidget* p) {
            title = p->windowTitle();
            static_cast<QDialog*>(p)->reject();
        });
        pItem->trigger();
        QCOMPARE(title, QString::fromLatin1(row.title));
    }
    // Every dialog was rejected, so opening them all must leave the project unmodified.
    QVERIFY(!frame.ActiveProject()->GetProject()->IsModified());
}

// Each ranged field of the settings dialogs: a value past either bound is
// told, keeps the dialog open on that field and stores nothing; the bounds
// themselves are stored.
void SettingsDialogsTest::EveryRangedFieldAtAndPastItsBounds() {
    using D = CPanoramaDoc;
    const struct {
        const char* action;
        const char* field;
        const char* lo;
        const char* hi;
        const char* below;   // null: the field takes no sign, and its range starts at 0
        const char* above;
        const char* message;
        // Returns double so that whole and fractional settings can share one column.
        std::function<double(const D&)> stored;
    } rows[] = {
        {"Film size", "W", "1", "1000", "0", "1001", "Please enter an integer between 1 and 1000.",
         [](const D& d) { return d.m_nFilmWidth; }},
        {"Film size", "H", "1", "1000", "0", "1001", "Please enter an integer between 1 and 1000.",
         [](const D& d) { return d.m_nFilmHeight; }},
        {"Trimming properties", "W", "0", "10000", nullptr, "10001", "Please enter an integer between 0 and 10000.",
         [](const D& d) { return d.m_nTrimWidth; }},
        {"Trimming properties", "H", "0", "10000", nullptr, "10001", "Please enter an integer between 0 and 10000.",
         [](const D& d) { return d.m_nTrimHeight; }},
        {"Trimming properties", "T", "-100", "100", "-101", "101", "Please enter an integer between -100 and 100.",
         [](const D& d) { return d.m_nTrimTop; }},
        {"Trimming properties", "L", "-100", "100", "-101", "101", "Please enter an integer between -100 and 100.",
         [](const D& d) { return d.m_nTrimLeft; }},
        {"Trimming properties", "R", "-100", "100", "-101", "101", "Please enter an integer between -100 and 100.",
         [](const D& d) { return d.m_nTrimRight; }},
        {"Trimming properties", "B", "-100", "100", "-101", "101", "Please enter an integer between -100 and 100.",
         [](const D& d) { return d.m_nTrimBottom; }},
        {"Focal length", "Focal length (mm)", "1", "1000", "0.99", "1000.01",
         "Please enter a number between 1 and 1000.", [](const D& d) { return d.m_dFocalLength; }},
        {"Focal length", "Max step (mm)", "1", "100", "0.99", "100.01", "Please enter a number between 1 and 100.",
         [](const D& d) { return d.m_dMaxStep; }},
        {"Focal length", "Min step (mm)", "0.01", "1", "0.009", "1.01", "Please enter a number between 0.01 and 1.",
         [](const D& d) { return d.m_dMinStep; }},
        {"Alignment properties", "Low res size", "2", "128", "1", "129", "Please enter an integer between 2 and 128.",
         [](const D& d) { return d.m_nLowResSize; }},
        {"Alignment properties", "Search range", "1", "100", "0", "101", "Please enter an integer between 1 and 100.",
         [](const D& d) { return d.m_nSearchRange; }},
        {"Alignment properties", "Min overlap", "1", "100", "0", "101", "Please enter an integer between 1 and 100.",
         [](const D& d) { return d.m_nMinOverlap; }},
        {"Alignment properties", "Max overlap", "1", "100", "0", "101", "Please enter an integer between 1 and 100.",
         [](const D& d) { return d.m_nMaxOverlap; }},
        {"Fine tuning properties", "Tiles", "4", "200", "3", "201", "Please enter an integer between 4 and 200.",
         [](const D& d) { return d.m_nTiles; }},
    };
    // A new window for each row, because the trimming fields act on one another and a bound stored
    // by one row would be the next row's starting value.
    for (const auto& row : rows) {
        const QByteArray where = QByteArray(row.action) + " / " + row.field;
        CWindowFixture f;
        // Read from the project and not written in the table, so a changed default does not break
        // the test.
        const double before = row.stored(*f.Doc());
        f.Run(row.action, [&](CSettingsDialog* pDialog) {
            QLineEdit* pField = Field(pDialog, row.field);
            QVERIFY2(pField, where);
            // Tries the value below the range, then the one above; a null entry is skipped. For
            // "Min step (mm)" these are 0.009 and 1.01 around 0.01 to 1.
            for (const char* past : {row.below, row.above}) {
                if (!past) continue;
                // Emptied before each try, so the comparison below finds exactly the one message
                // of this accept.
                f.m_scope.m_host.m_messages.clear();
                Type(pField, QString::fromLatin1(past));
                QCOMPARE(pField->text(), QString::fromLatin1(past));   // typed as it is, never clamped
                pDialog->accept();
                QVERIFY2(pDialog->isVisible(), where);
                QCOMPARE(f.m_scope.m_host.m_messages, std::vector<std::string>{row.message});
                QCOMPARE(pDialog->focusWidget(), pField);
            }
            // Checked after both refusals, before the lower bound goes into the same, still open
            // dialog.
            QCOMPARE(row.stored(*f.Doc()), before);
            QVERIFY2(!f.Doc()->IsModified(), where);
            Type(pField, QString::fromLatin1(row.lo));
            pDialog->accept();
            QVERIFY2(!pDialog->isVisible(), where);
        });
        // The expected number is parsed from the text that was typed, so the table states each
        // bound once.
        QCOMPARE(row.stored(*f.Doc()), QByteArray(row.lo).toDouble());
        // The first dialog closed when it took the lower bound, so the upper one needs a second
        // dialog.
        f.Run(row.action, [&](CSettingsDialog* pDialog) {
            Type(Field(pDialog, row.field), QString::fromLatin1(row.hi));
            pDialog->accept();
            QVERIFY2(!pDialog->isVisible(), where);
        });
        QCOMPARE(row.stored(*f.Doc()), QByteArray(row.hi).toDouble());
        // Asked only now, because a lower bound could equal the starting value and change nothing.
        // The upper bound always differs from the lower one just stored, so by here there was a
        // change.
        QVERIFY2(f.Doc()->IsModified(), where);
    }
}

// Trimming properties in a trimming mode: the mode follows the tool, the
// trimmed images of the working list take the new size, and so does the
// tool's figure over the photograph being trimmed.
void SettingsDialogsTest::TrimmingPropertiesReachTheImagesAndThePane() {
    CWindowFixture f;
    CPanoramaDoc* pDoc = f.Doc();
    // A second photograph, so that the new size is seen to reach the whole working list and not
    // just one image.
    AddImage(pDoc, &pDoc->m_importedImages, 40, 30, Grey);
    auto act = [&](const char* name) { f.m_pWindow->findChild<QAction*>(QString::fromLatin1(name))->trigger(); };
    // Together these two leave both photographs in the working list and the window in the fixed
    // rectangle mode. They are triggered directly because there is no dialog to answer.
    act("Trim as-is");
    act("Trim rectangle");
    QCOMPARE(pDoc->m_workingImages.size(), size_t(2));
    // Puts a photograph from the imported list in the pane, which gives the tool's figure
    // something to lie over; the checks on the mode and the pane's target confirm it.
    f.m_pWindow->ShowImage(pDoc->m_importedImages[0], nullptr);
    QCOMPARE(f.m_pWindow->GetMode(), int(CChildFrame::modeTrimFixedRect));
    CImagePane* pPane = f.m_pWindow->GetPane();
    QVERIFY(pPane && pPane->GetTarget());
    // Trimming may already have marked the project as modified; cleared here, the flag checked
    // later speaks for the dialog alone.
    pDoc->SetModifiedFlag(false);
    // Counts the pane's decorations of one class. The argument is a null pointer that carries only
    // the type: with a CFixedSizeRect* the cast succeeds for those and gives null for the others.
    const auto figures = [pPane](auto* kind) {
        int n = 0;
        for (CDecoration* p : *pPane->GetDecorations()) n += dynamic_cast<decltype(kind)>(p) != nullptr;
        return n;
    };

    f.Run("Trimming properties", [](CSettingsDialog* pDialog) {
        QCOMPARE(pDialog->findChild<QButtonGroup*>()->checkedId(), 1);   // "Fixed size rectangle"
        Type(Field(pDialog, "W"), QStringLiteral("30"));
        Type(Field(pDialog, "H"), QStringLiteral("20"));
        pDialog->accept();
    });
    QCOMPARE(f.m_pWindow->GetMode(), int(CChildFrame::modeTrimFixedRect));
    // The photographs are 40 x 30, so 30 x 20 can only come from the dialog.
    for (CImage* p : pDoc->m_workingImages) {
        QCOMPARE(p->GetWidth(), 30);
        QCOMPARE(p->GetHeight(), 20);
    }
    QCOMPARE(figures(static_cast<CFixedSizeRect*>(nullptr)), 1);
    // Holds for every decoration in the pane, so no figure of the old size may be left beside the
    // new one.
    for (CDecoration* p : *pPane->GetDecorations()) QCOMPARE(p->GetSize(), CSize(30, 20));
    QVERIFY(pDoc->IsModified());

    // Another tool: the mode and the figure over the photograph follow.
    f.Run("Trimming properties", [](CSettingsDialog* pDialog) {
        pDialog->findChild<QButtonGroup*>()->button(0)->setChecked(true);   // "Corners"
        pDialog->accept();
    });
    // Button 0 is stored as tool 3 here, although the dialog also shows that button for tool 4.
    QCOMPARE(pDoc->m_nTrimTool, 3);
    QCOMPARE(f.m_pWindow->GetMode(), int(CChildFrame::modeTrimCorners));
    // Four markers, one for each corner, where there was a single rectangle before.
    QCOMPARE(figures(static_cast<CCorner*>(nullptr)), 4);
    QVERIFY(f.m_pWindow->findChild<QAction*>(QStringLiteral("Trim marking corners"))->isChecked());
    // Changing the tool alone leaves the trimmed images at the width they already had.
    for (CImage* p : pDoc->m_workingImages) QCOMPARE(p->GetWidth(), 30);
}

// The film dialog's two sides: whichever is the larger sets the focal
// length in pixels of the next stitch (the photographs' longer side, 200,
// times 25.25 mm over it).
void SettingsDialogsTest::TheStitchUsesTheLargerFilmSide() {
    // The larger side is the width, then the height, then neither, and it is 20 in each row. All
    // three must give 200 * 25.25 / 20 = 252.5 pixels; using the smaller side would give 505 in
    // the first two rows.
    const struct {
        const char* width;
        const char* height;
    } rows[] = {{"20", "10"}, {"10", "20"}, {"20", "20"}};
    for (const auto& row : rows) {
        CWindowFixture f;
        const CImageList views = AddOverlappingViews(f.Doc());
        f.Run("Film size", [&](CSettingsDialog* pDialog) {
            Type(Field(pDialog, "W"), QString::fromLatin1(row.width));
            Type(Field(pDialog, "H"), QString::fromLatin1(row.height));
            pDialog->accept();
        });
        // Stitches straight from the document the dialog has just written to, so the result
        // depends on the stored film size and not on the window's commands.
        CPanoramaImage* pPanorama = CWorkflow(f.Doc()).Stitch(views);
        QVERIFY(pPanorama);
        QCOMPARE(pPanorama->m_fFocalLength, float(200 * 25.25 / 20));
        f.Doc()->SetModifiedFlag(false);
    }
}

REGISTER_UI_TEST(SettingsDialogsTest);
#include "SettingsDialogsTest.moc"

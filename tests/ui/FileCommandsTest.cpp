// Save View As, image properties, notes, archives and auto save on real
// dialogs; the dialogs a command opens are answered by timer.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <tiffio.h>

#include "ModalDialogs.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CAutoSave.h"
#include "ui/CBusyGate.h"
#include "ui/CFileCommands.h"
#include "ui/CImagePane.h"
#include "ui/CImagePropertiesDialog.h"
#include "ui/CImageSizeWidget.h"
#include "ui/CNotesDialog.h"
#include "ui/CProjectWindow.h"
#include "ui/CSaveViewDialog.h"
#include "ui/CStripWidget.h"

namespace {

// The value depends on position only, and for the 30 by 20 image below it peaks at 29 * 5 + 19 =
// 164, so the cast does not wrap.
uint8_t Grey(int x, int y, int) { return uint8_t(x * 5 + y); }

// A project window of its own with one working image, shown in the pane.
struct CWindowFixture {
    // The document is filled before the window takes it over. Moving the unique_ptr hands on the
    // same object, so m_pImage stays valid, and from then on the document is reached through
    // Doc(). The modified flag is cleared last, so that a later IsModified() reflects only what
    // the test itself did.
    CWindowFixture() {
        auto pDoc = std::make_unique<CPanoramaDoc>();
        pDoc->OnNewDocument();
        pDoc->SetTitle("Panorama1");
        pDoc->m_strBaseTitle = "Panorama1";
        m_pImage = AddImage(pDoc.get(), &pDoc->m_workingImages, 30, 20, Grey);
        m_pWindow = new CProjectWindow(std::move(pDoc));
        m_pWindow->resize(500, 400);
        m_pWindow->show();
        m_pWindow->ShowImage(m_pImage, nullptr);
        m_pWindow->GetProject()->SetModifiedFlag(false);
    }
    ~CWindowFixture() { delete m_pWindow; }
    CPanoramaDoc* Doc() const { return m_pWindow->GetProject(); }
    // As a member it is built before the constructor body runs and destroyed after the destructor
    // body has deleted the window, so the host covers the window's whole life. Tests queue answers
    // in m_host and read the messages it collected.
    CHostScope m_scope;
    CImage* m_pImage;
    CProjectWindow* m_pWindow;
};

// Returns true only if the file opens and carries all three tags. The calls stop at the first
// missing tag, so after false the outputs may be partly filled. The handle is closed on both
// outcomes once it was opened.
bool TiffResolution(const QString& path, float& x, float& y, uint16_t& unit) {
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) return false;
    bool ok = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
              TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFClose(tif);
    return ok;
}

}  // namespace

// QtTest runs the private slots, so a test declared outside that section would not be run. Each
// test builds its own CWindowFixture, and none relies on what another left behind.
class FileCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void SaveViewAsAsksBeforeReplacingAndWritesTheResolution();
    void TheSizePanelRefusesNumbersThatAreNotPositive();
    void ImagePropertiesStoreModesAndResolution();
    void ContextMenusOfferPropertiesAndNotesForOneImage();
    void ProjectNotesMakeTheTitleAndKeepTheWindowSize();
    void ImageNotesKeepTheTextWhenTheWindowIsClosed();
    void AnArchiveLeavesTheModifiedFlagAsItWas();
    void AutoSaveRunsAfterTheCommandAndWaitsForModeRequests();
};

void FileCommandsTest::SaveViewAsAsksBeforeReplacingAndWritesTheResolution() {
    CWindowFixture f;
    QTemporaryDir dir;
    const QString path = dir.path() + "/view.tif";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so it is on disk before the dialog looks for it.
    std::ofstream(path.toStdString()) << "old";
    std::vector<int> stillOpen;
    // Registered before SaveViewAs, which does not return until its dialog has closed. A failing
    // check in here leaves only the lambda, not the test function.
    OnNextModal([&](QWidget* p) {
        auto* pDialog = dynamic_cast<CSaveViewDialog*>(p);
        QVERIFY(pDialog);
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Save View As"));
        // "Browse..." fills the field from the platform's dialog.
        f.m_scope.m_host.m_dialogResults.push_back({path.toStdString()});
        pDialog->Browse();
        QCOMPARE(pDialog->FileField()->text(), path);
        // The unit comes first because unit 0 disables the number fields. Choosing 1 is what ends
        // up as RESUNIT_INCH in the file.
        pDialog->SizePanel()->ChooseUnit(1);
        Type(pDialog->SizePanel()->Field(CImageSizePanel::kHorizontal), QStringLiteral("150"));
        // The answer has to be in place before accept(), which asks its question while it runs.
        // With No the dialog must stay open, and the visibility recorded next proves it.
        f.m_scope.m_host.m_answers = {IDNO};
        pDialog->accept();
        stillOpen.push_back(pDialog->isVisible());
        f.m_scope.m_host.m_answers = {IDYES};
        pDialog->accept();
    });
    QVERIFY(CFileCommands::SaveViewAs(f.m_pWindow));
    // Exactly one entry of 1 shows both that the callback ran and that the dialog was still
    // visible after No.
    QCOMPARE(stillOpen, std::vector<int>{1});
    const std::string question = path.toStdString() + " already exists.\n Do you want to replace it?";
    QCOMPARE(f.m_scope.m_host.m_messages, (std::vector<std::string>{question, question}));   // No, then Yes
    float x = 0, y = 0;
    uint16_t unit = 0;
    // The file started as the text "old", which is no TIFF, so opening it here also proves that it
    // was replaced.
    QVERIFY(TiffResolution(path, x, y, unit));
    QCOMPARE(x, 150.0f);
    QCOMPARE(y, 150.0f);   // isometric: the image had equal resolutions
    QCOMPARE(unit, uint16_t(RESUNIT_INCH));

    // A name without an extension becomes a ".tif"; an unknown one writes nothing.
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("view.xyz")}) {
        // Capturing the loop's name by reference works because the command below runs its dialog
        // within the same pass.
        OnNextModal([&](QWidget* p) {
            auto* pDialog = static_cast<CSaveViewDialog*>(p);
            pDialog->FileField()->setText(dir.path() + "/" + name);
            pDialog->accept();
        });
        CFileCommands::SaveViewAs(f.m_pWindow);
    }
    QVERIFY(QFileInfo::exists(dir.path() + "/plain.tif"));
    QVERIFY(!QFileInfo::exists(dir.path() + "/view.xyz"));
    // The log is not cleared in this test, so the two are the replace questions from the first
    // dialog.
    QCOMPARE(f.m_scope.m_host.m_messages.size(), size_t(2));   // no message for either
}

void FileCommandsTest::TheSizePanelRefusesNumbersThatAreNotPositive() {
    CWindowFixture f;
    f.m_pImage->m_nResolutionUnit = 1;
    f.m_pImage->m_fXResolution = f.m_pImage->m_fYResolution = 300;
    // Shown directly instead of through the command, so the test keeps control after a refused
    // accept() and can inspect the fields.
    CSaveViewDialog dialog(f.Doc(), f.m_pImage);
    dialog.show();
    dialog.activateWindow();
    // Fields receive focus events only in an active window, and the edits below take effect as a
    // field loses focus.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.FileField()->setText(QStringLiteral("/nonexistent-folder/out.tif"));
    CImageSizeWidget* pPanel = dialog.SizePanel();
    // 30 pixels at 300 per inch make 0.10 inch.
    QCOMPARE(pPanel->Field(CImageSizePanel::kWidth)->text(), QStringLiteral("0.10"));
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-1")}) {
        Type(pPanel->Field(CImageSizePanel::kVertical), bad);
        pPanel->Field(CImageSizePanel::kWidth)->setFocus();   // leaves the field
        // Cleared after the focus change, so the list holds only what accept() reports. The exact
        // comparison also shows that the number is refused without a word about the missing
        // folder.
        f.m_scope.m_host.m_messages.clear();
        dialog.accept();
        QCOMPARE(f.m_scope.m_host.m_messages, std::vector<std::string>{"Please enter a positive number."});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), pPanel->Field(CImageSizePanel::kVertical));
        // The refused text is selected as a whole, ready to be typed over.
        QCOMPARE(pPanel->Field(CImageSizePanel::kVertical)->selectedText(), bad);
    }
    // Typing a width sets the resolution; with Isometric the other one too.
    QVERIFY(pPanel->Isometric()->isChecked());
    Type(pPanel->Field(CImageSizePanel::kWidth), QStringLiteral("0.05"));
    // Moving the focus applies the width: 30 pixels over 0.05 inch give 600. The vertical field,
    // which still held "-1" from the loop, is overwritten with the same value.
    pPanel->Field(CImageSizePanel::kHeight)->setFocus();
    QCOMPARE(pPanel->Field(CImageSizePanel::kHorizontal)->text(), QStringLiteral("600.0"));
    QCOMPARE(pPanel->Field(CImageSizePanel::kVertical)->text(), QStringLiteral("600.0"));
    // Unknown units: resolutions show 1 and nothing can be edited.
    pPanel->ChooseUnit(0);
    QCOMPARE(pPanel->Field(CImageSizePanel::kHorizontal)->text(), QStringLiteral("1"));
    QVERIFY(!pPanel->Field(CImageSizePanel::kWidth)->isEnabled());
    QVERIFY(!pPanel->Isometric()->isEnabled());
}

void FileCommandsTest::ImagePropertiesStoreModesAndResolution() {
    CWindowFixture f;
    {
        CImagePropertiesDialog dialog(f.m_pImage);
        QVERIFY(!dialog.ProjectGroup()->isEnabled());   // no recipe: pixels are always saved
    }
    // Set before the second dialog is built, since each dialog is checked just as its constructor
    // leaves it.
    f.m_pImage->m_bHasRecipe = true;
    CImagePropertiesDialog dialog(f.m_pImage);
    QVERIFY(dialog.ProjectGroup()->isEnabled());
    QCOMPARE(dialog.ProjectModes()->checkedId(), 2);
    dialog.ProjectModes()->button(0)->setChecked(true);
    dialog.ArchiveModes()->button(1)->setChecked(true);
    dialog.SizePanel()->ChooseUnit(2);
    // The dialog was never shown; accept() alone copies the choices into the image.
    dialog.accept();
    QCOMPARE(f.m_pImage->m_nProjectSaveMode, 0);
    QCOMPARE(f.m_pImage->m_nArchiveSaveMode, 1);
    QCOMPARE(f.m_pImage->m_nResolutionUnit, 2);

    // The command marks the project modified on OK only.
    for (bool bOk : {false, true}) {
        // Cancel goes first: after an OK the flag would already be set and Cancel could prove
        // nothing. Its clear flag also shows that accepting the dialog directly, as above, does
        // not mark the project.
        OnNextModal([bOk](QWidget* p) { bOk ? static_cast<QDialog*>(p)->accept() : static_cast<QDialog*>(p)->reject(); });
        QCOMPARE(CFileCommands::EditImageProperties(f.m_pWindow, f.m_pImage), bOk);
        QCOMPARE(f.Doc()->IsModified(), bOk);
    }
}

void FileCommandsTest::ContextMenusOfferPropertiesAndNotesForOneImage() {
    CWindowFixture f;
    CStripWidget* pStrip = f.m_pWindow->GetStrip();
    // The point lies 5 pixels inside the first item, given once in viewport and once in screen
    // coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, {pStrip->ItemLeft(0) + 5, 50},
                            pStrip->viewport()->mapToGlobal(QPoint(pStrip->ItemLeft(0) + 5, 50)));
    // sendEvent delivers synchronously, so the menu can be looked up as soon as it returns, while
    // it is still open.
    QApplication::sendEvent(pStrip->viewport(), &event);
    QMenu* pMenu = f.m_pWindow->findChild<QMenu*>(QStringLiteral("menu186"));
    QVERIFY(pMenu);
    QStringList enabled;
    for (QAction* p : pMenu->actions())
        if (p->isEnabled()) enabled << p->text();
    QVERIFY(enabled.contains(QStringLiteral("&Properties")));
    QVERIFY(enabled.contains(QStringLiteral("&Notes")));
    pMenu->close();
}

void FileCommandsTest::ProjectNotesMakeTheTitleAndKeepTheWindowSize() {
    CWindowFixture f;
    OnNextModal([](QWidget* p) {
        auto* pDialog = static_cast<CNotesDialog*>(p);
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Project notes"));
        QTest::keyClicks(pDialog->Editor(), QStringLiteral("a"));
        QTest::keyClick(pDialog->Editor(), Qt::Key_Return);   // a line break, not OK
        QTest::keyClicks(pDialog->Editor(), QStringLiteral("b"));
        QVERIFY(pDialog->isVisible());
        pDialog->resize(333, 222);
        pDialog->accept();
    });
    QVERIFY(CFileCommands::EditProjectNotes(f.m_pWindow));
    // The line break between the two notes lines appears as " - " in the title.
    QCOMPARE(f.m_pWindow->windowTitle(), QStringLiteral("Panorama1 - a - b"));
    QCOMPARE(f.Doc()->m_nNotesWidth, 333);
    QCOMPARE(f.Doc()->m_nNotesHeight, 222);
    QVERIFY(f.Doc()->IsModified());
    // The next time opens at that size; emptying the notes restores the title.
    OnNextModal([](QWidget* p) {
        auto* pDialog = static_cast<CNotesDialog*>(p);
        QCOMPARE(pDialog->size(), QSize(333, 222));
        QCOMPARE(pDialog->Editor()->toPlainText(), QStringLiteral("a\nb"));
        pDialog->Editor()->clear();
        pDialog->accept();
    });
    CFileCommands::EditProjectNotes(f.m_pWindow);
    QCOMPARE(f.m_pWindow->windowTitle(), QStringLiteral("Panorama1"));
}

void FileCommandsTest::ImageNotesKeepTheTextWhenTheWindowIsClosed() {
    CWindowFixture f;
    OnNextModal([](QWidget* p) {
        auto* pDialog = static_cast<CNotesDialog*>(p);
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Notes for  image"));
        QTest::keyClicks(pDialog->Editor(), QStringLiteral("sunset"));
        // Closing counts as OK here, unlike QDialog's usual reject: the command returns true and
        // the text is stored.
        pDialog->close();   // the close button
    });
    // Runs before the dialog opens, although it stands below the callback. The empty name leaves
    // the two spaces in the expected title.
    f.m_pImage->SetName("");
    QVERIFY(CFileCommands::EditImageNotes(f.m_pWindow, f.m_pImage));
    QCOMPARE(f.m_pImage->GetNotes(), std::string("sunset"));
    // Escape discards.
    OnNextModal([](QWidget* p) {
        auto* pDialog = static_cast<CNotesDialog*>(p);
        QTest::keyClicks(pDialog->Editor(), QStringLiteral(" at sea"));
        QTest::keyClick(pDialog, Qt::Key_Escape);
    });
    QVERIFY(!CFileCommands::EditImageNotes(f.m_pWindow, f.m_pImage));
    QCOMPARE(f.m_pImage->GetNotes(), std::string("sunset"));
}

void FileCommandsTest::AnArchiveLeavesTheModifiedFlagAsItWas() {
    CWindowFixture f;
    QTemporaryDir dir;
    // Gives the project a path of its own, so the loop can check that writing an archive does not
    // switch the document over to the archive's file.
    QVERIFY(f.Doc()->SaveAs((dir.path() + "/project.pan").toStdString()));
    // Both states are needed: true shows that archiving does not clear the flag, false that it
    // does not set it. Each pass writes its own file, so the existence check cannot be met by the
    // earlier archive.
    for (bool bModified : {true, false}) {
        f.Doc()->SetModifiedFlag(bModified);
        const std::string archive = (dir.path() + (bModified ? "/a.pan" : "/b.pan")).toStdString();
        f.m_scope.m_host.m_dialogResults.push_back({archive});
        QVERIFY(CFileCommands::SaveArchive(f.m_pWindow));
        QVERIFY(QFileInfo::exists(QString::fromStdString(archive)));
        QCOMPARE(f.Doc()->IsModified(), bModified);
        QCOMPARE(f.Doc()->GetPathName(), (dir.path() + "/project.pan").toStdString());
    }
}

void FileCommandsTest::AutoSaveRunsAfterTheCommandAndWaitsForModeRequests() {
    CWindowFixture f;
    QTemporaryDir dir;
    CAutoSave* pAutoSave = CAutoSave::Of(f.Doc());
    QVERIFY(pAutoSave);
    f.Doc()->m_bAutoSave = true;

    // Untitled: never saved automatically.
    f.Doc()->SetModifiedFlag(true);
    // Waiting runs the event loop, which gives an automatic save the chance to happen if one were
    // due.
    QTest::qWait(30);
    QCOMPARE(pAutoSave->SaveCount(), 0);
    QVERIFY(f.Doc()->IsModified());

    const std::string path = (dir.path() + "/project.pan").toStdString();
    QVERIFY(f.Doc()->SaveAs(path));
    {
        // While the guard lives, even processing the pending events must not save. Leaving the
        // block releases it, and the save follows from the event loop. The count of 0 also shows
        // that the explicit SaveAs is not counted.
        CBusyGate::CGuard command;   // the change is made by a running command
        f.Doc()->SetModifiedFlag(true);
        QCoreApplication::processEvents();
        QCOMPARE(pAutoSave->SaveCount(), 0);
    }
    QTRY_COMPARE(pAutoSave->SaveCount(), 1);
    QVERIFY(!f.Doc()->IsModified());

    bool bPending = true;
    // The hook reads the local variable at every call, so flipping bPending is enough to change
    // its answer.
    pAutoSave->m_hasPendingRequest = [&bPending] { return bPending; };
    f.Doc()->SetModifiedFlag(true);
    QTest::qWait(50);
    QCOMPARE(pAutoSave->SaveCount(), 1);
    // Nothing announces this change, and the document is not marked again, so the second save
    // shows that auto save keeps asking by itself.
    bPending = false;
    QTRY_COMPARE(pAutoSave->SaveCount(), 2);
    QVERIFY(!f.Doc()->IsModified());
}

REGISTER_UI_TEST(FileCommandsTest);
#include "FileCommandsTest.moc"

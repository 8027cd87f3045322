// Projects in the main window: opening a saved project, its thumbnails
// computed outside painting, a panorama shown with its seams, bad files.
#include <QMdiArea>
#include <QScrollBar>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>
#include <fstream>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "app/CWorkflow.h"
#include "image/decorations/CDecoration.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"

namespace {

// Three overlapping photographs imported from files, trimmed as they are,
// stitched and saved: what the command-line tool makes.
std::string MakeProject(const QString& dir) {
    CPanoramaDoc doc;
    // The cast is unchecked, so the caller must already have a CHostScope alive that makes the
    // recording host the current one.
    auto* pHost = static_cast<CRecordingHost*>(CHost::Get());
    // The photo paths answer the file dialog that ImportImages asks the host for, so they must be
    // queued before that call.
    pHost->m_dialogResults.push_back(WriteOverlappingPhotos(dir));
    doc.ImportImages();
    CWorkflow workflow(&doc);
    workflow.TrimAsIs();
    workflow.Stitch(CImageList(doc.m_workingImages));
    const std::string project = (dir + "/project.pan").toStdString();
    doc.SaveAs(project);
    return project;
}

// Looks only at the direct entries of each top-level menu, not at submenus. The text must match
// exactly, including the ampersand and the dots, as in "&Open...". The first match wins, and null
// is returned when there is none.
QAction* FindAction(QMenuBar* pBar, const QString& text) {
    for (QAction* pMenu : pBar->actions())
        if (pMenu->menu())
            for (QAction* p : pMenu->menu()->actions())
                if (p->text() == text) return p;
    return nullptr;
}

}  // namespace

// Each test builds its own frame and then a CHostScope on it. Locals are destroyed in reverse
// order, so the scope ends while the frame it points to still exists.
class ProjectWindowTest : public QObject {
    Q_OBJECT
private slots:
    void OpensASavedProjectAndShowsItsPanoramaWithSeams();
    void AFileThatIsNoProjectOpensNothing();
    void ClosingAModifiedProjectAsksToSave();
    void TheToolbarHoldsTheCommandsInTheirOrder();
};

void ProjectWindowTest::OpensASavedProjectAndShowsItsPanoramaWithSeams() {
    QTemporaryDir dir;
    CMainFrame frame;
    CHostScope scope(&frame);
    const std::string path = MakeProject(dir.path());
    frame.resize(900, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    // File > Open, answered through the host.
    scope.m_host.m_dialogResults.push_back({path});
    FindAction(frame.menuBar(), QStringLiteral("&Open..."))->trigger();
    QCOMPARE(frame.Projects().size(), 1);
    CProjectWindow* pWindow = frame.ActiveProject();
    QVERIFY(pWindow);
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("project.pan"));
    CStripWidget* pStrip = pWindow->GetStrip();
    // Three photographs plus the stitched panorama make four items, so index 3 below is the
    // panorama.
    QCOMPARE(pStrip->GetCount(), 4);

    // The photographs are read when the strip first paints, not inside the paint.
    QVERIFY(pStrip->NeedsPreparing());
    // Polls with the event loop running, which gives the strip the chance to paint and then read
    // the photographs.
    QTRY_VERIFY(!pStrip->NeedsPreparing());
    QTest::qWait(20);
    const QImage strip = pStrip->viewport()->grab().toImage();
    // A point 20 pixels inside the second item; pure white there would mean that only background
    // was painted.
    const int x = pStrip->ItemLeft(1) + 20;
    QVERIFY2(strip.pixel(x, 60) != qRgb(255, 255, 255), "the second thumbnail is drawn");

    // A double click on the panorama shows it 1:1 with its two seams.
    QTest::mouseDClick(pStrip->viewport(), Qt::LeftButton, {}, {pStrip->ItemLeft(3) + 10, 60});
    CImagePane* pPane = pWindow->GetPane();
    QVERIFY(dynamic_cast<CPanoramaImage*>(pPane->GetImage()));
    // Three photographs in a row meet at two places, hence two seams.
    QCOMPARE(int(pPane->GetDecorations()->size()), 2);
    for (CDecoration* p : *pPane->GetDecorations()) QVERIFY(pPane->IsSeam(p));
    // At 1:1 an image wider than the viewport must be scrollable; a narrower one passes by the
    // second condition, whatever the scroll range.
    QVERIFY(pPane->horizontalScrollBar()->maximum() > 0 || pPane->GetImage()->GetWidth() <= pPane->viewport()->width());
    // Opening, preparing thumbnails and showing the panorama must not count as changes, or closing
    // would ask to save.
    QVERIFY(!pWindow->GetProject()->IsModified());
}

void ProjectWindowTest::AFileThatIsNoProjectOpensNothing() {
    QTemporaryDir dir;
    CMainFrame frame;
    CHostScope scope(&frame);
    const std::string path = (dir.path() + "/broken.pan").toStdString();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before OpenProject reads it.
    std::ofstream(path) << "not a project";
    QCOMPARE(frame.OpenProject(QString::fromStdString(path)), nullptr);
    QCOMPARE(scope.m_host.m_messages.size(), size_t(1));
    QVERIFY(frame.Projects().isEmpty());
    QCOMPARE(frame.OpenProject(dir.path() + "/missing.pan"), nullptr);
    // The messages add up: one for the broken file, a second for the missing one.
    QCOMPARE(scope.m_host.m_messages.size(), size_t(2));
}

void ProjectWindowTest::ClosingAModifiedProjectAsksToSave() {
    CMainFrame frame;
    CHostScope scope(&frame);
    frame.show();
    CProjectWindow* pWindow = frame.NewProject();
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("Panorama1"));
    pWindow->GetProject()->SetModifiedFlag(true);
    // The answer is set before closing, because the question is asked during the close call.
    // Cancel must leave the project open.
    scope.m_host.m_answers = {IDCANCEL};
    frame.GetWorkArea()->closeActiveSubWindow();
    QCOMPARE(scope.m_host.m_messages, std::vector<std::string>{"Save changes to Panorama1?"});
    QCOMPARE(frame.Projects().size(), 1);
    scope.m_host.m_answers = {IDNO};
    frame.GetWorkArea()->closeActiveSubWindow();
    // Polled, so the window may leave the list later than the close call returns.
    QTRY_COMPARE(frame.Projects().size(), 0);
    // Numbering goes on after a close: Panorama1 is gone, yet its number isn't reused.
    QCOMPARE(frame.NewProject()->windowTitle(), QStringLiteral("Panorama2"));
}

void ProjectWindowTest::TheToolbarHoldsTheCommandsInTheirOrder() {
    CMainFrame frame;
    CHostScope scope(&frame);
    CProjectWindow* pWindow = frame.NewProject();
    QStringList buttons;
    for (QAction* p : pWindow->GetToolBar()->actions()) {
        // Separators become "-", so the comparison covers the grouping as well as the order.
        buttons << (p->isSeparator() ? QStringLiteral("-") : p->toolTip());
        QVERIFY2(p->isSeparator() || !p->icon().isNull(), qPrintable(p->toolTip()));
    }
    // The whole list is compared, so adding, renaming or moving a button or separator means
    // changing it here too.
    const QStringList expected = {
        "Import images", "Show imported images", "-", "Rotate right 90", "Rotate left 90", "Rotate 180", "-",
        "Trim marking corners", "Trim rectangle", "Trim as-is", "-", "Stitch", "Crop", "Enhance", "Resize",
        "Improve quality", "-", "Fine tune", "Approve", "Delete selected", "-", "Trimming properties", "Film size",
        "Focal length", "Alignment properties", "Blending properties", "Fine tuning properties", "-", "Color panel",
        "Positive/negative", "Histogram"};
    QCOMPARE(buttons, expected);
}

// The moc file is included below because the Q_OBJECT class is declared in this source file rather
// than in a header.
REGISTER_UI_TEST(ProjectWindowTest);
#include "ProjectWindowTest.moc"

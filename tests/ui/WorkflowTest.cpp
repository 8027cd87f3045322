// A whole stitch with the mouse and keys on real widgets: import, trimming
// by corners, approving and stepping on, stitching, the context menus,
// saving for the command-line tool, deleting under a panorama, rotating.
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/Cursors.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectCommands.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"

namespace {
using F = CChildFrame;

QStringList Texts(QMenu* pMenu) {
    QStringList texts;
    for (QAction* p : pMenu->actions()) texts << p->text();
    return texts;
}

QPoint Centre(CStripWidget* pStrip, int item) { return {pStrip->ItemLeft(item) + pStrip->ItemWidth(item) / 2, 60}; }

}  // namespace

class WorkflowTest : public QObject {
    Q_OBJECT
private slots:
    void AStitchWithTheMouseFromPhotographsToAPanorama();
};

void WorkflowTest::AStitchWithTheMouseFromPhotographsToAPanorama() {
    QTemporaryDir dir;
    CMainFrame frame;
    CHostScope scope(&frame);
    frame.resize(1000, 720);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CProjectWindow* pWindow = frame.NewProject();
    CPanoramaDoc* pDoc = pWindow->GetProject();
    QCOMPARE(pWindow->GetMode(), int(F::modeImported));
    auto act = [pWindow](F::ECommand c) { return pWindow->GetCommands()->Action(c); };

    // Import three photographs at once.
    scope.m_host.m_dialogResults.push_back(WriteOverlappingPhotos(dir.path()));
    QVERIFY(act(F::cmdImport)->isEnabled());
    act(F::cmdImport)->trigger();
    CStripWidget* pImported = pWindow->GetLowerStripWidget();
    QVERIFY(pImported);
    QCOMPARE(pImported->GetCount(), 3);

    // A double click on the first: corner trimming, the corner cursors in
    // order, Space passing one by.
    QTest::mouseDClick(pImported->viewport(), Qt::LeftButton, {}, Centre(pImported, 0));
    QCOMPARE(pWindow->GetMode(), int(F::modeTrimCorners));
    CImagePane* pPane = pWindow->GetPane();
    QVERIFY(pPane);
    QCOMPARE(pPane->GetImage(), pDoc->m_importedImages[0]);
    QWidget* pPort = pPane->viewport();
    // The cursor names the corner a click places; Space passes one by.
    auto move = [pPort](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), pPort->mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::NoButton, {});
        QApplication::sendEvent(pPort, &event);
    };
    auto place = [&](QPoint at, CursorId expected) {
        move(at);
        QCOMPARE(pPane->GetCursor(), expected);
        QTest::mouseClick(pPort, Qt::LeftButton, {}, at);
        move({100, 75});   // away from the marker
    };
    const QPoint tl(2, 2), tr(198, 2), br(198, 148), bl(2, 148);
    place(tl, kCursorCornerTopLeft);
    QTest::keyClick(pPane, Qt::Key_Space);   // the top right later
    place(br, kCursorCornerBottomRight);
    place(bl, kCursorCornerBottomLeft);
    QTest::keyClick(pPane, Qt::Key_Space);   // past the top left, placed already
    place(tr, kCursorCornerTopRight);
    int corners = 0;
    for (CDecoration* p : *pPane->GetDecorations()) corners += dynamic_cast<CCorner*>(p) != nullptr;
    QCOMPARE(corners, 4);

    act(F::cmdApprove)->trigger();
    QCOMPARE(pDoc->m_workingImages.size(), size_t(1));
    QCOMPARE(pDoc->m_workingImages[0]->GetName(), std::string("trimmed"));
    QCOMPARE(pWindow->GetStrip()->GetCount(), 1);

    // Alt+Right prepares the next photograph; its corners approved the same way.
    QApplication::setActiveWindow(&frame);
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    pPane->setFocus();
    QTest::keyClick(pPane, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(pPane->GetImage(), pDoc->m_importedImages[1]);
    QVERIFY(pWindow->GetTarget());
    for (QPoint at : {tl, tr, br, bl}) {
        move(at);
        QTest::mouseClick(pPort, Qt::LeftButton, {}, at);
        move({100, 75});
    }
    act(F::cmdApprove)->trigger();
    QCOMPARE(pDoc->m_workingImages.size(), size_t(2));
    QCOMPARE(pDoc->m_workingImages[1]->GetWidth(), pDoc->m_workingImages[0]->GetWidth());

    // Stitch: panorama mode with the panorama in the working list and its seam.
    act(F::cmdStitch)->trigger();
    QCOMPARE(pWindow->GetMode(), int(F::modePanorama));
    QCOMPARE(pDoc->m_workingImages.size(), size_t(3));
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(pDoc->m_workingImages[2]);
    QVERIFY(pPanorama);
    QCOMPARE(pPane->GetImage(), pPanorama);
    QCOMPARE(int(pPane->GetDecorations()->size()), 1);
    QVERIFY(!act(F::cmdStitch)->isEnabled());

    // Right clicks: the panorama's menu and the thumbnail menu.
    QTest::mouseClick(pPort, Qt::LeftButton, {}, {20, 20});
    QContextMenuEvent onPanorama(QContextMenuEvent::Mouse, {20, 20}, pPort->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(pPort, &onPanorama);
    QCOMPARE(pWindow->LastContextMenu(), 187);
    QCOMPARE(Texts(pWindow->LastMenu()), (QStringList{"&Approve", "&Fine tune", "&Clear fine tuning",
                                                       "Re-&stitch", "&Properties", "&Notes"}));
    QVERIFY(pWindow->LastMenu()->actions()[0]->isEnabled());
    pWindow->LastMenu()->close();
    CStripWidget* pWorking = pWindow->GetStrip();
    QContextMenuEvent onThumbnail(QContextMenuEvent::Mouse, Centre(pWorking, 0),
                                  pWorking->viewport()->mapToGlobal(Centre(pWorking, 0)));
    QApplication::sendEvent(pWorking->viewport(), &onThumbnail);
    QCOMPARE(pWindow->LastContextMenu(), 186);
    QCOMPARE(Texts(pWindow->LastMenu()), (QStringList{"Show &image", "Show &source", "&Properties", "&Notes"}));
    QVERIFY(pWindow->LastMenu()->actions()[1]->isEnabled());   // a trimmed image has a source
    pWindow->LastMenu()->close();

    // A panorama reads no file: it cannot be turned.
    pWorking->setFocus();
    QTest::mouseClick(pWorking->viewport(), Qt::LeftButton, {}, Centre(pWorking, 2));
    pWindow->GetCommands()->Refresh();
    QVERIFY(!act(F::cmdRotateRight)->isEnabled());

    // Saved, the project reads back in the command-line tool with its images.
    const std::string path = (dir.path() + "/workflow.pan").toStdString();
    scope.m_host.m_dialogResults.push_back({path});
    QVERIFY(frame.SaveProject(pWindow, true));
    QProcess cli;
    cli.start(QStringLiteral(VISTALOOM_BINARY_DIR "/vistaloom-cli"), {"info", QString::fromStdString(path)});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QString info = QString::fromLocal8Bit(cli.readAllStandardOutput());
    QVERIFY2(info.contains(QStringLiteral("3 imported, 3 working")), qPrintable(info));
    const QString trimmed = QStringLiteral("CCropImage \"trimmed\" %1 x %2")
                                .arg(pDoc->m_workingImages[0]->GetWidth())
                                .arg(pDoc->m_workingImages[0]->GetHeight());
    QVERIFY2(info.count(trimmed) == 2, qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("CPanoramaImage \"stitched\"")), qPrintable(info));

    // Deleting a trimmed image under the panorama detaches the panorama, still drawn.
    QTest::mouseClick(pWorking->viewport(), Qt::LeftButton, {}, Centre(pWorking, 0));
    act(F::cmdDeleteSelected)->trigger();
    QCOMPARE(pDoc->m_workingImages.size(), size_t(2));
    QCOMPARE(pDoc->m_workingImages[1], static_cast<CImage*>(pPanorama));
    QVERIFY(!pPanorama->m_bHasRecipe);
    QCOMPARE(pPane->GetImage(), pPanorama);
    QTest::qWait(50);
    QVERIFY(pPane->LastPicture().pixel(30, 30) != qRgb(255, 255, 255));

    // A photograph read from a file turns; a quarter turn swaps its sides.
    act(F::cmdShowImported)->trigger();
    pImported = pWindow->GetLowerStripWidget();
    QVERIFY(pImported);
    // The two strips hold one selection between them.
    QTest::mouseClick(pWorking->viewport(), Qt::LeftButton, {}, Centre(pWorking, 0));
    QCOMPARE(pWorking->GetSelection()->size(), size_t(1));
    QTest::mouseClick(pImported->viewport(), Qt::LeftButton, {}, Centre(pImported, 2));
    QVERIFY(pWorking->GetSelection()->empty());
    QCOMPARE(pImported->GetSelection()->size(), size_t(1));
    QVERIFY(act(F::cmdRotateRight)->isEnabled());
    pDoc->SetModifiedFlag(false);
    act(F::cmdRotateRight)->trigger();
    QCOMPARE(pDoc->m_importedImages[2]->GetWidth(), 150);
    QCOMPARE(pDoc->m_importedImages[2]->GetHeight(), 200);
    QVERIFY(pDoc->IsModified());
    act(F::cmdRotate180)->trigger();
    QCOMPARE(pDoc->m_importedImages[2]->GetWidth(), 150);
    pDoc->SetModifiedFlag(false);
}

REGISTER_UI_TEST(WorkflowTest);
#include "WorkflowTest.moc"

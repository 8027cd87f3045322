// Editing one seam of a stitched panorama on real widgets: the edit handle,
// the arrow keys, measuring rectangles, the pair's menu, Approve and Next.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "image/decorations/CAlignRect.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"
#include "ui/CBusyGate.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectCommands.h"
#include "ui/CProjectWindow.h"

namespace {
using F = CChildFrame;

void SendMouse(QWidget* pPort, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), pPort->mapToGlobal(QPointF(at)), button, held, {});
    QApplication::sendEvent(pPort, &event);
}

// A left-button drag in the pane's viewport, client coordinates.
void Drag(QWidget* pPort, QPoint from, QPoint to) {
    SendMouse(pPort, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    SendMouse(pPort, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pPort, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(pPort, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

int AlignImages(const CPanoramaDoc* pDoc) {
    return int(std::count_if(pDoc->m_allImages.begin(), pDoc->m_allImages.end(),
                             [](CImage* p) { return dynamic_cast<CAlignImage*>(p) != nullptr; }));
}

QPoint ToClient(CImagePane* pPane, int x, int y) {
    const CPoint scroll = pPane->GetScrollPosition();
    return {x - scroll.x, y - scroll.y};
}

// A click on the top edge of the seam between elements k and k + 1, and
// the posted change to seam mode.
bool ClickEditHandle(CProjectWindow* pWindow, CPanoramaImage* pPanorama, int k) {
    CImagePane* pPane = pWindow->GetPane();
    const CSeam* pSeam = pPanorama->FindSeam(pPanorama->m_listImages[size_t(k)], pPanorama->m_listImages[size_t(k) + 1]);
    if (!pSeam) return false;
    const QPoint at = ToClient(pPane, pSeam->m_x + pSeam->m_cx / 2, pSeam->m_y + 2);
    Drag(pPane->viewport(), at, at);
    if (pWindow->GetMode() != F::modeNone) return false;
    return QTest::qWaitFor([pWindow] { return pWindow->GetMode() == F::modeSeam; });
}

}  // namespace

class SeamEditTest : public QObject {
    Q_OBJECT
private slots:
    void ASeamEditedWithTheKeysAndRectangles();
    void EscapeDuringARestitchLeavesThePanoramaAsItWas();
};

void SeamEditTest::ASeamEditedWithTheKeysAndRectangles() {
    CShownProject shown;
    QVERIFY(shown.pWindow);
    CProjectWindow* pWindow = shown.pWindow;
    CPanoramaDoc* pDoc = shown.pDoc;
    shown.frame.GetWorkArea()->activeSubWindow()->resize(280, 480);   // narrower than the panorama
    AddOverlappingViews(pDoc);
    auto act = [pWindow](F::ECommand c) { return pWindow->GetCommands()->Action(c); };
    act(F::cmdStitch)->trigger();
    QCOMPARE(pWindow->GetMode(), int(F::modePanorama));
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(pWindow->GetShownImage());
    QVERIFY(pPanorama);
    CImagePane* pPane = pWindow->GetPane();
    QWidget* pPort = pPane->viewport();
    for (F::ECommand c : {F::cmdFineTune, F::cmdClearFineTune, F::cmdRestitch}) QVERIFY(act(c)->isEnabled());

    // The last pair opened from a scrolled panorama: the same content stays on screen.
    CAlignableImage *a = pPanorama->m_listImages[1], *b = pPanorama->m_listImages[2];
    const CPoint origin = pPanorama->GetImageOrigin(a);
    const CPoint scroll{origin.x + 10, 0};
    pPane->ScrollTo(scroll);
    QVERIFY2(pPane->GetScrollPosition() == scroll, "the pane is too wide to scroll the panorama");
    const CPoint start{b->m_nOffsetX, b->m_nOffsetY};
    QVERIFY(ClickEditHandle(pWindow, pPanorama, 1));
    auto* pPair = dynamic_cast<CAlignImage*>(pPane->GetImage());
    QVERIFY(pPair);
    QCOMPARE(pPair->m_pSecondImage, b);
    QCOMPARE(pPane->GetScrollPosition(), CPoint(10, 0));
    QCOMPARE(AlignImages(pDoc), 1);
    // The pair is painted: its overlap holds the average of the two images.
    const QPoint overlap = ToClient(pPane, start.x + 40, 60);
    const auto painted = [&] {
        pPort->repaint();
        return pPane->LastPicture().pixel(overlap) != qRgb(255, 255, 255);
    };
    QTRY_VERIFY2(painted(), qPrintable(QStringLiteral("busy %1, dirty %2, picture %3 x %4")
                                           .arg(CBusyGate::Get().IsBusy())
                                           .arg(pPair->m_bDirty)
                                           .arg(pPane->LastPicture().width())
                                           .arg(pPane->LastPicture().height())));

    // The arrow keys: 1, 10 with Ctrl, 100 with Ctrl and Shift; x stays at
    // 1 or more, y within the first image's height.
    SendMouse(pPort, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    pPane->setFocus();
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, both = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int times, x, y;
    } keys[] = {
        {Qt::Key_Right, {}, 1, start.x + 1, start.y},
        {Qt::Key_Right, ctrl, 1, start.x + 11, start.y},
        {Qt::Key_Left, both, 1, start.x - 89, start.y},
        {Qt::Key_Left, both, 2, 1, start.y},
        {Qt::Key_Down, both, 2, 1, 149},
        {Qt::Key_Up, both, 4, 1, -149},
        {Qt::Key_Down, ctrl, 1, 1, -139},
    };
    for (const auto& k : keys) {
        for (int i = 0; i < k.times; i++) QTest::keyClick(pPane, k.key, k.mods);
        QCOMPARE(CPoint(pPair->m_nOffsetX, pPair->m_nOffsetY), CPoint(k.x, k.y));
    }
    pPair->SetOffset(start.x + 1, start.y);   // a move the pair keeps

    // Measuring rectangles in the overlap (the first image's columns from
    // the offset on): one under 4 pixels wide goes, a larger one measures.
    const auto rects = [pPane] {
        int n = 0;
        for (CDecoration* d : *pPane->GetDecorations()) n += dynamic_cast<CAlignRect*>(d) != nullptr;
        return n;
    };
    const int x0 = pPair->m_nOffsetX + 20;
    Drag(pPort, ToClient(pPane, x0, 40), ToClient(pPane, x0 + 3, 90));
    QCOMPARE(rects(), 0);
    Drag(pPort, ToClient(pPane, x0, 40), ToClient(pPane, x0 + 40, 90));
    QCOMPARE(rects(), 1);

    // The pair's menu, every command of it enabled.
    const QPoint inside = ToClient(pPane, x0 - 10, 20);
    SendMouse(pPort, QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, pPort->mapToGlobal(inside));
    QApplication::sendEvent(pPort, &menu);
    QCOMPARE(pWindow->LastContextMenu(), 185);
    for (QAction* p : pWindow->LastMenu()->actions()) QVERIFY2(p->isEnabled(), qPrintable(p->text()));
    pWindow->LastMenu()->close();

    // Approve: back to the panorama with the offset and the rectangle
    // committed, scrolled where it was.
    act(F::cmdApprove)->trigger();
    QCOMPARE(pWindow->GetMode(), int(F::modePanorama));
    QCOMPARE(pPane->GetImage(), pPanorama);
    QCOMPARE(CPoint(b->m_nOffsetX, b->m_nOffsetY), CPoint(start.x + 1, start.y));
    QCOMPARE(pPanorama->FineTuneRectCount(2), 1);
    QCOMPARE(pPane->GetScrollPosition(), scroll);
    QCOMPARE(AlignImages(pDoc), 0);

    // Next on the last pair goes on with the first; no alignment image stays behind.
    QVERIFY(ClickEditHandle(pWindow, pPanorama, 1));
    act(F::cmdNext)->trigger();
    QVERIFY(QTest::qWaitFor([&] { return pWindow->GetMode() == F::modeSeam; }));
    pPair = dynamic_cast<CAlignImage*>(pPane->GetImage());
    QVERIFY(pPair);
    QCOMPARE(pPair->m_pFirstImage, pPanorama->m_listImages[0]);
    QCOMPARE(AlignImages(pDoc), 1);
    act(F::cmdShowImported)->trigger();
    QCOMPARE(AlignImages(pDoc), 0);
    pDoc->SetModifiedFlag(false);
}

void SeamEditTest::EscapeDuringARestitchLeavesThePanoramaAsItWas() {
    CShownProject shown;
    QVERIFY(shown.pWindow);
    CProjectWindow* pWindow = shown.pWindow;
    CPanoramaDoc* pDoc = shown.pDoc;
    CRecordingHost& host = shown.scope.m_host;
    AddOverlappingViews(pDoc);
    pWindow->RunCommand(F::cmdStitch);
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(pWindow->GetShownImage());
    QVERIFY(pPanorama);
    const auto offsets = [pPanorama] {
        QList<QPoint> list;
        for (CAlignableImage* e : pPanorama->m_listImages) list << QPoint(e->m_nOffsetX, e->m_nOffsetY);
        return list;
    };
    const QList<QPoint> before = offsets();
    const int width = pPanorama->GetWidth();
    pDoc->SetModifiedFlag(false);
    pDoc->m_dFocalLength = 20;   // a stitch that would change every offset

    QTest::qWait(100);   // the stitch's last look at the queue is past
    QCoreApplication::postEvent(pWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    pWindow->RunCommand(F::cmdRestitch);
    QVERIFY(std::count(host.m_titles.begin(), host.m_titles.end(), "Cancelling stitching") > 0);
    QCOMPARE(offsets(), before);
    QCOMPARE(pPanorama->GetWidth(), width);
    QCOMPARE(int(pPanorama->m_decorations.size()), 2);
    QCOMPARE(int(pWindow->GetPane()->GetDecorations()->size()), 2);
    QVERIFY(!pDoc->IsModified());
    QVERIFY(host.m_messages.empty());
    QTest::qWait(20);   // idle clears the request
}

REGISTER_UI_TEST(SeamEditTest);
#include "SeamEditTest.moc"

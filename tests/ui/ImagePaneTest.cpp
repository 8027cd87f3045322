// The image pane on a real widget: its picture against the engine's own
// drawing, and the input table of the decorations.
#include <QScrollBar>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "image/decorations/CAlignRect.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/CRectDecoration.h"
#include "image/decorations/Cursors.h"
#include "ui/CImagePane.h"

namespace {

// A photograph: grey 200 from (40, 50) to the right and bottom edges, black elsewhere.
uint8_t Photograph(int x, int y, int) { return x >= 40 && y >= 50 ? 200 : 0; }

// The pane is constructed from the document's address, so the document is declared first;
// destruction runs in reverse and takes the pane before the document it shows.
struct CPaneFixture {
    CHostScope scope;
    CPanoramaDoc doc;
    CImagePane pane{&doc};
    std::vector<int> menus;
    CPaneFixture(int width, int height, uint8_t (*f)(int, int, int)) {
        pane.resize(300, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.SetImage(AddImage(&doc, &doc.m_workingImages, width, height, f));
        // Requests are only recorded by menu number and the point is dropped, so no menu opens and
        // blocks the test.
        pane.m_onContextMenu = [this](int menu, QPoint) { menus.push_back(menu); };
    }
    QWidget* Viewport() { return pane.viewport(); }
    // Sends a hover, with no button held, straight to the viewport. sendEvent returns after the
    // event is handled, so the cursor can be checked on the next line, and the modifiers are those
    // given here.
    void Move(QPoint p, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent move(QEvent::MouseMove, p, pane.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, mods);
        QApplication::sendEvent(pane.viewport(), &move);
    }
};

}  // namespace

class ImagePaneTest : public QObject {
    Q_OBJECT
private slots:
    void ViewportShowsWhatTheViewDraws();
    void HandlesGiveSizingCursorsWithinFivePixels();
    void CtrlOverAHandleDeletesOnClick();
    void ADroppedCornerSnapsUnlessAltIsHeld();
    void ArrowKeysMoveTheAlignmentRectangleNotTheScrollBars();
    void RightClickOnAPlainImageAsksForTheImageMenu();
};

void ImagePaneTest::ViewportShowsWhatTheViewDraws() {
    struct { int width, height; CPoint scroll; } cases[] = {
        {500, 400, {37, 53}},   // scrolled to an odd position
        {120, 90, {0, 0}},      // white margins right and below
        {700, 90, {101, 0}},    // a margin below only
    };
    for (auto c : cases) {
        CPaneFixture f(c.width, c.height, Texture);
        // At scroll 37, 53 this rectangle lands at 23, -13 to 73, 22 of the viewport, so the first
        // case also covers a decoration cut by the upper edge.
        f.pane.AddDecoration(new CRectDecoration(CRect{60, 40, 110, 75}));
        f.pane.ScrollTo(c.scroll);
        QCOMPARE(f.pane.GetScrollPosition(), c.scroll);
        const QImage shown = f.Viewport()->grab().toImage();
        const CSize client = f.pane.GetClientSize();
        // The memory picture starts at the image's origin and reaches to the far end of the
        // visible part. The same scroll offset then lines it up with the widget: at scroll 37, 53
        // the widget's first pixel is set against pixel 37, 53 here.
        CMemoryDC expected(c.scroll.x + client.cx, c.scroll.y + client.cy, 0, 0, 0);
        expected.IntersectClipRect({c.scroll.x, c.scroll.y, c.scroll.x + client.cx, c.scroll.y + client.cy});
        f.pane.OnDraw(&expected);
        const std::string diff = FirstDifference(shown, expected, {0, 0, client.cx, client.cy}, c.scroll);
        QVERIFY2(diff.empty(), diff.c_str());
    }
}

void ImagePaneTest::HandlesGiveSizingCursorsWithinFivePixels() {
    CPaneFixture f(500, 400, Texture);
    f.pane.AddDecoration(new CRectDecoration(CRect{50, 40, 150, 120}));
    struct { QPoint at; CursorId cursor; Qt::CursorShape shape; } cases[] = {
        {{45, 80}, kCursorSizeWE, Qt::SizeHorCursor},   // 5 px left of the left edge
        {{44, 80}, kCursorArrow, Qt::ArrowCursor},      // 6 px
        {{155, 80}, kCursorSizeWE, Qt::SizeHorCursor},
        {{100, 35}, kCursorSizeNS, Qt::SizeVerCursor},
        {{100, 34}, kCursorArrow, Qt::ArrowCursor},
        {{46, 36}, kCursorSizeNWSE, Qt::SizeFDiagCursor},   // the corner wins
        {{100, 80}, kCursorArrow, Qt::ArrowCursor},         // the inside is no handle
    };
    // One pane serves all the cases in turn, so an arrow after a sizing cursor also proves that
    // leaving a handle takes its cursor back.
    for (auto c : cases) {
        f.Move(c.at);
        QCOMPARE(f.pane.GetCursor(), c.cursor);
        QCOMPARE(f.Viewport()->cursor().shape(), c.shape);
    }
}

void ImagePaneTest::CtrlOverAHandleDeletesOnClick() {
    CPaneFixture f(500, 400, Texture);
    f.pane.AddDecoration(new CRectDecoration(CRect{50, 40, 150, 120}));
    f.Move({50, 80});
    QCOMPARE(f.pane.GetCursor(), kCursorSizeWE);
    // The mouse does not move here: the key alone must change the cursor, for the handle found by
    // the last move.
    QTest::keyPress(&f.pane, Qt::Key_Control);
    QCOMPARE(f.pane.GetCursor(), kCursorDelete);
    QCOMPARE(f.Viewport()->cursor().shape(), Qt::BitmapCursor);
    // The synthetic click carries its own modifiers, so Control is given again although the key is
    // still down.
    QTest::mouseClick(f.Viewport(), Qt::LeftButton, Qt::ControlModifier, {50, 80});
    QVERIFY(f.pane.GetDecorations()->empty());
    QVERIFY(f.pane.m_bChanged);
    QTest::keyRelease(&f.pane, Qt::Key_Control);
}

void ImagePaneTest::ADroppedCornerSnapsUnlessAltIsHeld() {
    // The drop at 37, 47 is 3 pixels short of the photograph's edges at 40 and 50 in both
    // directions: it snaps to 40, 50, or stays put with Alt.
    struct { Qt::KeyboardModifiers mods; CPoint expected; } cases[] = {
        {Qt::NoModifier, {40, 50}},
        {Qt::AltModifier, {37, 47}},
    };
    for (auto c : cases) {
        CPaneFixture f(200, 160, Photograph);
        auto* pCorner = new CCorner(60, 70, 0);
        f.pane.AddDecoration(pCorner);
        f.Move({60, 70});
        QCOMPARE(f.pane.GetCursor(), kCursorHand);
        QTest::mousePress(f.Viewport(), Qt::LeftButton, {}, {60, 70});
        // A move during a drag has no changed button but the left one among those held. Press and
        // drag carry no modifiers in either case, so the release alone decides about snapping.
        QMouseEvent drag(QEvent::MouseMove, QPointF(37, 47), f.Viewport()->mapToGlobal(QPointF(37, 47)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(f.Viewport(), &drag);
        QTest::mouseRelease(f.Viewport(), Qt::LeftButton, c.mods, {37, 47});
        QCOMPARE(pCorner->GetPosition(), c.expected);
    }
}

void ImagePaneTest::ArrowKeysMoveTheAlignmentRectangleNotTheScrollBars() {
    CPaneFixture f(800, 600, Texture);
    f.pane.ScrollTo({30, 40});
    auto* pRect = new CAlignRect(CRect{100, 100, 200, 180});
    f.pane.AddDecoration(pRect);
    // The edge point 100, 140 of the image is at 70, 100 in the viewport once the scroll position
    // is subtracted.
    f.Move({100 - 30, 140 - 40});   // over its left edge: it is the one the keys go to
    // The offsets add up from case to case: plain arrows move by 1, Control or Shift by 10, so 1
    // becomes 11 and then 1 again. Page Down and End change nothing.
    struct { Qt::Key key; Qt::KeyboardModifiers mods; int dx, dy; } cases[] = {
        {Qt::Key_Right, {}, 1, 0},
        {Qt::Key_Down, {}, 1, 1},
        {Qt::Key_Right, Qt::ControlModifier, 11, 1},
        {Qt::Key_Left, Qt::ShiftModifier, 1, 1},
        {Qt::Key_PageDown, {}, 1, 1},
        {Qt::Key_End, {}, 1, 1},
    };
    for (auto c : cases) {
        QTest::keyClick(&f.pane, c.key, c.mods);
        QCOMPARE(pRect->m_nDx, c.dx);
        QCOMPARE(pRect->m_nDy, c.dy);
        // A Qt scroll area scrolls on arrow keys by itself, so unchanged bars show that the pane
        // kept the keys from it.
        QCOMPARE(f.pane.horizontalScrollBar()->value(), 30);
        QCOMPARE(f.pane.verticalScrollBar()->value(), 40);
    }
}

void ImagePaneTest::RightClickOnAPlainImageAsksForTheImageMenu() {
    CPaneFixture f(500, 400, Texture);
    QTest::mouseClick(f.Viewport(), Qt::RightButton, {}, {120, 90});
    // The event is sent by hand only if the click made none; otherwise the menu would be recorded
    // twice and the comparison below would fail.
    if (f.menus.empty()) {
        // Platforms that make no context-menu event from a synthetic click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, {120, 90}, f.Viewport()->mapToGlobal(QPoint(120, 90)));
        QApplication::sendEvent(f.Viewport(), &event);
    }
    QCOMPARE(f.menus, std::vector<int>{184});
}

REGISTER_UI_TEST(ImagePaneTest);
#include "ImagePaneTest.moc"

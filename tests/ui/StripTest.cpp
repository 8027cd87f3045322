// The thumbnail strip in a project window: selection and a drag with the mouse.
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CImagePane.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"

namespace {
// The channel is ignored, so each pixel is grey, with values from 40 to 199.
uint8_t Grey(int x, int y, int) { return uint8_t(40 + (x + y) % 160); }

std::string Order(const CImageList& list) {
    std::string s;
    for (CImage* p : list) s += p->GetName();
    return s;
}
}  // namespace

class StripTest : public QObject {
    Q_OBJECT
private slots:
    void DraggingTheSelectionReordersAndDoubleClickShowsTheImage();
};

// Five 100 x 80 images A..E: items at x = 10, 120, 230, 340, 450.
void StripTest::DraggingTheSelectionReordersAndDoubleClickShowsTheImage() {
    CHostScope scope;
    auto pDoc = std::make_unique<CPanoramaDoc>();
    for (char name : std::string("ABCDE"))
        AddImage(pDoc.get(), &pDoc->m_workingImages, 100, 80, Grey)->SetName(std::string(1, name));
    CProjectWindow window(std::move(pDoc));
    // The window lives on the stack, so Qt must not delete it when it is closed.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CStripWidget* pStrip = window.GetStrip();
    QWidget* pViewport = pStrip->viewport();
    // The document's ownership has moved into the window and pDoc is now null, so the project is
    // fetched back from there.
    CPanoramaDoc* pProject = window.GetProject();

    QTest::mouseClick(pViewport, Qt::LeftButton, {}, {240, 60});
    // x = 240 falls in C, which starts at 230, and x = 350 in D, which starts at 340; Shift
    // extends the selection from one to the other.
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::ShiftModifier, {350, 60});
    QCOMPARE(Order(*pStrip->GetOrderedSelection()), std::string("CD"));

    QTest::mousePress(pViewport, Qt::LeftButton, {}, {240, 60});
    for (int x : {200, 150, 115}) {
        // No button changes during a move, but the left one is reported as held, which is what
        // makes this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 60), pViewport->mapToGlobal(QPointF(x, 60)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(pViewport, &move);
    }
    // x = 115 lies just before B's left edge at 120, so the gap is 1, between A and B.
    QCOMPARE(pStrip->m_nDropGap, 1);
    QTest::mouseRelease(pViewport, Qt::LeftButton, {}, {115, 60});
    // Without C and D the list is A B E; the pair goes in at gap 1 in its old order.
    QCOMPARE(Order(pProject->m_workingImages), std::string("ACDBE"));
    QCOMPARE(pStrip->m_nDropGap, -1);
    QVERIFY(pProject->IsModified());

    // Now B is the fourth item: shown 1:1 in the pane.
    QTest::mouseDClick(pViewport, Qt::LeftButton, {}, {350, 60});
    QCOMPARE(window.GetPane()->GetImage(), pProject->m_workingImages[3]);
    QCOMPARE(window.GetPane()->GetImage()->GetName(), std::string("B"));
}

REGISTER_UI_TEST(StripTest);
#include "StripTest.moc"

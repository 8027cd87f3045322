// The Histogram tool window in the main window: the command that shows it,
// its binding to the active image pane (with the preview rectangle) or
// strip, the radio buttons for 16-bit images only, measuring after
// modifications only while shown, and the levels dragged over it.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CHistogramDialog.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"

namespace {

uint8_t Warm(int, int, int k) { return uint8_t(60 + 50 * k); }

// A 16-bit image of the project (which then keeps 45-bit pixels).
CImage* AddImage16(CPanoramaDoc* pDoc, int width, int height) {
    pDoc->m_bUse45BitPixels = true;
    CImage* p = NewImage(pDoc, width, height);
    for (int y = 0; y < height; y++) {
        uint16_t* row = p->GetRow16(y);
        for (int x = 0; x < width * 3; x++) row[x] = uint16_t(20000 + 9000 * (x % 3));
    }
    pDoc->AddImage(p, pDoc->m_workingImages);
    return p;
}

struct CFrameFixture {
    CMainFrame frame;
    CHostScope scope{&frame};
    CProjectWindow* pWindow = nullptr;
    CHistogramDialog* pPanel = nullptr;
    CFrameFixture() {
        frame.resize(900, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        pWindow = frame.NewProject();
        pPanel = frame.GetHistogramPanel();
    }
    CPanoramaDoc* Doc() { return pWindow->GetProject(); }
    QAction* Command() { return pWindow->findChild<QAction*>(QStringLiteral("Histogram")); }
    void Show(CImage* p) {
        pWindow->ShowImage(p, nullptr);
        pWindow->GetPane()->m_previewRect.SetRect(0, 0, 40, 30);
    }
};

}  // namespace

class HistogramDialogTest : public QObject {
    Q_OBJECT
private slots:
    void TheCommandShowsThePanelBoundToTheActiveView();
    void RadioButtonsOnlyForImagesWith16BitSamples();
    void MeasuresAfterModificationsOnlyWhileShown();
    void ARightDragToTheMiddleMovesTheWhiteLevel();
    void ClosingTheBoundWindowLeavesThePanelOnNothing();
};

void HistogramDialogTest::TheCommandShowsThePanelBoundToTheActiveView() {
    CFrameFixture f;
    CImage* pImage = AddImage(f.Doc(), &f.Doc()->m_workingImages, 120, 90, Warm);
    f.Show(pImage);
    QVERIFY(!f.pPanel->isVisible());
    QVERIFY(!f.pWindow->GetPane()->IsPreviewShown());
    QVERIFY(f.Command()->isEnabled() && !f.Command()->isChecked());

    f.Command()->trigger();
    QVERIFY(f.pPanel->isVisible());
    QVERIFY(f.Command()->isChecked());
    QCOMPARE(f.pPanel->windowTitle(), QStringLiteral("Histogram"));
    QVERIFY(f.pPanel->testAttribute(Qt::WA_ShowWithoutActivating));
    QStringList buttons;
    for (QPushButton* p : f.pPanel->findChildren<QPushButton*>()) buttons << p->text();
    QCOMPARE(buttons, (QStringList{"Set &black", "Set &gray", "Set &white"}));
    // The pane shows the preview rectangle, whose area is measured.
    CImagePane* pPane = f.pWindow->GetPane();
    QVERIFY(f.pPanel->BoundView() == CPanelView::Pane(pPane));
    QVERIFY(pPane->IsPreviewShown());
    QCOMPARE(f.pPanel->m_fCount[0], double(41 * 31));   // its bounds, one pixel out
    QCOMPARE(int(f.pPanel->m_fMean[0][2] * 256 / f.pPanel->GetAreaWidth() + 0.5), 160);   // red, in bins
    // The picture is drawn: the red curve ends at the top right.
    const QImage shown = f.pPanel->DrawingArea()->grab().toImage();
    const CPoint end = f.pPanel->Picture()[8].points.back();
    QCOMPARE(shown.pixel(end.x, end.y), qRgb(255, 0, 0));

    // A click into the strip binds it, with the clicked thumbnail measured.
    CStripWidget* pStrip = f.pWindow->GetStrip();
    const int refreshes = f.pPanel->m_nRefreshes;
    QTest::mouseClick(pStrip->viewport(), Qt::LeftButton, {}, {pStrip->ItemLeft(0) + 20, 60});
    QVERIFY(f.pPanel->BoundView() == CPanelView::Strip(pStrip));
    QVERIFY(f.pPanel->m_nRefreshes > refreshes);
    QCOMPARE(f.pPanel->m_fCount[0], double(120 * 90));

    // Closed: the command's mark goes; the next activation of the pane takes the rectangle out.
    f.pPanel->close();
    QVERIFY(!f.Command()->isChecked());
    f.pWindow->ActivateImagePane();
    f.pWindow->OnStateChanged();
    QVERIFY(!pPane->IsPreviewShown());
}

void HistogramDialogTest::RadioButtonsOnlyForImagesWith16BitSamples() {
    CFrameFixture f;
    CImage* p8 = AddImage(f.Doc(), &f.Doc()->m_workingImages, 60, 40, Warm);
    f.Command()->trigger();
    auto radios = f.pPanel->findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 2);
    f.Show(p8);
    for (QRadioButton* p : radios) QVERIFY(!p->isVisible());
    f.Show(AddImage16(f.Doc(), 60, 40));
    for (QRadioButton* p : radios) QVERIFY(p->isVisible());
    QCOMPARE(radios[0]->text(), QStringLiteral("&Uncorrected"));
    QCOMPARE(radios[1]->text(), QStringLiteral("&Corrected"));
    QVERIFY(radios[0]->isChecked());
    radios[1]->click();
    QCOMPARE(f.pPanel->m_nCorrected, 1);
}

void HistogramDialogTest::MeasuresAfterModificationsOnlyWhileShown() {
    CFrameFixture f;
    f.Show(AddImage(f.Doc(), &f.Doc()->m_workingImages, 60, 40, Warm));
    f.Command()->trigger();
    int refreshes = f.pPanel->m_nRefreshes;
    // Two modifications in one command: one measurement once it has ended.
    f.Doc()->SetModifiedFlag(true);
    f.Doc()->SetModifiedFlag(true);
    QCOMPARE(f.pPanel->m_nRefreshes, refreshes);
    QTRY_COMPARE(f.pPanel->m_nRefreshes, refreshes + 1);
    QTest::qWait(30);
    QCOMPARE(f.pPanel->m_nRefreshes, refreshes + 1);

    // Hidden, it does not measure; shown again, it measures once.
    f.pPanel->hide();
    refreshes = f.pPanel->m_nRefreshes;
    f.Doc()->SetModifiedFlag(true);
    QTest::qWait(30);
    f.pWindow->OnStateChanged();
    QCOMPARE(f.pPanel->m_nRefreshes, refreshes);
    f.pPanel->ShowInactive();
    QCOMPARE(f.pPanel->m_nRefreshes, refreshes + 1);
}

void HistogramDialogTest::ARightDragToTheMiddleMovesTheWhiteLevel() {
    CFrameFixture f;
    f.Show(AddImage16(f.Doc(), 60, 40));
    f.Command()->trigger();
    QWidget* pArea = f.pPanel->DrawingArea();
    QCOMPARE(pArea->x() * 40, pArea->width());   // the margin of the panel's layout
    const QPoint middle(pArea->x() + pArea->width() / 2, pArea->y() + 50);
    QTest::mousePress(f.pPanel, Qt::RightButton, {}, middle);
    QTest::mouseRelease(f.pPanel, Qt::RightButton, {}, middle);
    QCOMPARE(f.Doc()->m_colorCorrection.m_fWhiteLevel, -0.475f);
    QVERIFY(f.Doc()->IsModified());
    const QPoint quarter(pArea->width() / 4, pArea->y() + 50);
    QTest::mousePress(f.pPanel, Qt::LeftButton, {}, quarter);
    QTest::mouseRelease(f.pPanel, Qt::LeftButton, {}, quarter);
    QCOMPARE(f.Doc()->m_colorCorrection.m_fBlackLevel, 0.25f);
}

void HistogramDialogTest::ClosingTheBoundWindowLeavesThePanelOnNothing() {
    CFrameFixture f;
    f.Show(AddImage(f.Doc(), &f.Doc()->m_workingImages, 60, 40, Warm));
    f.Command()->trigger();
    QVERIFY(f.pPanel->GetDocument());
    f.Doc()->SetModifiedFlag(false);
    QPointer<CProjectWindow> pWindow = f.pWindow;
    f.frame.GetWorkArea()->activeSubWindow()->close();
    QTRY_VERIFY(!pWindow);
    QVERIFY(!f.pPanel->GetDocument());
    QVERIFY(f.pPanel->BoundView().IsNone());
    f.pPanel->Refresh();   // the project and its panes are gone: nothing to measure
    QVERIFY(f.pPanel->Picture().empty());
}

REGISTER_UI_TEST(HistogramDialogTest);
#include "HistogramDialogTest.moc"

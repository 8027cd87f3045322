// The timing panel after a stitch, its reset, and its repainting while an
// operation keeps the event loop busy.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "app/CWorkflow.h"
#include "project/CTimingRecord.h"
#include "ui/CTimingPanel.h"

namespace {
int g_nOffset = 0;
uint8_t Shifted(int x, int y, int k) { return Texture(x + g_nOffset, y, k); }
}  // namespace

class TimingPanelTest : public QObject {
    Q_OBJECT
private slots:
    void AStitchShowsItsTimesAndResetClearsThem();
};

void TimingPanelTest::AStitchShowsItsTimesAndResetClearsThem() {
    CHostScope scope;
    CTimingPanel* pPanel = CTimingPanel::Get();
    pPanel->ShowInactive();
    QVERIFY(QTest::qWaitForWindowExposed(pPanel));
    QCOMPARE(pPanel->windowTitle(), QStringLiteral("Timing"));
    pPanel->OnReset();

    CPanoramaDoc doc;
    // Large enough that aligning takes whole milliseconds, the clock's step.
    for (int offset : {0, 350, 700, 1050}) {
        g_nOffset = offset;
        AddImage(&doc, &doc.m_workingImages, 640, 480, Shifted)->SetName("trimmed");
    }
    const int repaintsBefore = pPanel->RepaintCount();
    QVERIFY(CWorkflow(&doc).Stitch(CImageList(doc.m_workingImages)));
    // Painted during the stitch, without the event loop turning afterwards.
    QVERIFY(pPanel->RepaintCount() > repaintsBefore);
    QVERIFY(pPanel->Value(CTimingRecord::kTotal).toDouble() > 0);
    QVERIFY(pPanel->Value(CTimingRecord::kAlign).toDouble() > 0);

    pPanel->findChild<QPushButton*>(QStringLiteral("reset"))->click();
    for (int i = 0; i < CTimingRecord::kCount; i++) QCOMPARE(pPanel->Value(i), QStringLiteral("0"));
    pPanel->hide();
}

REGISTER_UI_TEST(TimingPanelTest);
#include "TimingPanelTest.moc"

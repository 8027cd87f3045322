// The colour tool on real widgets: its panel bound to the active pane, the
// Color panel and Positive/negative commands, the wheels and sliders, and
// Project properties, which switches the tool and the pixel depth.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "ModalDialogs.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "stitch/CAlignableImage.h"
#include "ui/CColorToolDialog.h"
#include "ui/CColorWheelWidget.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectCommands.h"
#include "ui/CProjectWindow.h"
#include "ui/CSettingsDialog.h"
#include "ui/CStripWidget.h"

namespace {

using P = CColorToolPanel;

// A project's refreshes as its views see them: hint 3 the quick one, 0 the full one.
struct CRefreshCounter : CView {
    // Any hint other than 3 counts as a full refresh, not just 0.
    void OnUpdate(CView*, long lHint, CObject*) override { (lHint == 3 ? m_nQuick : m_nFull)++; }
    int m_nQuick = 0, m_nFull = 0;
};

// The main frame with one project whose colour tool is on: a 16-bit
// photograph and an 8-bit trimmed image in the working list, the photograph
// shown in the image pane.
struct CFixture {
    CFixture() : m_scope(&m_frame) {
        m_frame.show();
        m_pWindow = m_frame.NewProject();
        CPanoramaDoc* pDoc = Doc();
        pDoc->m_bColorToolDisabled = false;
        m_pPhoto = new CImage;
        m_pPhoto->SetDocument(pDoc);
        m_pPhoto->SetCorrection(&pDoc->m_colorCorrection);
        m_pPhoto->m_strName = "imported";
        m_pPhoto->SetWidth(60);
        m_pPhoto->SetHeight(40);
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 60 * 3; x++) m_pPhoto->GetRow16(y)[x] = uint16_t((x * 300 + y * 500) & 0xfffe);
        pDoc->AddImage(m_pPhoto, pDoc->m_workingImages);
        m_pTrimmed = AddImage(pDoc, &pDoc->m_workingImages, 30, 20, [](int x, int y, int) { return uint8_t(x + y); });
        m_pTrimmed->m_strName = "trimmed";
        m_pWindow->ShowImage(m_pPhoto, nullptr);
        // Attached last, so refreshes caused by the setup are not counted and both counters start
        // the test at zero.
        pDoc->AddView(&m_refreshes);
    }
    // The counter is the last member and so is destroyed first, while the frame and its project
    // still exist. Without this call the document would be left with a pointer to a view that has
    // gone.
    ~CFixture() { Doc()->RemoveView(&m_refreshes); }
    CPanoramaDoc* Doc() const { return m_pWindow->GetProject(); }
    CColorToolDialog* Panel() const { return m_frame.GetColorPanel(); }
    // Looks the command up by object name among the window's descendants; null when there is none
    // of that name.
    QAction* Action(const char* name) const { return m_pWindow->findChild<QAction*>(QString::fromLatin1(name)); }
    void Refresh() const { m_pWindow->GetCommands()->Refresh(); }

    // Must stay ahead of m_scope, which is given its address: members are built in this order and
    // destroyed in reverse, so the scope ends before the frame does.
    CMainFrame m_frame;
    CHostScope m_scope;
    CProjectWindow* m_pWindow;
    CImage* m_pPhoto;
    CImage* m_pTrimmed;
    CRefreshCounter m_refreshes;
};

// Finds a check box by its exact label, null when no label matches, so callers check the result
// before they use it.
QCheckBox* Check(QWidget* pDialog, const char* text) {
    for (QCheckBox* p : pDialog->findChildren<QCheckBox*>())
        if (p->text() == QString::fromLatin1(text)) return p;
    return nullptr;
}

}  // namespace

class ColorPanelTest : public QObject {
    Q_OBJECT
private slots:
    void ColorPanelShowsInactiveBoundToThePaneWithThePreview();
    void ColorPanelNeedsTheToolAndHidesForAn8BitImage();
    void PositiveNegativeTogglesNegativeAndTheBackground();
    void SlidersFieldsAndWheelsRefreshQuicklyThenFully();
    void ProjectPropertiesTieTheColorToolTo45BitPixels();
};

// Follows the panel through one round: opened by its command, hidden by Escape, then taken over by
// the strip. After each step the panel's visibility, the command's check mark or the pane's
// preview is compared, since these must change together.
void ColorPanelTest::ColorPanelShowsInactiveBoundToThePaneWithThePreview() {
    CFixture f;
    CImagePane* pPane = f.m_pWindow->GetPane();
    QVERIFY(pPane);
    QVERIFY(!f.Panel()->isVisible());
    QVERIFY(!pPane->IsPreviewShown());
    QAction* pCommand = f.Action("Color panel");
    QVERIFY(pCommand && pCommand->isEnabled());
    QVERIFY(!pCommand->isChecked());
    pCommand->trigger();
    QVERIFY(f.Panel()->isVisible());
    QCOMPARE(f.Panel()->windowTitle(), QStringLiteral("Color tool"));
    // With this attribute Qt shows the panel without activating it, so the window being worked in
    // stays the active one.
    QVERIFY(f.Panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(f.Panel()->GetView() == CPanelView::Pane(pPane));
    QCOMPARE(f.Panel()->GetDocument(), f.Doc());
    QVERIFY(pPane->IsPreviewShown());
    QVERIFY(pCommand->isChecked());
    // Escape hides it; the pane drops the preview when it is next activated.
    QTest::keyClick(f.Panel(), Qt::Key_Escape);
    QVERIFY(!f.Panel()->isVisible());
    QVERIFY(!pCommand->isChecked());
    f.m_pWindow->ActivateImagePane();
    QVERIFY(!pPane->IsPreviewShown());
    // The strip, once active, takes the panel.
    QFocusEvent focus(QEvent::FocusIn);
    // The event is sent straight to the strip, so the outcome does not depend on the window system
    // really granting it the focus.
    QApplication::sendEvent(f.m_pWindow->GetStrip(), &focus);
    QVERIFY(f.Panel()->GetView() == CPanelView::Strip(f.m_pWindow->GetStrip()));
}

// Checks the two conditions for the command separately: first the project's own switch, then the
// depth of the image shown in the pane.
void ColorPanelTest::ColorPanelNeedsTheToolAndHidesForAn8BitImage() {
    CFixture f;
    f.Doc()->m_bColorToolDisabled = true;
    // The flag was written directly into the document, so the commands' states have to be brought
    // up to date by hand before they are read.
    f.Refresh();
    QVERIFY(!f.Action("Color panel")->isEnabled());
    QVERIFY(!f.Action("Positive/negative")->isEnabled());
    f.Doc()->m_bColorToolDisabled = false;
    f.Refresh();
    f.Action("Color panel")->trigger();
    QVERIFY(f.Panel()->isVisible());
    // An 8-bit image in the pane: the tool cannot act on it, the panel goes.
    f.m_pWindow->ShowImage(f.m_pTrimmed, nullptr);
    f.Refresh();
    QVERIFY(!f.Panel()->isVisible());
    QVERIFY(!f.Action("Color panel")->isEnabled());
    f.m_pWindow->ShowImage(f.m_pPhoto, nullptr);
    f.Refresh();
    // Only the command comes back with the 16-bit photograph; whether the panel shows again by
    // itself is not checked here.
    QVERIFY(f.Action("Color panel")->isEnabled());
}

void ColorPanelTest::PositiveNegativeTogglesNegativeAndTheBackground() {
    CFixture f;
    f.Doc()->m_bUse45BitPixels = true;
    f.Refresh();
    QAction* pToggle = f.Action("Positive/negative");
    QVERIFY(pToggle->isEnabled());
    pToggle->trigger();
    QVERIFY(f.Doc()->m_colorCorrection.m_bNegative);
    // The background follows the negative flag: 0 when it is switched on, 0xffff when it is
    // switched off again. The conversion to int gives QCOMPARE two operands of one type.
    QCOMPARE(int(f.Doc()->m_wBackground), 0);
    QVERIFY(f.Panel()->NegativeBox()->isChecked());
    QVERIFY(pToggle->isChecked());
    QVERIFY(f.Doc()->IsModified());
    pToggle->trigger();
    QVERIFY(!f.Doc()->m_colorCorrection.m_bNegative);
    QCOMPARE(int(f.Doc()->m_wBackground), 0xffff);
    QVERIFY(!pToggle->isChecked());
}

// Drives one control of each kind and compares three things: the field's text, the slider's
// position and the value stored in the document. The refresh counters tell whether the views were
// given the quick or the full update.
void ColorPanelTest::SlidersFieldsAndWheelsRefreshQuicklyThenFully() {
    CFixture f;
    f.Action("Color panel")->trigger();
    CColorToolDialog* pPanel = f.Panel();
    // Long enough for the checks right after the release to find the full refresh still pending,
    // and well within the time QTRY_COMPARE waits for it.
    pPanel->SetRefreshDelay(200);
    // Dragging a slider: quick refreshes only; the release is final.
    QSlider* pSlider = pPanel->Slider(P::kWhiteLevel);
    pSlider->setSliderDown(true);
    // Three different values, because a slider reports only changes: each one has to give exactly
    // one quick refresh.
    for (int v : {5, 10, 30}) pSlider->setValue(v);
    QCOMPARE(pPanel->Field(P::kWhiteLevel)->text(), QStringLiteral("0.30"));
    QCOMPARE(f.m_refreshes.m_nQuick, 3);
    QCOMPARE(f.m_refreshes.m_nFull, 0);
    pSlider->setSliderDown(false);
    QVERIFY(pPanel->IsRefreshPending());
    QCOMPARE(f.m_refreshes.m_nFull, 0);
    QTRY_COMPARE(f.m_refreshes.m_nFull, 1);
    // The document holds the level with its sign reversed: slider position 30 reads 0.30 in the
    // field and is stored as -0.30.
    QCOMPARE(f.Doc()->m_colorCorrection.m_fWhiteLevel, -0.30f);
    // Typing into a field moves its slider, kept in its range.
    QLineEdit* pField = pPanel->Field(P::kBlackLevel);
    pField->setFocus();
    pField->selectAll();
    QTest::keyClicks(pField, QStringLiteral("0.8"));
    // Typing alone does not finish an edit; the signal stands for the Return key or the loss of
    // focus that would.
    emit pField->editingFinished();
    // The limit applies to the slider only: it stops at 50, while the document receives the typed
    // 0.8 in full, again with its sign reversed.
    QCOMPARE(pPanel->Slider(P::kBlackLevel)->value(), 50);
    QCOMPARE(f.Doc()->m_colorCorrection.m_fBlackLevel, -0.8f);
    // A click on the rim of the midrange wheel: balance 2.00, the slider at its end.
    CColorWheelWidget* pWheel = pPanel->WheelWidget(P::kMid);
    // The point lies at the right edge, halfway down. That direction reads as colour 0, and the
    // distance from the centre gives the largest balance, which the slider shows as 200 for 2.00.
    QTest::mouseClick(pWheel, Qt::LeftButton, {}, QPoint(pWheel->width() - 1, pWheel->height() / 2));
    QCOMPARE(pPanel->Field(P::kMidBalance)->text(), QStringLiteral("2.00"));
    QCOMPARE(pPanel->Slider(P::kMidBalance)->value(), 200);
    QCOMPARE(pPanel->Field(P::kMidColour)->text(), QStringLiteral("0"));
    QVERIFY(pPanel->IsRefreshPending());
    // Unbinding within the interval refreshes its project at once.
    const int full = f.m_refreshes.m_nFull;
    pPanel->Bind(nullptr, {});
    QCOMPARE(f.m_refreshes.m_nFull, full + 1);
    QVERIFY(!pPanel->IsRefreshPending());
}

// Opens the dialog twice and ticks the 45-bit box each time. Cancel must leave the document, the
// gain and the photograph as they were; OK must store both settings, mark the project modified,
// reset the gain ratio and mark the photograph dirty.
void ColorPanelTest::ProjectPropertiesTieTheColorToolTo45BitPixels() {
    CFixture f;
    auto* pAlignable = new CAlignableImage(f.m_pPhoto);
    pAlignable->SetDocument(f.Doc());
    f.Doc()->AddImage(pAlignable, f.Doc()->m_allImages);
    // A value that differs from the 0 expected after OK, so that the reset can be seen.
    pAlignable->m_fGainRatio = 1.5f;
    f.Doc()->m_bColorToolDisabled = true;
    // Both marks are cleared beforehand, so that finding them set later can only come from the
    // dialog.
    f.Doc()->SetModifiedFlag(false);
    f.m_pPhoto->m_bDirty = false;
    QAction* pCommand = f.Action("Project properties");
    QVERIFY(pCommand);
    // Cancel has to come first: the second round again expects both boxes unticked, which holds
    // only while nothing has been stored.
    for (bool bOK : {false, true}) {
        const bool bAnswered = AnswerDialog<QDialog>(pCommand, [&](QDialog* p) {
            QCheckBox* p45 = Check(p, "Use 45-bit pixels");
            QCheckBox* pTool = Check(p, "Enable color tool");
            QVERIFY(p45 && pTool);
            QVERIFY(!p45->isChecked() && !pTool->isChecked() && pTool->isEnabled());
            p45->click();
            // Ticking 45-bit pixels also ticks the colour tool and locks its box, so the one
            // cannot be chosen without the other.
            QVERIFY(pTool->isChecked());
            QVERIFY(!pTool->isEnabled());
            if (bOK)
                p->accept();
            else
                p->reject();
        });
        QVERIFY(bAnswered);
        QCOMPARE(f.Doc()->m_bUse45BitPixels, bOK);
        QCOMPARE(f.Doc()->m_bColorToolDisabled, !bOK);
        QCOMPARE(f.Doc()->IsModified(), bOK);
        QCOMPARE(pAlignable->m_fGainRatio, bOK ? 0.0f : 1.5f);
        QCOMPARE(f.m_pPhoto->m_bDirty, bOK);
    }
}

REGISTER_UI_TEST(ColorPanelTest);
#include "ColorPanelTest.moc"

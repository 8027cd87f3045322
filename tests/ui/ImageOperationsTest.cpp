// Enhancing, resizing and improving the quality of a shown image on real
// widgets: the filter panel with its slider and Enter, the "Resize image"
// dialog typed into and reopened through Show source, and Improve quality
// under its progress window with Escape pressed.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "ModalDialogs.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "app/CWorkflow.h"
#include "imageops/CFilterImage.h"
#include "imageops/CResampledImage.h"
#include "project/CVistaloomApp.h"
#include "ui/CFilterControlDlg.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectCommands.h"
#include "ui/CProjectWindow.h"
#include "ui/CResizeDlg.h"
#include "ui/CStripWidget.h"

namespace {
using F = CChildFrame;
using M = CResizeDialogModel;

// The main window with one project whose working list holds a w x h
// picture, shown in view mode.
struct CShownImage {
    CShownImage(int w, int h) : scope(&frame) {
        frame.resize(1000, 720);
        frame.show();
        QApplication::setActiveWindow(&frame);
        pWindow = frame.NewProject();
        pDoc = pWindow->GetProject();
        pImage = AddImage(pDoc, &pDoc->m_workingImages, w, h, Texture);
        pWindow->ShowImage(pImage, nullptr);
    }
    ~CShownImage() { pDoc->SetModifiedFlag(false); }
    QAction* Act(F::ECommand c) const { return pWindow->GetCommands()->Action(c); }
    CImagePane* Pane() const { return pWindow->GetPane(); }

    CMainFrame frame;
    CHostScope scope;
    CProjectWindow* pWindow;
    CPanoramaDoc* pDoc;
    CImage* pImage;
};

// Types a whole new text into a field, as the user replaces it.
void Retype(QLineEdit* pEdit, const QString& text) {
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Backspace);
    QTest::keyClicks(pEdit, text);
}

}  // namespace

class ImageOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void TheFilterPanelEnhancesAndEnterApproves();
    void TheResizeDialogKeepsTheAspectAndShowSourceReopensIt();
    void ImproveQualityRunsToItsEndWithEscapePressed();
};

void ImageOperationsTest::TheFilterPanelEnhancesAndEnterApproves() {
    CShownImage shown(200, 150);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.frame));
    CFilterControlDlg* pPanel = CFilterControlDlg::Existing();
    QVERIFY(pPanel);   // made with the main window, hidden
    QVERIFY(!pPanel->isVisible());
    shown.Pane()->setFocus();

    shown.Act(F::cmdEnhance)->trigger();
    QCOMPARE(shown.pWindow->GetMode(), int(F::modeEnhance));
    auto* pEnhanced = dynamic_cast<CFilterImage*>(shown.pWindow->GetTarget());
    QVERIFY(pEnhanced);
    QVERIFY(pPanel->isVisible());
    QCOMPARE(pPanel->windowTitle(), QStringLiteral("Filter control"));
    // Shown without taking the focus: the image pane keeps it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shown.Pane()));
    QVERIFY(!pPanel->isActiveWindow());
    QCOMPARE(pPanel->GetView(), static_cast<CPanoramaView*>(shown.Pane()));
    QCOMPARE(shown.Pane()->GetPreviewImage(), static_cast<CImage*>(pEnhanced));
    // The preview is computed outside painting, then drawn.
    QTRY_VERIFY(!pEnhanced->m_bDirty);

    // Sharpen at 300: the panel's cells and the image's kernel follow the slider.
    QVERIFY(pPanel->TypeButton(CFilterPanel::kSharpen)->isChecked());
    QVERIFY(!pPanel->Cell(0, 0)->isVisible());
    QVERIFY(pPanel->Cell(2, 2)->isEnabled() && !pPanel->Cell(1, 2)->isEnabled());
    pPanel->Slider()->setValue(300);
    QCOMPARE(pPanel->Cell(2, 2)->text(), QStringLiteral("4.000"));
    QCOMPARE(pPanel->Cell(1, 2)->text(), QStringLiteral("-0.439"));
    QCOMPARE(pPanel->Cell(1, 1)->text(), QStringLiteral("-0.311"));
    QCOMPARE(pEnhanced->GetKernel()[12], 4.0);
    QVERIFY(std::abs(pEnhanced->GetKernel()[7] + 3 / (4 + 2 * std::sqrt(2.0))) < 1e-12);
    QCOMPARE(pEnhanced->GetAmount(), 3.0);

    // A 3 x 3 kernel typed into a cell mirrors round the circle (the user
    // clicks into the panel: it becomes the active window).
    QApplication::setActiveWindow(pPanel);
    pPanel->TypeButton(CFilterPanel::k3x3)->click();
    QVERIFY(!pPanel->Slider()->isEnabled());
    QVERIFY(pPanel->Check(CFilterControlDlg::kNormalize)->isEnabled());
    Retype(pPanel->Cell(1, 2), QStringLiteral("-0.5"));
    QTest::keyClick(pPanel->Cell(1, 2), Qt::Key_Tab);
    QCOMPARE(pPanel->Cell(2, 3)->text(), QStringLiteral("-0.500"));
    QCOMPARE(pEnhanced->GetKernel()[13], -0.5);
    QCOMPARE(pEnhanced->GetFilterType(), int(CFilterPanel::k3x3));

    // Enter approves after the key: view mode with the enhanced image, the
    // project's defaults taken from it, the panel hidden.
    QTest::keyClick(pPanel->Cell(2, 2), Qt::Key_Return);
    QVERIFY(!pPanel->isVisible());
    QTRY_COMPARE(shown.pWindow->GetMode(), int(F::modeView));
    QCOMPARE(shown.Pane()->GetImage(), static_cast<CImage*>(pEnhanced));
    QCOMPARE(shown.pDoc->m_workingImages.back(), static_cast<CImage*>(pEnhanced));
    QCOMPARE(shown.pDoc->m_nFilterType, int(CFilterPanel::k3x3));
    QCOMPARE(shown.pDoc->m_dFilterAmount, 3.0);
    QCOMPARE(shown.pDoc->m_dKernel[1][2], -0.5);
    QVERIFY(!shown.Pane()->IsPreviewShown());

    // The next enhancement starts from those defaults; another mode hides the panel.
    shown.pWindow->ShowImage(shown.pImage, nullptr);
    shown.Act(F::cmdEnhance)->trigger();
    QVERIFY(pPanel->isVisible());
    QVERIFY(pPanel->TypeButton(CFilterPanel::k3x3)->isChecked());
    QVERIFY(pPanel->Check(CFilterControlDlg::kCircular)->isEnabled());
    QCOMPARE(pPanel->Cell(3, 2)->text(), QStringLiteral("-0.500"));
    shown.Act(F::cmdCrop)->trigger();
    QCOMPARE(shown.pWindow->GetMode(), int(F::modeCrop));
    QVERIFY(!pPanel->isVisible());
    QVERIFY(!shown.Pane()->IsPreviewShown());
    // Escape only hides the panel.
    shown.pWindow->ShowImage(shown.pImage, nullptr);
    shown.Act(F::cmdEnhance)->trigger();
    QVERIFY(pPanel->isVisible());
    QTest::keyClick(pPanel, Qt::Key_Escape);
    QVERIFY(!pPanel->isVisible());
    QCOMPARE(shown.pWindow->GetMode(), int(F::modeEnhance));
}

void ImageOperationsTest::TheResizeDialogKeepsTheAspectAndShowSourceReopensIt() {
    CShownImage shown(640, 480);
    // The project's last values: 100 x 100, the height following the width.
    bool bChecked = false;
    OnNextModal([&](QWidget* p) {
        auto* pDialog = dynamic_cast<CResizeDlg*>(p);
        QVERIFY(pDialog);
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Resize image"));
        QLineEdit* pW = pDialog->Field(M::kWidth);
        QLineEdit* pH = pDialog->Field(M::kHeight);
        QCOMPARE(pH->text(), QStringLiteral("75"));
        QVERIFY(pDialog->Keep()->isChecked());
        Retype(pW, QStringLiteral("320"));
        QCOMPARE(pH->text(), QStringLiteral("240"));
        Retype(pH, QStringLiteral("300"));   // the height leads now
        QCOMPARE(pW->text(), QStringLiteral("400"));
        // An empty field is told and focused; the dialog stays.
        Retype(pW, QString());
        pDialog->accept();
        QCOMPARE(shown.scope.m_host.m_messages.back(), std::string("Please enter a positive integer."));
        QVERIFY(pDialog->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pW));
        Retype(pH, QStringLiteral("120"));
        QCOMPARE(pW->text(), QStringLiteral("160"));
        pDialog->accept();
        bChecked = true;
    });
    shown.Act(F::cmdResize)->trigger();
    QVERIFY(bChecked);
    QCOMPARE(shown.pDoc->m_nResizeAspect, 2);
    auto* pResized = dynamic_cast<CResampledImage*>(shown.pDoc->m_workingImages.back());
    QVERIFY(pResized);
    QCOMPARE(shown.Pane()->GetImage(), static_cast<CImage*>(pResized));
    QCOMPARE(shown.pWindow->GetMode(), int(F::modeView));
    QTRY_VERIFY(!pResized->m_bDirty);
    QCOMPARE(pResized->GetWidth(), 160);
    QCOMPARE(pResized->GetHeight(), 120);

    // Show source: the photograph in view mode, then the dialog on the
    // resized image's own size; unchecked, both sizes stay as typed.
    bChecked = false;
    OnNextModal([&](QWidget* p) {
        auto* pDialog = dynamic_cast<CResizeDlg*>(p);
        QVERIFY(pDialog);
        QCOMPARE(pDialog->Field(M::kWidth)->text(), QStringLiteral("160"));
        QCOMPARE(pDialog->findChild<QLabel*>(QStringLiteral("sourceWidth"))->text(), QStringLiteral("640"));
        QCOMPARE(pDialog->findChild<QLabel*>(QStringLiteral("sourceHeight"))->text(), QStringLiteral("480"));
        pDialog->Keep()->click();
        Retype(pDialog->Field(M::kWidth), QStringLiteral("50"));
        Retype(pDialog->Field(M::kHeight), QStringLiteral("10"));
        pDialog->accept();
        bChecked = true;
    });
    shown.pDoc->SetModifiedFlag(false);
    shown.Act(F::cmdShowSource)->trigger();
    QCOMPARE(shown.Pane()->GetImage(), shown.pImage);
    QTRY_VERIFY(bChecked);
    QTRY_COMPARE(shown.Pane()->GetImage(), static_cast<CImage*>(pResized));
    QCOMPARE(pResized->m_nAspectMode, 0);
    QVERIFY(shown.pDoc->IsModified());
    QTRY_VERIFY(!pResized->m_bDirty);
    QCOMPARE(pResized->GetWidth(), 50);
    QCOMPARE(pResized->GetHeight(), 10);
}

void ImageOperationsTest::ImproveQualityRunsToItsEndWithEscapePressed() {
    CShownImage shown(600, 300);   // larger than the strip's box: it has a thumbnail
    QVERIFY(QTest::qWaitForWindowExposed(&shown.frame));
    // A trimmed image of the picture, shown and drawn in the strip.
    shown.pDoc->m_workingImages.clear();
    shown.pDoc->AddImage(shown.pImage, shown.pDoc->m_importedImages);
    QVERIFY(CWorkflow(shown.pDoc).TrimAsIs());
    CImage* pTrimmed = shown.pDoc->m_workingImages.back();
    shown.pWindow->ShowImage(pTrimmed, nullptr);
    CStripWidget* pStrip = shown.pWindow->GetStrip();
    QTRY_VERIFY(pTrimmed->m_pThumbnail && !pTrimmed->m_pThumbnail->m_bDirty);
    shown.pDoc->SetModifiedFlag(false);

    // Escape waits in the queue: improving quality cannot be stopped.
    QCoreApplication::postEvent(shown.Pane(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    shown.Act(F::cmdImproveQuality)->trigger();
    QCOMPARE(pTrimmed->m_nQuality, 1);
    QVERIFY(!pTrimmed->m_bDirty);
    QCOMPARE(CVistaloomApp::Get()->m_nAbortRequest, 0);
    const auto& titles = shown.scope.m_host.m_titles;
    QVERIFY(std::find(titles.begin(), titles.end(), "Improving quality") != titles.end());
    QVERIFY(shown.pDoc->IsModified());
    // The thumbnail is made again, now with the quality mark.
    QVERIFY(pTrimmed->m_pThumbnail->m_bDirty);
    QTRY_VERIFY(!pTrimmed->m_pThumbnail->m_bDirty);
    QVERIFY(!pStrip->NeedsPreparing());
    QCOMPARE(shown.pWindow->GetMode(), int(F::modeView));
}

REGISTER_UI_TEST(ImageOperationsTest);
#include "ImageOperationsTest.moc"

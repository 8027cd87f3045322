// Screenshots of the desktop application for a person to look at: the
// main window without a project, two project windows cascaded and tiled,
// the About box, a help page, the image pane with a stitched panorama and
// its seams, the strip during a drag, the progress window while a stitch
// runs, a seam opened with its measuring rectangles, and the file
// commands' windows: Save View As, Image properties, the Timing panel
// after the stitch, and the print preview; the Focal length dialog while it
// estimates; the filter panel over an enhanced preview and the resize
// dialog; the histogram panel on a strip's selection. With a 16-bit TIFF
// panorama, the colour tool panel and the histogram panel on it.
//   ui_screenshots OUTPUT_DIR PROJECT.pan [PANORAMA16.tif]
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <QAction>
#include <QDialog>

#include "app/CWorkflow.h"
#include "image/CImage.h"
#include "image/decorations/CCorner.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CAboutBox.h"
#include "ui/CBusyGate.h"
#include "ui/CColorToolDialog.h"
#include "ui/CFileCommands.h"
#include "ui/CFilterControlDlg.h"
#include "ui/CFocalLengthDialog.h"
#include "ui/CHistogramDialog.h"
#include "ui/CPrinting.h"
#include "ui/CTimingPanel.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CNumberLocale.h"
#include "ui/CProgressWindow.h"
#include "ui/CProjectWindow.h"
#include "ui/CProjectCommands.h"
#include "ui/CQtHost.h"
#include "ui/CStripWidget.h"

namespace {

QString g_dir;

void Save(const QPixmap& shot, const char* name) {
    const QString path = g_dir + "/" + name;
    if (!shot.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// The screen where the window system can give it (so separate windows on
// top are in the picture), else the widgets rendered one over the other.
QPixmap GrabScreen(QWidget* pMain, const QList<QWidget*>& above) {
    const QRect area = pMain->frameGeometry();
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        QPixmap shot = pScreen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (!shot.isNull()) return shot;
    }
    QPixmap shot = pMain->grab();
    QPainter painter(&shot);
    for (QWidget* p : above)
        if (p->isVisible()) painter.drawPixmap(p->pos() - pMain->pos(), p->grab());
    return shot;
}

void Settle(int ms = 300) {
    for (int i = 0; i < ms / 50; i++) QTest::qWait(50);
}

// Photographs the next modal dialog once it is painted, then closes it.
void ShootNextModal(const char* name) {
    auto* pTimer = new QTimer;
    pTimer->setInterval(50);
    auto turns = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, name, turns] {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!pDialog || !pDialog->windowHandle() || !pDialog->windowHandle()->isExposed() || ++*turns < 8) return;
        pTimer->stop();
        pTimer->deleteLater();
        pDialog->repaint();
        Save(GrabScreen(pDialog, {}), name);
        pDialog->reject();
    });
    pTimer->start();
}

// The windows of the file commands, for the shown panorama.
void ShootFileCommands(CMainFrame& frame, CProjectWindow* pWindow, CImage* pPanorama) {
    pWindow->ShowImage(pPanorama, nullptr);
    pPanorama->m_nResolutionUnit = 1;
    pPanorama->m_fXResolution = pPanorama->m_fYResolution = 300;
    Settle();
    ShootNextModal("save-view-as.png");
    CFileCommands::SaveViewAs(pWindow);
    ShootNextModal("image-properties.png");
    CFileCommands::EditImageProperties(pWindow, pPanorama);
    // Settings dialogs of the Tools menu, as the window's commands open them.
    const struct {
        const char* action;
        const char* file;
    } settings[] = {{"Alignment properties", "alignment-properties.png"},
                    {"Trimming properties", "trimming-properties.png"},
                    {"Focal length", "focal-length.png"}};
    for (const auto& dialog : settings) {
        ShootNextModal(dialog.file);
        pWindow->findChild<QAction*>(QString::fromLatin1(dialog.action))->trigger();
    }
    ShootNextModal("print-preview.png");
    CPrinting::Preview(pWindow, &frame);

    CFileCommands::ShowTimers(&frame);
    CTimingPanel* pTiming = CTimingPanel::Get();
    pTiming->move(frame.geometry().right() - pTiming->width() - 40, frame.geometry().top() + 120);
    Settle(600);
    pTiming->repaint();
    Save(GrabScreen(&frame, {pTiming}), "timing.png");
}

// The Focal length dialog while its Fine tune estimates under the progress
// window; false when the window was not seen.
bool ShootFocalLengthEstimate(CQtHost& host, CProjectWindow* pWindow) {
    bool bShot = false;
    auto* pTimer = new QTimer;
    pTimer->setInterval(50);
    auto turns = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, [&, pTimer, turns] {
        auto* pDialog = dynamic_cast<CFocalLengthDialog*>(QApplication::activeModalWidget());
        if (!pDialog || !pDialog->windowHandle() || !pDialog->windowHandle()->isExposed() || ++*turns < 8) return;
        pTimer->stop();
        pTimer->deleteLater();
        // Timers run inside the estimate's polls: the shot is taken there.
        int nExposed = 0;
        auto* pGrab = new QTimer;
        pGrab->setInterval(0);
        QObject::connect(pGrab, &QTimer::timeout, [&, pGrab, pDialog] {
            CProgressWindow* pProgress = host.GetProgressWindow();
            if (bShot || !pProgress || !pProgress->isVisible() || !pProgress->windowHandle() ||
                !pProgress->windowHandle()->isExposed() || ++nExposed < 3)
                return;
            pProgress->repaint();
            pDialog->repaint();
            Save(GrabScreen(pDialog->parentWidget()->window(), {pDialog, pProgress}), "focal-length-estimate.png");
            bShot = true;
        });
        pGrab->start();
        pDialog->FineTuneButton()->click();
        delete pGrab;
        pDialog->reject();
    });
    pTimer->start();
    pWindow->findChild<QAction*>(QStringLiteral("Focal length"))->trigger();
    return bShot;
}

// The panorama being enhanced: the filter panel beside the preview
// rectangle, sharpened hard; then the "Resize image" dialog for it.
void ShootImageOperations(CMainFrame& frame, CProjectWindow* pWindow, CImage* pPanorama) {
    using F = CChildFrame;
    if (CTimingPanel* pTiming = CTimingPanel::Existing()) pTiming->hide();
    pWindow->ShowImage(pPanorama, nullptr);
    CImagePane* pPane = pWindow->GetPane();
    pPane->ScrollTo({0, 0});
    pPane->setFocus();
    pWindow->RunCommand(F::cmdEnhance);
    CFilterControlDlg* pPanel = CFilterControlDlg::Existing();
    if (!pPanel) return;
    pPane->m_previewRect.SetRect(40, 30, 460, 330);
    pPanel->Slider()->setValue(250);
    Settle(900);   // the preview is computed outside painting
    pPane->viewport()->repaint();
    pPanel->repaint();
    Save(GrabScreen(&frame, {pPanel}), "filter-panel.png");
    pPanel->hide();
    pWindow->RunCommand(F::cmdShowImported);
    pWindow->ShowImage(pPanorama, nullptr);
    ShootNextModal("resize-dialog.png");
    pWindow->RunCommand(F::cmdResize);
    pWindow->ShowImage(pPanorama, nullptr);
}

// The import dialog answered as a user would, with the files given.
void Import(CMainFrame& frame, CQtHost& host, CProjectWindow* pWindow, const std::vector<std::string>& paths) {
    struct CAnswer : CQtHost {
        using CQtHost::CQtHost;
        std::vector<std::string> m_paths;
        bool FileDialog(const CFileDialogRequest&, std::vector<std::string>& out) override {
            out = m_paths;
            return true;
        }
    } answering(&frame);
    answering.m_paths = paths;
    CHost::Set(&answering);
    pWindow->RunCommand(CChildFrame::cmdImport);
    CHost::Set(&host);
}

// A 16-bit TIFF panorama imported into a project of its own and shown in
// its pane; null when it could not be shown with 16-bit samples.
CProjectWindow* ShowPanorama16(CMainFrame& frame, CQtHost& host, const QString& tiff) {
    CProjectWindow* pWindow = frame.NewProject();
    frame.GetWorkArea()->activeSubWindow()->showMaximized();
    CPanoramaDoc* pDoc = pWindow->GetProject();
    pDoc->m_bColorToolDisabled = pDoc->m_bNewColorToolDisabled = false;
    Import(frame, host, pWindow, {tiff.toStdString()});
    if (pDoc->m_importedImages.empty()) return nullptr;
    CImage* pPanorama = pDoc->m_importedImages[0];
    pWindow->ShowImage(pPanorama, nullptr);
    if (!pWindow->GetPane() || !pPanorama->Uses48BitStore()) {
        std::fprintf(stderr, "the panorama is not shown with 16-bit samples\n");
        return nullptr;
    }
    return pWindow;
}

// The colour tool on a 16-bit TIFF panorama: a warmer midrange, a lifted
// white, the preview rectangle in the pane.
bool ColorPanelShot(CMainFrame& frame, CQtHost& host, const QString& tiff) {
    CProjectWindow* pWindow = ShowPanorama16(frame, host, tiff);
    if (!pWindow) return false;
    CPanoramaDoc* pDoc = pWindow->GetProject();
    pWindow->RunCommand(CChildFrame::cmdColorPanel);
    CColorToolDialog* pPanel = frame.GetColorPanel();
    CColorCorrection warmer;
    warmer.m_fWhiteLevel = -0.12f;
    warmer.m_fMidrange = 0.25f;
    warmer.m_fMidAmount = 0.3f;
    warmer.m_fMidAngle = 20;
    warmer.m_fBlackLevel = 0.04f;
    warmer.m_fBlackAmount = -0.1f;
    warmer.m_fBlackAngle = 200;
    warmer.m_fSaturation = 0.2f;
    pPanel->SetFromCorrection(&warmer, true);
    pPanel->move(frame.geometry().right() - pPanel->width() - 40, frame.geometry().top() + 150);
    Settle(600);
    pPanel->repaint();
    Save(GrabScreen(&frame, {pPanel}), "color-panel.png");
    pPanel->hide();
    pDoc->SetModifiedFlag(false);
    return true;
}

// A new project made with the mouse from the opened project's photographs:
// the two strips after the import, corner trimming, the stitched panorama.
bool WorkflowShots(CMainFrame& frame, CQtHost& host, CPanoramaDoc* pPhotos) {
    using F = CChildFrame;
    if (CTimingPanel* pTiming = CTimingPanel::Existing()) pTiming->hide();   // not over the clicks
    CProjectWindow* pWindow = frame.NewProject();
    CPanoramaDoc* pDoc = pWindow->GetProject();
    pDoc->m_dFocalLength = pPhotos->m_dFocalLength;
    pDoc->m_nFilmWidth = pPhotos->m_nFilmWidth;
    pDoc->m_nFilmHeight = pPhotos->m_nFilmHeight;
    pDoc->m_bLensSetByUser = true;
    std::vector<std::string> paths;
    for (CImage* p : pPhotos->m_importedImages) paths.push_back(p->m_strPixelFile);
    Import(frame, host, pWindow, paths);
    CStripWidget* pImported = pWindow->GetLowerStripWidget();
    if (!pImported || pImported->GetCount() == 0) return false;
    Settle(600);
    Save(GrabScreen(&frame, {}), "strips-import.png");

    // Corner trimming of the first photograph, four corners placed by clicks.
    const QPoint first(pImported->ItemLeft(0) + pImported->ItemWidth(0) / 2, 80);
    QTest::mouseDClick(pImported->viewport(), Qt::LeftButton, {}, first);
    Settle();
    CImagePane* pPane = pWindow->GetPane();
    if (!pPane) return false;
    QWidget* pPort = pPane->viewport();
    const int w = std::min(pPort->width(), pDoc->m_importedImages[0]->GetWidth());
    const int h = std::min(pPort->height(), pDoc->m_importedImages[0]->GetHeight());
    for (QPoint at : {QPoint(60, 50), QPoint(w - 90, 36), QPoint(w - 110, h - 60), QPoint(70, h - 45)}) {
        QTest::mouseMove(pPort, at);   // as a hand moves there first
        QTest::mouseClick(pPort, Qt::LeftButton, {}, at);
    }
    QTest::mouseMove(pPort, {w / 2, h / 2});
    Settle();
    Save(GrabScreen(&frame, {}), "trim-corners.png");

    // Approved; then every photograph as it is, stitched.
    int corners = 0;
    for (CDecoration* p : *pPane->GetDecorations()) corners += dynamic_cast<CCorner*>(p) != nullptr;
    if (corners != 4) {
        std::fprintf(stderr, "%d corners placed instead of 4\n", corners);
        return false;
    }
    pWindow->RunCommand(F::cmdApprove);
    pWindow->RunCommand(F::cmdShowImported);
    pWindow->RunCommand(F::cmdTrimAsIs);
    pWindow->RunCommand(F::cmdStitch);
    if (pWindow->GetMode() != F::modePanorama) {
        std::fprintf(stderr, "the stitch did not show a panorama (mode %d, %zu working images)\n", pWindow->GetMode(),
                     pDoc->m_workingImages.size());
        return false;
    }
    Settle(600);
    Save(GrabScreen(&frame, {}), "panorama-mode.png");

    // Its first seam opened: the pair superimposed, moved three pixels off
    // and fine-tuned there, so that the measuring rectangles' arrows show
    // the misregistration.
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(pWindow->GetShownImage());
    if (!pPanorama || pPanorama->m_listImages.size() < 2) return false;
    pWindow->BeginSeamEdit(pPanorama, pPanorama->m_listImages[0], pPanorama->m_listImages[1]);
    Settle();
    if (pWindow->GetMode() != F::modeSeam) {
        std::fprintf(stderr, "the seam did not open (mode %d)\n", pWindow->GetMode());
        return false;
    }
    pPane = pWindow->GetPane();
    pPane->ScrollTo({std::max(0, pPanorama->m_listImages[1]->m_nOffsetX - pPane->viewport()->width() / 4), 0});
    pPane->setFocus();
    for (int i = 0; i < 3; i++) QTest::keyClick(pPane, Qt::Key_Right);
    pWindow->RunCommand(F::cmdFineTune);
    QTest::mouseMove(pPane->viewport(), {5, 5});
    Settle(600);
    Save(GrabScreen(&frame, {}), "seam-view.png");
    pDoc->SetModifiedFlag(false);
    return true;
}

// The histogram panel over the top right of the main window.
void ShootHistogram(CMainFrame& frame, const char* name) {
    CHistogramDialog* pPanel = frame.GetHistogramPanel();
    pPanel->move(frame.geometry().right() - pPanel->frameGeometry().width() - 30, frame.geometry().top() + 150);
    Settle(600);
    pPanel->repaint();
    Save(GrabScreen(&frame, {pPanel}), name);
}

// The histograms of two thumbnails selected in the demo's strip, and of a
// 16-bit TIFF panorama under the preview rectangle beside the colour tool,
// whose correction the curves show.
bool HistogramShots(CMainFrame& frame, CQtHost& host, CProjectWindow* pDemo, const QString& tiff) {
    using F = CChildFrame;
    for (QMdiSubWindow* pSub : frame.GetWorkArea()->subWindowList())
        if (pSub->widget() == pDemo) frame.GetWorkArea()->setActiveSubWindow(pSub);
    CStripWidget* pStrip = pDemo->GetStrip();
    pStrip->setFocus();
    const QPoint first(pStrip->ItemLeft(0) + pStrip->ItemWidth(0) / 2, 80);
    const QPoint second(pStrip->ItemLeft(1) + pStrip->ItemWidth(1) / 2, 80);
    QTest::mouseClick(pStrip->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(pStrip->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    pDemo->RunCommand(F::cmdHistogram);
    CHistogramDialog* pHistogram = frame.GetHistogramPanel();
    if (pHistogram->BoundView().pStrip != pStrip) return false;
    ShootHistogram(frame, "histogram-strip.png");
    if (tiff.isEmpty()) return true;

    CProjectWindow* pWindow = ShowPanorama16(frame, host, tiff);
    if (!pWindow) return false;
    CImagePane* pPane = pWindow->GetPane();
    // Water and boats under the rectangle.
    pPane->ScrollTo({1500, 250});
    pPane->m_previewRect.SetRect(1520, 430, 1730, 680);
    pWindow->RunCommand(F::cmdColorPanel);
    pWindow->RunCommand(F::cmdHistogram);
    CColorToolDialog* pColor = frame.GetColorPanel();
    CColorCorrection brighter;
    brighter.m_fMidrange = 0.4f;
    brighter.m_fWhiteLevel = -0.1f;
    brighter.m_fWhiteAmount = -0.08f;
    pColor->SetFromCorrection(&brighter, true);
    pColor->move(frame.geometry().right() - pColor->frameGeometry().width() - 30, frame.geometry().top() + 150);
    pHistogram->move(pColor->geometry().left() - pHistogram->frameGeometry().width() - 20, frame.geometry().top() + 110);
    Settle(600);
    pColor->repaint();
    pHistogram->repaint();
    Save(GrabScreen(&frame, {pHistogram, pColor}), "histogram-16bit.png");
    pColor->hide();
    pHistogram->hide();
    pWindow->GetProject()->SetModifiedFlag(false);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CNumberLocale::Apply();
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_screenshots OUTPUT_DIR PROJECT.pan [PANORAMA16.tif]\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_dir);

    CMainFrame frame;
    CQtHost host(&frame);
    CHost::Set(&host);
    frame.resize(1100, 760);
    frame.move(20, 20);
    frame.show();
    (void)QTest::qWaitForWindowExposed(&frame);
    Settle();
    Save(GrabScreen(&frame, {}), "main-empty.png");

    // Two project windows, cascaded and tiled.
    CProjectWindow* pWindow = frame.OpenProject(QString::fromLocal8Bit(argv[2]));
    if (!pWindow) return 1;
    frame.NewProject();
    frame.GetWorkArea()->cascadeSubWindows();
    Settle();
    Save(GrabScreen(&frame, {}), "windows-cascaded.png");
    frame.GetWorkArea()->tileSubWindows();
    Settle();
    Save(GrabScreen(&frame, {}), "windows-tiled.png");
    frame.GetWorkArea()->subWindowList().back()->close();

    // The About box over the main window.
    {
        CAboutBox about(&frame);
        about.show();
        about.move(frame.geometry().center() - about.rect().center());
        (void)QTest::qWaitForWindowExposed(&about);
        Settle();
        Save(GrabScreen(&about, {}), "about.png");
    }

    // A help page as the pages are installed beside the program's build.
    {
        QTextBrowser page;
        page.setWindowTitle(QStringLiteral("Vistaloom help"));
        page.setSource(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/../help/stitching.html"));
        page.resize(760, 560);
        page.move(60, 60);
        page.show();
        (void)QTest::qWaitForWindowExposed(&page);
        Settle();
        Save(GrabScreen(&page, {}), "help-page.png");
    }
    frame.GetWorkArea()->subWindowList().front()->showMaximized();
    CPanoramaDoc* pDoc = pWindow->GetProject();
    Settle();

    // The panorama with its seams, scrolled to the second seam.
    CPanoramaImage* pPanorama = nullptr;
    CImageList photos;
    for (CImage* p : pDoc->m_workingImages) {
        if (auto* q = dynamic_cast<CPanoramaImage*>(p)) pPanorama = q;
        else photos.push_back(p);
    }
    if (!pPanorama) return 1;
    pWindow->ShowImage(pPanorama, nullptr);
    CImagePane* pPane = pWindow->GetPane();
    std::vector<int> seams;
    for (CDecoration* d : *pPane->GetDecorations()) seams.push_back(d->GetPosition().x);
    std::sort(seams.begin(), seams.end());
    if (seams.size() >= 2) pPane->ScrollTo({seams[1] - pPane->viewport()->width() / 3, 0});
    pPane->setFocus();
    Settle();
    Save(GrabScreen(&frame, {}), "pane-panorama.png");

    // Two thumbnails selected and dragged towards the end of the strip.
    CStripWidget* pStrip = pWindow->GetStrip();
    QWidget* pStripPort = pStrip->viewport();
    pStrip->setFocus();
    auto itemCentre = [pStrip](int i) { return QPoint(pStrip->ItemLeft(i) + pStrip->ItemWidth(i) / 2, 80); };
    QTest::mouseClick(pStripPort, Qt::LeftButton, {}, itemCentre(1));
    QTest::mouseClick(pStripPort, Qt::LeftButton, Qt::ControlModifier, itemCentre(2));
    QTest::mousePress(pStripPort, Qt::LeftButton, {}, itemCentre(1));
    const QPoint target(pStrip->ItemLeft(4) - 5, 80);
    QMouseEvent move(QEvent::MouseMove, QPointF(target), pStripPort->mapToGlobal(QPointF(target)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(pStripPort, &move);
    Settle();
    Save(GrabScreen(&frame, {}), "strip-drag.png");
    QTest::mouseRelease(pStripPort, Qt::LeftButton, {}, itemCentre(1));
    pDoc->SetModifiedFlag(false);
    Settle();

    // The progress window while the photographs are stitched again.
    bool bShot = false;
    int nExposed = 0;
    std::function<void()> grabWhenShown = [&] {
        CProgressWindow* pProgress = host.GetProgressWindow();
        // A few turns after the window system showed it, so that it is painted.
        const bool exposed = pProgress && pProgress->isVisible() && pProgress->windowHandle() &&
                             pProgress->windowHandle()->isExposed() && pProgress->GetPos() > 250;
        if (!bShot && exposed && ++nExposed >= 3) {
            pProgress->repaint();
            frame.repaint();
            Save(GrabScreen(&frame, {pProgress}), "progress.png");
            bShot = true;
        } else if (!bShot) {
            QTimer::singleShot(0, grabWhenShown);
        }
    };
    QTimer::singleShot(0, grabWhenShown);
    {
        CBusyGate::CGuard busy;
        CPanoramaImage* pAgain = CWorkflow(pDoc).Stitch(photos);
        (void)pAgain;
    }
    pDoc->SetModifiedFlag(false);
    ShootFileCommands(frame, pWindow, pPanorama);
    pDoc->SetModifiedFlag(false);
    const bool bEstimate = ShootFocalLengthEstimate(host, pWindow);
    ShootImageOperations(frame, pWindow, pPanorama);
    pDoc->SetModifiedFlag(false);
    const bool bWorkflow = WorkflowShots(frame, host, pDoc);
    const bool bColor = argc < 4 || ColorPanelShot(frame, host, QString::fromLocal8Bit(argv[3]));
    const bool bHistogram = HistogramShots(frame, host, pWindow, argc < 4 ? QString() : QString::fromLocal8Bit(argv[3]));
    if (!bHistogram) std::fprintf(stderr, "the histogram shots failed\n");
    CHost::Set(nullptr);
    return bShot && bWorkflow && bEstimate && bColor && bHistogram ? 0 : 1;
}

// Printing the shown image and the strip to PDF, read back through
// pdftoppm; the preview dialog.
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDialogs.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CImagePane.h"
#include "ui/CPrinting.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"

namespace {

// Left half red, right half blue.
uint8_t Halves(int x, int, int k) {
    const bool left = x < 600;
    return uint8_t(k == 2 ? (left ? 220 : 0) : k == 0 ? (left ? 0 : 220) : 0);
}
uint8_t SmallHalves(int x, int y, int k) { return Halves(x * 24, y, k); }
uint8_t WideHalves(int x, int y, int k) { return Halves(x * 6 / 25, y, k); }

struct CPdf {
    QTemporaryDir dir;
    QString path = dir.path() + "/out.pdf";
    // A printer at 72 dots per inch, so that the page has few pixels.
    std::unique_ptr<QPrinter> MakePrinter() {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(path);
        p->setResolution(72);
        p->setPageSize(QPageSize(QPageSize::A5));
        return p;
    }
    // The pages rendered at 36 dots per inch.
    QList<QImage> Pages() {
        const QString prefix = dir.path() + "/page";
        if (QProcess::execute(QStringLiteral("pdftoppm"), {"-r", "36", "-png", path, prefix}) != 0) return {};
        QList<QImage> pages;
        for (const QString& f : QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name))
            pages << QImage(dir.path() + "/" + f);
        return pages;
    }
};

// A project of one small red-and-blue image without a recipe; its path,
// empty when it could not be saved.
QString SaveHalvesProject(const QString& dir) {
    const QString project = dir + "/p.pan";
    CPanoramaDoc doc;
    AddImage(&doc, &doc.m_workingImages, 50, 13, SmallHalves)->m_bHasRecipe = false;
    return doc.SaveAs(project.toStdString()) ? project : QString();
}

struct CWindow {
    CWindow(int w, int h, uint8_t (*f)(int, int, int)) {
        auto pDoc = std::make_unique<CPanoramaDoc>();
        pDoc->OnNewDocument();
        m_pImage = AddImage(pDoc.get(), &pDoc->m_workingImages, w, h, f);
        m_pWindow = new CProjectWindow(std::move(pDoc));
        m_pWindow->resize(600, 400);
        m_pWindow->show();
        m_pWindow->ShowImage(m_pImage, nullptr);
    }
    ~CWindow() { delete m_pWindow; }
    CHostScope m_scope;
    CImage* m_pImage;
    CProjectWindow* m_pWindow;
};

bool Near(QRgb c, int r, int b) { return std::abs(qRed(c) - r) < 40 && std::abs(qBlue(c) - b) < 40 && qGreen(c) < 60; }

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT
private slots:
    void TheShownImageFillsThePageWidthOnOnePage();
    void ThePreviewDrawsTheShownImageWithoutProgress();
    void TheStripPrintsItsThumbnails();
    void AProjectPrintsToAFileFromTheCommandLine();
    void TheProgramPrintsAProjectToAFileAndExits();
};

void PrintingTest::TheShownImageFillsThePageWidthOnOnePage() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) QSKIP("pdftoppm is missing");
    // Larger than the page (a reduced copy, deleted afterwards) and smaller (the fitting scale).
    struct Case {
        int w, h;
        uint8_t (*f)(int, int, int);
    };
    for (const Case& c : {Case{1200, 300, Halves}, Case{50, 13, SmallHalves}}) {
        CWindow w(c.w, c.h, c.f);
        CPdf pdf;
        auto pPrinter = pdf.MakePrinter();
        const size_t nLive = CImage::LiveImages().size();
        QVERIFY(CPrinting::PrintView(w.m_pWindow->GetPane(), *pPrinter));
        QCOMPARE(CImage::LiveImages().size(), nLive);
        QCOMPARE(w.m_pImage->m_fZoom, 1.0f);
        // A real print job shows its progress.
        QVERIFY(std::count(w.m_scope.m_host.m_titles.begin(), w.m_scope.m_host.m_titles.end(), "Printing") >= 1);
        const QList<QImage> pages = pdf.Pages();
        QCOMPARE(pages.size(), 1);
        const QImage& page = pages.front();
        // The picture spans the printable width (margins aside), centred vertically.
        const int cy = page.height() / 2;
        QVERIFY2(Near(page.pixel(page.width() / 4, cy), 220, 0), "red on the left");
        QVERIFY2(Near(page.pixel(page.width() * 3 / 4, cy), 0, 220), "blue on the right");
        QCOMPARE(page.pixel(page.width() / 2, page.height() / 8), qRgb(255, 255, 255));
    }
}

void PrintingTest::ThePreviewDrawsTheShownImageWithoutProgress() {
    // Wide: the image goes to the device in bands of 3 rows.
    CWindow w(5000, 800, WideHalves);
    const size_t nLive = CImage::LiveImages().size();
    bool bShown = false, bDrawn = false;
    OnNextModal([&](QWidget* p) {
        bShown = dynamic_cast<QPrintPreviewDialog*>(p) != nullptr;
        // The page is drawn from the shown image itself: no copy exists meanwhile.
        QCOMPARE(CImage::LiveImages().size(), nLive);
        // The picture shows at the preview's small scale too.
        if (auto* pPreview = p->findChild<QPrintPreviewWidget*>()) {
            pPreview->fitInView();
            QTest::qWait(50);
            const QImage shot = pPreview->grab().toImage();
            int coloured = 0;
            for (int x = 0; x < shot.width(); x++)
                if (Near(shot.pixel(x, shot.height() / 2), 220, 0) || Near(shot.pixel(x, shot.height() / 2), 0, 220))
                    coloured++;
            bDrawn = coloured > shot.width() / 4;
        }
        static_cast<QDialog*>(p)->reject();
    });
    CPrinting::Preview(w.m_pWindow, w.m_pWindow);
    QVERIFY(bShown);
    QVERIFY(bDrawn);
    QVERIFY(w.m_scope.m_host.m_titles.empty());
    QCOMPARE(w.m_pImage->m_fZoom, 1.0f);
}

void PrintingTest::TheStripPrintsItsThumbnails() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) QSKIP("pdftoppm is missing");
    CWindow w(1200, 300, Halves);
    CPdf pdf;
    auto pPrinter = pdf.MakePrinter();
    QVERIFY(CPrinting::PrintStrip(w.m_pWindow->GetStrip(), *pPrinter));
    const QList<QImage> pages = pdf.Pages();
    QCOMPARE(pages.size(), 1);
    // At screen size: the thumbnail (box height 150 px at 96 dpi) covers
    // about 1.5 inches of the page, i.e. some 50 pixels at 36 dpi, below the caption.
    const QImage& page = pages.front();
    int red = 0;
    for (int y = 0; y < page.height(); y++)
        if (Near(page.pixel(std::min(page.width() - 1, 20), y), 220, 0)) red++;
    QVERIFY2(red > 5 && red < 60, qPrintable(QString::number(red)));
}

void PrintingTest::AProjectPrintsToAFileFromTheCommandLine() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) QSKIP("pdftoppm is missing");
    CHostScope scope;
    CPdf pdf;
    const QString project = SaveHalvesProject(pdf.dir.path());
    QVERIFY(!project.isEmpty());
    QVERIFY(CPrinting::PrintProjectToFile(project, pdf.path));
    const QList<QImage> pages = pdf.Pages();
    QCOMPARE(pages.size(), 1);
    QVERIFY(Near(pages.front().pixel(pages.front().width() / 4, pages.front().height() / 2), 220, 0));
    // No project, no file.
    QVERIFY(!CPrinting::PrintProjectToFile(pdf.dir.path() + "/missing.pan", pdf.dir.path() + "/none.pdf"));
    QVERIFY(!QFileInfo::exists(pdf.dir.path() + "/none.pdf"));
}

void PrintingTest::TheProgramPrintsAProjectToAFileAndExits() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) QSKIP("pdftoppm is missing");
    CHostScope scope;
    CPdf pdf;
    const QString project = SaveHalvesProject(pdf.dir.path());
    QVERIFY(!project.isEmpty());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    const QString binary = QStringLiteral(VISTALOOM_BINARY_DIR "/vistaloom");
    program.start(binary, {"--print-to-file", pdf.path, project});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QList<QImage> pages = pdf.Pages();
    QCOMPARE(pages.size(), 1);
    QVERIFY(Near(pages.front().pixel(pages.front().width() / 4, pages.front().height() / 2), 220, 0));
    // A switch without its operands is a wrong use.
    program.start(binary, {"--print-to-file", pdf.path});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
}

REGISTER_UI_TEST(PrintingTest);
#include "PrintingTest.moc"

// The desktop host: file dialog filters for case-sensitive file systems,
// and information for the user in the main window's status bar.
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include "UiTests.h"
#include "image/CPixelFileSearch.h"
#include "ui/CFileFilter.h"
#include "ui/CQtHost.h"

class QtHostTest : public QObject {
    Q_OBJECT
private slots:
    void FiltersFindFilesWhateverTheirCase();
    void InformationShowsInTheStatusBar();
};

void QtHostTest::FiltersFindFilesWhateverTheirCase() {
    const struct {
        std::string filter;
        QString expected;
    } cases[] = {
        {"Projects|*.pan||", "Projects (*.pan *.PAN)"},
        {"JPEG (*.jpg)|*.jpg|All files (*.*)|*.*||", "JPEG (*.jpg *.jpeg *.JPG *.JPEG);;All files (*)"},
        {"A|*.tif;*.tif||", "A (*.tif *.TIF)"},
        {"", ""},
    };
    for (const auto& c : cases) QCOMPARE(CFileFilter::ToQt(c.filter), c.expected);
    // The import dialog's first entry lists every spelling the readers take.
    const QString import = CFileFilter::ToQt(CPixelFileSearch::kImportFilter).section(";;", 0, 0);
    for (const char* p : {"*.tiff", "*.TIF", "*.jpeg", "*.JPEG", "*.JPG", "*.bmp", "*.DIB"})
        QVERIFY2(import.contains(QLatin1String(p) + QLatin1Char(' ')) || import.contains(QLatin1String(p) + ')'), p);
}

void QtHostTest::InformationShowsInTheStatusBar() {
    QMainWindow main;
    CQtHost host(&main);
    host.ShowInformation("Focal length 35 mm from the photographs' EXIF data");
    QCOMPARE(main.statusBar()->currentMessage(), QStringLiteral("Focal length 35 mm from the photographs' EXIF data"));
    CQtHost noWindow;
    noWindow.ShowInformation("nowhere to show it");   // no main window: nothing happens
}

REGISTER_UI_TEST(QtHostTest);
#include "QtHostTest.moc"

// The "Focal length" dialog on real widgets, opened through the project
// window's command over a stitched panorama and answered by timer.
#include <QAction>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "ModalDialogs.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "app/CWorkflow.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CFocalLengthDialog.h"
#include "ui/CMainFrame.h"
#include "ui/CProgressWindow.h"
#include "ui/CProjectWindow.h"

namespace {

using F = CChildFrame;

// A project window showing the panorama of three overlapping views.
struct CPanoramaFixture {
    CPanoramaFixture() : m_scope(&m_frame) {
        m_frame.show();
        m_pWindow = m_frame.NewProject();
        m_views = AddOverlappingViews(Doc());
        m_pPanorama = CWorkflow(Doc()).Stitch(m_views);
        m_pWindow->ShowImage(m_pPanorama, nullptr);
        Doc()->SetModifiedFlag(false);
    }
    ~CPanoramaFixture() { Doc()->SetModifiedFlag(false); }
    CPanoramaDoc* Doc() const { return m_pWindow->GetProject(); }
    QAction* Command() const { return m_pWindow->findChild<QAction*>(QStringLiteral("Focal length")); }
    // Triggers the command and runs fn on its dialog, which fn may leave open.
    void Run(const std::function<void(CFocalLengthDialog*)>& fn) { QVERIFY(AnswerDialog(Command(), fn)); }
    // The first pair opened in seam mode, as its edit handle does.
    void OpenSeam() {
        m_pWindow->BeginSeamEdit(m_pPanorama, m_pPanorama->m_listImages[0], m_pPanorama->m_listImages[1]);
        QVERIFY(QTest::qWaitFor([this] { return m_pWindow->GetMode() == F::modeSeam; }));
    }
    // The estimate as the dialog shows it: rounded to two decimals.
    QString Estimate(double mm) {
        const double x = Doc()->ComputeFocalLength(mm, m_pPanorama);
        return QString::asprintf("%.2f", std::round(x * 100) / 100);
    }

    CMainFrame m_frame;
    CHostScope m_scope;
    CProjectWindow* m_pWindow;
    CImageList m_views;
    CPanoramaImage* m_pPanorama;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& s : lines) all += (all.empty() ? "" : " | ") + s;
    return all;
}

QLineEdit* FocalField(QWidget* pDialog) { return pDialog->findChild<QLineEdit*>(QStringLiteral("Focal length (mm)")); }

}  // namespace

class FocalLengthDialogTest : public QObject {
    Q_OBJECT
private slots:
    void FineTuneNeedsAFlatStitchedPanorama();
    void FineTuneRoundsTheEstimateAndOnlyOKKeepsIt();
    void EscapeStopsTheEstimateAndKeepsTheDialog();
};

void FocalLengthDialogTest::FineTuneNeedsAFlatStitchedPanorama() {
    CPanoramaFixture f;
    const struct {
        const char* name;
        std::function<void(CPanoramaFixture&)> setUp;
        bool bCommand;    // the command is enabled
        bool bFineTune;   // and the dialog's "Fine tune" too
    } rows[] = {
        {"a panorama on flat film", [](CPanoramaFixture&) {}, true, true},
        {"a panorama on curved film", [](CPanoramaFixture& t) { t.Doc()->m_nFilmPlane = 1; }, true, false},
        {"no image shown", [](CPanoramaFixture& t) { t.m_pWindow->SetMode(F::modeImported); }, true, false},
        {"a plain image shown", [](CPanoramaFixture& t) { t.m_pWindow->ShowImage(t.m_views[0], nullptr); }, false,
         false},
        {"a panorama without its recipe", [](CPanoramaFixture& t) { t.m_pPanorama->m_bHasRecipe = false; }, false,
         false},
        {"a seam of the panorama", [](CPanoramaFixture& t) { t.OpenSeam(); }, true, true},
        {"a seam of a panorama without its recipe",
         [](CPanoramaFixture& t) {
             t.OpenSeam();
             t.m_pPanorama->m_bHasRecipe = false;
         },
         false, false},
    };
    auto reset = [&f] {
        if (f.m_pWindow->GetMode() == F::modeSeam) f.m_pWindow->SetMode(F::modePanorama);
        f.m_pPanorama->m_bHasRecipe = true;
        f.Doc()->m_nFilmPlane = 0;
        f.m_pWindow->ShowImage(f.m_pPanorama, nullptr);
    };
    for (const auto& row : rows) {
        reset();
        row.setUp(f);
        f.m_pWindow->OnStateChanged();
        QVERIFY2(f.Command()->isEnabled() == row.bCommand, row.name);
        if (!row.bCommand) continue;
        f.Run([&](CFocalLengthDialog* pDialog) {
            QVERIFY2(pDialog->FineTuneButton()->isEnabled() == row.bFineTune, row.name);
        });
    }
    // The film plane chosen in the dialog decides at once; Cancel keeps the project's.
    reset();
    f.Run([](CFocalLengthDialog* pDialog) {
        QButtonGroup* pPlane = pDialog->findChild<QButtonGroup*>();
        pPlane->button(1)->click();
        QVERIFY(!pDialog->FineTuneButton()->isEnabled());
        pPlane->button(0)->click();
        QVERIFY(pDialog->FineTuneButton()->isEnabled());
        pPlane->button(1)->click();
        pDialog->reject();
    });
    QCOMPARE(f.Doc()->m_nFilmPlane, 0);
    f.Run([](CFocalLengthDialog* pDialog) {
        pDialog->findChild<QButtonGroup*>()->button(1)->click();
        pDialog->accept();
    });
    QCOMPARE(f.Doc()->m_nFilmPlane, 1);
    QVERIFY(f.Doc()->IsModified());
}

void FocalLengthDialogTest::FineTuneRoundsTheEstimateAndOnlyOKKeepsIt() {
    CPanoramaFixture f;
    const QString estimate = f.Estimate(30);
    QVERIFY(estimate != QStringLiteral("30.00"));   // the search moves away from 30 mm
    f.Run([&](CFocalLengthDialog* pDialog) {
        QLineEdit* pField = FocalField(pDialog);
        QCOMPARE(pField->text(), QStringLiteral("25.25"));
        // A field that does not read stops the button before any estimate.
        f.m_scope.m_host.m_titles.clear();
        Type(pField, QStringLiteral("0"));
        pDialog->FineTuneButton()->click();
        QVERIFY2(f.m_scope.m_host.m_messages == std::vector<std::string>{"Please enter a number between 1 and 1000."},
                 qPrintable(QStringLiteral("field \"%1\", messages: %2")
                                .arg(pField->text())
                                .arg(QString::fromStdString(Joined(f.m_scope.m_host.m_messages)))));
        QVERIFY(f.m_scope.m_host.m_titles.empty());
        Type(pField, QStringLiteral("30"));
        pDialog->FineTuneButton()->click();
        QCOMPARE(pField->text(), estimate);
        QVERIFY(pDialog->isVisible());
        QCOMPARE(f.Doc()->m_dFocalLength, 25.25);   // the project changes only on OK
        pDialog->reject();
    });
    QCOMPARE(f.Doc()->m_dFocalLength, 25.25);
    QVERIFY(!f.Doc()->IsModified());
    f.Run([](CFocalLengthDialog* pDialog) {
        Type(FocalField(pDialog), QStringLiteral("30"));
        pDialog->FineTuneButton()->click();
        pDialog->accept();
    });
    QCOMPARE(QString::asprintf("%.2f", f.Doc()->m_dFocalLength), estimate);
    QCOMPARE(f.Doc()->m_dFocalLength, estimate.toDouble());
    QVERIFY(f.Doc()->IsModified());
    QVERIFY(f.Doc()->m_bLensSetByUser);
}

void FocalLengthDialogTest::EscapeStopsTheEstimateAndKeepsTheDialog() {
    CPanoramaFixture f;
    const QString estimate = f.Estimate(30);
    f.Run([&](CFocalLengthDialog* pDialog) {
        QLineEdit* pField = FocalField(pDialog);
        Type(pField, QStringLiteral("30"));
        // Arrives inside the estimate's first poll (which lets the events in
        // once 40 ms have passed since the last).
        QTest::qWait(50);
        QCoreApplication::postEvent(pField, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        pDialog->FineTuneButton()->click();
        const auto& titles = f.m_scope.m_host.m_titles;
        QVERIFY(std::find(titles.begin(), titles.end(), "Cancelling computing focal length") != titles.end());
        QVERIFY(pDialog->isVisible());   // the Escape stopped the estimate, not the dialog
        QCOMPARE(pField->text(), QStringLiteral("30"));
        QVERIFY(!f.m_scope.m_host.GetProgressWindow()->isVisible());
        // The request ended with the estimate: the next one runs to its end.
        QCOMPARE(CVistaloomApp::Get()->m_nAbortRequest, 0);
        pDialog->FineTuneButton()->click();
        QCOMPARE(pField->text(), estimate);
        pDialog->reject();
    });
    QCOMPARE(f.Doc()->m_dFocalLength, 25.25);
    QVERIFY(!f.Doc()->IsModified());
    // The progress window the dialog owned outlives it, back with the main window.
    CProgressWindow* pProgress = f.m_scope.m_host.GetProgressWindow();
    QVERIFY(pProgress);
    QCOMPARE(pProgress->parentWidget(), &f.m_frame);
}

REGISTER_UI_TEST(FocalLengthDialogTest);
#include "FocalLengthDialogTest.moc"

// Escape during a long operation, with the rest of the application held
// still by the busy gate.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QEventLoop>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "app/CWorkflow.h"
#include "project/CVistaloomApp.h"
#include "stitch/CPanoramaImage.h"
#include "ui/CBusyGate.h"
#include "ui/CImagePane.h"
#include "ui/CMainFrame.h"
#include "ui/CProgressWindow.h"
#include "ui/CProjectWindow.h"
#include "ui/CStripWidget.h"

namespace {

// A top-level command that stitches, as the menu runs it.
CPanoramaImage* StitchCommand(CPanoramaDoc* pDoc, const CImageList& views) {
    // Held until the function returns, so the gate counts as busy for the whole stitch and is
    // released before the caller checks anything.
    CBusyGate::CGuard busy;
    return CWorkflow(pDoc).Stitch(views);
}

// Searches every title set so far, since a passing one such as the cancelling notice may have been
// replaced by the end.
bool HasTitle(const std::vector<std::string>& titles, const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

}  // namespace

class EscapeTest : public QObject {
    Q_OBJECT
private slots:
    void EscapeCancelsAStitchAndTheGateHoldsTheRest();
    void KeysWaitUntilAnOperationThatCannotStopEnds();
    void TheProgressWindowWidensForItsTitle();
};

// Queues an Escape, a letter, a close request and a deferred call before the stitch starts. Only
// the Escape may take effect during it; the rest must have changed nothing when the command
// returns. A second stitch then shows that the cancellation does not linger.
void EscapeTest::EscapeCancelsAStitchAndTheGateHoldsTheRest() {
    CShownProject shown;
    QVERIFY(shown.pWindow);
    CMainFrame& frame = shown.frame;
    CHostScope& scope = shown.scope;
    CProjectWindow* pWindow = shown.pWindow;
    CPanoramaDoc* pDoc = shown.pDoc;
    const CImageList views = AddOverlappingViews(pDoc);
    QLineEdit edit;
    edit.show();

    // Everything below arrives inside the operation's first poll.
    bool bDeferredRan = false;
    CBusyGate::Get().Post(&frame, [&] { bDeferredRan = true; });
    // Posted rather than sent: a posted event waits in the queue until the stitch itself processes
    // events, whereas a sent one would be handled here, before the operation exists.
    QCoreApplication::postEvent(pWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    QMdiSubWindow* pSub = frame.GetWorkArea()->subWindowList().front();
    QCoreApplication::postEvent(pSub, new QCloseEvent);

    const size_t imagesBefore = pDoc->m_workingImages.size();
    QCOMPARE(StitchCommand(pDoc, views), nullptr);
    QCOMPARE(pDoc->m_workingImages.size(), imagesBefore);   // no panorama
    QVERIFY(HasTitle(scope.m_host.m_titles, "Cancelling stitching"));
    QVERIFY(!scope.m_host.GetProgressWindow()->isVisible());
    QCOMPARE(edit.text(), QString());
    QVERIFY(!bDeferredRan);
    QVERIFY(pSub->isVisible());
    QCOMPARE(frame.Projects().size(), 1);

    // One turn of the event loop: idle clears the request, the request runs.
    {
        // A loop that waits, as the application's does (the test's wait only polls).
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCOMPARE(CVistaloomApp::Get()->m_nAbortRequest, 0);
    QVERIFY(bDeferredRan);
    // Were the abort request still set, this stitch would be cancelled as well.
    QVERIFY(StitchCommand(pDoc, views) != nullptr);
    QCOMPARE(pDoc->m_workingImages.size(), imagesBefore + 1);
    pDoc->SetModifiedFlag(false);
}

void EscapeTest::KeysWaitUntilAnOperationThatCannotStopEnds() {
    CMainFrame frame;
    CHostScope scope(&frame);
    frame.show();
    QLineEdit edit;
    edit.show();
    // Done before the keys are posted, because waiting processes events and would deliver them
    // before the gate is busy.
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    CVistaloomApp* pApp = CVistaloomApp::Get();
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y"));
    {
        CBusyGate::CGuard busy;
        pApp->BeginProgress(0, "Warping", 0, "");
        QElapsedTimer clock;
        clock.start();
        // Keeps stepping for 150 ms, so that there is time for events to be polled; the fraction
        // runs from 0.00 to 0.99 and starts over.
        for (int i = 0; clock.elapsed() < 150; i++) pApp->StepProgress((i % 100) / 100.0f);
        pApp->EndProgress();
        QCOMPARE(pApp->m_nAbortRequest, 0);   // Escape does nothing here
        QCOMPARE(edit.text(), QString());
    }
    // The guard has gone, so the keys that were held back now arrive, and the letter shows in the
    // field.
    QTRY_COMPARE(edit.text(), QStringLiteral("y"));
}

void EscapeTest::TheProgressWindowWidensForItsTitle() {
    QWidget home;
    CProgressWindow window(&home);
    // The width before any title is set, against which every case is measured.
    const int narrow = window.width();
    QFont bold = window.font();
    bold.setBold(true);
    const struct {
        QString title;
        bool bWider;
    } cases[] = {
        {QStringLiteral("Stitching"), false},
        {QStringLiteral("Computing focal length from images 1 and 2 of 5"), true},
        {QString(400, QChar('W')), true},
        {QStringLiteral("Saving"), false},
    };
    // One window takes all the titles in turn, so the last case also shows that it shrinks back
    // after the very long one.
    for (const auto& c : cases) {
        window.setWindowTitle(c.title);
        QCOMPARE(window.width() > narrow, c.bWider);
        // Measured in bold, which needs more room than the window's normal font. For the 400
        // letters the smaller value is 760, and together with the next check that fixes the width
        // at exactly 760.
        if (c.bWider) QVERIFY(window.width() >= std::min(760, QFontMetrics(bold).horizontalAdvance(c.title)));
        QVERIFY(window.width() <= 760);
    }
    window.Place(true);
    QCOMPARE(window.width(), narrow);   // the title stays short
}

REGISTER_UI_TEST(EscapeTest);
#include "EscapeTest.moc"

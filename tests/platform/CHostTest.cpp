/*
 * Tests the host, the interface through which the program shows messages, opens file dialogs,
 * reports progress, reads the clock and polls for Escape. The first test covers the global pointer
 * behind Get and Set. The next ones cover the scripted host, which records what it is asked and
 * plays back prepared answers, and the last ones the console host, which answers without a user.
 * Both hosts keep a seen Escape queued, so that later polls find it too, until OnIdle takes it
 * away.
 */
#include <gtest/gtest.h>

#include "platform/CConsoleHost.h"
#include "support/CScriptedHost.h"

TEST(CHost, DefaultHostUntilOneIsSet) {
    CHost* pDefault = CHost::Get();
    ASSERT_NE(pDefault, nullptr);
    EXPECT_FALSE(pDefault->PeekEscapeDiscardingOthers());
    CScriptedHost host;
    CHost::Set(&host);
    EXPECT_EQ(CHost::Get(), &host);
    // Null brings back the same default object. This has to happen before the local host goes out
    // of scope, because Set keeps only its address.
    CHost::Set(nullptr);
    EXPECT_EQ(CHost::Get(), pDefault);
}

TEST(CScriptedHost, RecordsMessagesAndPlaysBackAnswers) {
    CScriptedHost host;
    // Answers are used up from the front, whatever the buttons are; once the list is empty, the
    // default answer serves. The three values differ, so each call shows where its answer came
    // from.
    host.m_answers = {IDYES, IDCANCEL};
    host.m_nDefaultAnswer = IDNO;
    EXPECT_EQ(host.MessageBox("a", "Alert", EMessageIcon::Error, EMessageButtons::YesNoCancel), IDYES);
    EXPECT_EQ(host.MessageBox("b", "Alert", EMessageIcon::Question, EMessageButtons::YesNoCancel), IDCANCEL);
    EXPECT_EQ(host.MessageBox("c", "T", EMessageIcon::None, EMessageButtons::YesNo), IDNO);
    ASSERT_EQ(host.m_messages.size(), 3u);
    EXPECT_EQ(host.m_messages[0].title, "Alert");
    EXPECT_EQ(host.m_messages[0].icon, EMessageIcon::Error);
    EXPECT_EQ(host.m_messages[2].buttons, EMessageButtons::YesNo);
    EXPECT_TRUE(host.HasMessage("b"));
    EXPECT_FALSE(host.HasMessage("d"));
}

TEST(CScriptedHost, PlaysBackFileDialogs) {
    CScriptedHost host;
    // One entry for each dialog: a list of chosen paths, or an empty list for a cancel.
    host.m_dialogResults = {{"/a/b.tif", "/a/c.tif"}, {}};
    CFileDialogRequest request;
    request.m_strTitle = "Open Alternate File";
    // The old entry must be gone after the call: chosen paths replace the list and are not
    // appended to it.
    std::vector<std::string> paths = {"stale"};
    EXPECT_TRUE(host.FileDialog(request, paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/b.tif", "/a/c.tif"}));
    EXPECT_FALSE(host.FileDialog(request, paths));   // scripted cancel
    EXPECT_FALSE(host.FileDialog(request, paths));   // script exhausted
    EXPECT_TRUE(paths.empty());
    // Cancelled dialogs are recorded too, so three calls leave three requests.
    ASSERT_EQ(host.m_dialogRequests.size(), 3u);
    EXPECT_EQ(host.m_dialogRequests[0].m_strTitle, "Open Alternate File");
}

TEST(CScriptedHost, EscapePollingDiscardsOtherKeysAndLeavesEscapeQueued) {
    const int A = 'A', B = 'B', C = 'C', ESC = CScriptedHost::kEscape;
    struct Case { std::deque<int> before; bool bEscape; std::deque<int> after; };
    // A poll removes keys from the front until it meets an Escape, which it leaves in place with
    // whatever follows. So {A, ESC, B} loses only A, while {A, B} is emptied.
    const Case cases[] = {
        {{}, false, {}},
        {{A, B}, false, {}},
        {{A, ESC, B}, true, {ESC, B}},
        {{ESC}, true, {ESC}},
    };
    for (const Case& c : cases) {
        CScriptedHost host;
        host.m_keys = c.before;
        EXPECT_EQ(host.PeekEscapeDiscardingOthers(), c.bEscape);
        EXPECT_EQ(host.m_keys, c.after);
        EXPECT_EQ(host.PeekEscapeDiscardingOthers(), c.bEscape);   // still there
    }
    CScriptedHost host;
    host.m_keys = {C};
    // Lets two polls pass and raises Escape at the third, which lets a test cancel an operation
    // midway. The queued C is just another key to discard.
    host.m_nEscapeAfterPolls = 2;
    EXPECT_FALSE(host.PeekEscapeDiscardingOthers());
    EXPECT_FALSE(host.PeekEscapeDiscardingOthers());
    EXPECT_TRUE(host.PeekEscapeDiscardingOthers());
    EXPECT_EQ(host.m_nPolls, 3);
    host.OnIdle();   // the message loop consumed the Escape
    // The scripted Escape comes once: this fourth poll is past the limit of 2 and still finds
    // nothing.
    EXPECT_FALSE(host.PeekEscapeDiscardingOthers());
    EXPECT_EQ(host.m_nIdles, 1);
}

TEST(CScriptedHost, ProgressStateAndClock) {
    CScriptedHost host;
    host.ProgressCreate();
    host.ProgressSetTitle("Stitching");
    host.ProgressSetTitle("Reading a.tif");
    host.ProgressSetText("Press ESC to cancel stitching");
    host.ProgressSetPos(250);
    host.ProgressPlace(true);
    host.ProgressShow(true);
    EXPECT_TRUE(host.m_bCreated);
    EXPECT_TRUE(host.ProgressIsVisible());
    EXPECT_EQ(host.ProgressGetTitle(), "Reading a.tif");
    // Every title is kept in order, while ProgressGetTitle gives only the latest.
    EXPECT_EQ(host.m_titles, (std::vector<std::string>{"Stitching", "Reading a.tif"}));
    EXPECT_EQ(host.m_strText, "Press ESC to cancel stitching");
    EXPECT_EQ(host.ProgressGetPos(), 250);
    EXPECT_TRUE(host.m_bEscapeLine);
    EXPECT_EQ(host.m_nPlacements, 1);
    // The clock stands still until a test moves it, so times can be compared exactly.
    EXPECT_EQ(host.Now(), 1000.0);
    host.m_dNow += 2.5;
    EXPECT_EQ(host.Now(), 1002.5);
    host.PostAutoSave(nullptr);
    host.OnTimingChanged();
    EXPECT_EQ(host.m_autoSaves.size(), 1u);
    EXPECT_EQ(host.m_nTimingChanges, 1);
}

TEST(CConsoleHost, WritesMessagesToStderrAndAnswersWithTheDefault) {
    struct Case { EMessageButtons buttons; int answer; };
    // With nobody to ask, the answer is the one that declines: Cancel where there is such a
    // button, otherwise No, and OK only when it is the sole choice.
    const Case cases[] = {
        {EMessageButtons::OK, IDOK},
        {EMessageButtons::OKCancel, IDCANCEL},
        {EMessageButtons::YesNo, IDNO},
        {EMessageButtons::YesNoCancel, IDCANCEL},
        {EMessageButtons::RetryCancel, IDCANCEL},
    };
    CConsoleHost host;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(host.MessageBox("Out of memory!", "Alert", EMessageIcon::Error, c.buttons), c.answer);
        // The title is not printed, only the program name and the text on one line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vistaloom-cli: Out of memory!\n");
    }
    // One message for each row of the table above, so a new row changes this count.
    EXPECT_EQ(host.Messages().size(), 5u);
    std::vector<std::string> paths;
    EXPECT_FALSE(host.FileDialog(CFileDialogRequest{}, paths));
}

TEST(CConsoleHost, RequestedEscapeStaysQueuedUntilIdle) {
    CConsoleHost host;
    EXPECT_FALSE(host.PeekEscapeDiscardingOthers());
    host.RequestEscape();
    EXPECT_TRUE(host.PeekEscapeDiscardingOthers());
    EXPECT_TRUE(host.PeekEscapeDiscardingOthers());
    host.OnIdle();
    EXPECT_FALSE(host.PeekEscapeDiscardingOthers());
    host.ProgressShow(true);
    host.RequestEscape();
    // Changing the title during an operation must not lose the request.
    host.ProgressSetTitle("Stitching");
    EXPECT_TRUE(host.PeekEscapeDiscardingOthers());
    host.ProgressShow(false);   // the operation ended
    // Hiding the progress drops the request, so that it cannot cancel the next operation.
    EXPECT_FALSE(host.PeekEscapeDiscardingOthers());
    double t = host.Now();
    // Two readings may be equal, but the clock must not run backwards.
    EXPECT_GE(host.Now(), t);
}

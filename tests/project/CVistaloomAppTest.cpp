/*
 * Checks the progress window and its Escape handling against a scripted host that records title,
 * text and bar position and supplies keys and time. Operations nest: a begin pushes a state, a
 * step updates the innermost one, and an end brings back the state outside it or hides the window
 * after the last. A step also looks for Escape, if the outermost operation allows stopping. Once
 * found, the request takes over the display and lasts until the application goes idle.
 */
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>

#include "project/CVistaloomApp.h"
#include "support/CScriptedHost.h"

namespace {

const int kEsc = CScriptedHost::kEscape;

class CVistaloomAppTest : public ::testing::Test {
protected:
    void SetUp() override { CHost::Set(&m_host); }
    void TearDown() override { CHost::Set(nullptr); }
    CScriptedHost m_host;
    CVistaloomApp m_app;
};

// The bar runs from 0 to 1000, so a fraction of 0.25 shows as 250.
TEST_F(CVistaloomAppTest, NestedOperationsRestoreTheOuterStateAndTheLastEndHides) {
    m_app.BeginProgress(0.0f, "Stitching", 2, "stitching");
    EXPECT_TRUE(m_host.m_bCreated);
    EXPECT_TRUE(m_host.m_bVisible);
    EXPECT_TRUE(m_host.m_bEscapeLine);
    EXPECT_EQ(m_host.m_strText, "Press ESC to cancel stitching");
    m_app.StepProgress(0.25f);
    EXPECT_EQ(m_host.m_nPos, 250);

    m_app.BeginProgress(0.5f, "Warping image 1 of 3");
    EXPECT_EQ(m_host.m_strTitle, "Warping image 1 of 3");
    EXPECT_EQ(m_host.m_nPos, 500);
    EXPECT_EQ(m_host.m_strText, "Press ESC to cancel stitching");   // outer action stays
    m_app.BeginProgress(0.1f, "Reading a.tif");
    m_app.StepProgress(0.75f, "Reading a.tif");
    EXPECT_EQ(m_host.m_nPos, 750);

    m_app.EndProgress();
    EXPECT_EQ(m_host.m_strTitle, "Warping image 1 of 3");
    // Back to 500, the value this level began with; the inner operation's 750 is gone with its
    // level.
    EXPECT_EQ(m_host.m_nPos, 500);
    m_app.EndProgress();
    EXPECT_EQ(m_host.m_strTitle, "Stitching");
    // What comes back is the outer level's last step, 0.25, and not the 0 it began with.
    EXPECT_EQ(m_host.m_nPos, 250);
    EXPECT_TRUE(m_host.m_bVisible);
    m_app.EndProgress();
    EXPECT_FALSE(m_host.m_bVisible);
    EXPECT_TRUE(m_app.m_progressStack.empty());
}

// With no title and no progress there is nothing worth showing again, so the inner operation's
// last display stays on the window.
TEST_F(CVistaloomAppTest, AnUntitledOuterStateAtZeroIsNotRestored) {
    m_app.BeginProgress(0.0f, nullptr);
    m_app.BeginProgress(0.4f, "Printing");
    m_app.EndProgress();
    EXPECT_EQ(m_host.m_strTitle, "Printing");
    EXPECT_EQ(m_host.m_nPos, 400);
}

// Placement and the Escape line are settled by the outermost begin. The nested action 2 changes
// neither, which matches the key rules below.
TEST_F(CVistaloomAppTest, TheEscapeLineIsHiddenForOperationsThatCannotStop) {
    m_app.BeginProgress(0.0f, "Warping");
    EXPECT_FALSE(m_host.m_bEscapeLine);
    m_app.BeginProgress(0.0f, "Reading a.tif", 2, "reading");   // nested: not placed again
    EXPECT_EQ(m_host.m_nPlacements, 1);
    m_app.EndProgress();
    m_app.EndProgress();
    m_app.BeginProgress(0.0f, "Fine tuning", 1, "fine tuning");
    EXPECT_TRUE(m_host.m_bEscapeLine);
    // Action 1 words the line as "interrupt" and action 2 as "cancel"; the last argument names
    // what is stopped.
    EXPECT_EQ(m_host.m_strText, "Press ESC to interrupt fine tuning");
}

TEST_F(CVistaloomAppTest, NothingHappensBeforeTheWindowExists) {
    m_host.m_keys = {kEsc};
    // Set directly, so that the missing window is what keeps PollAbort from reading the keys.
    m_app.m_nAbortAction = 2;
    m_app.StepProgress(0.5f, "Title");
    m_app.EndProgress();
    m_app.PollAbort();
    EXPECT_FALSE(m_host.m_bCreated);
    EXPECT_EQ(m_host.m_nPolls, 0);
    EXPECT_EQ(m_app.m_nAbortRequest, 0);
}

// A row starts one operation, or two nested ones, queues the keys, takes one step, and compares
// the request, the remaining keys and the title.
struct EscapeCase {
    const char* name;
    int outerAction;
    int innerAction;            // -1: no nested operation
    std::deque<int> keys;       // queued when the running operation steps
    int request;
    std::deque<int> keysLeft;
    const char* title;          // window title after the step
};

// The outermost action decides. When it allows stopping, keys are removed up to the first Escape,
// which itself stays: {'a', kEsc, 'b'} becomes {kEsc, 'b'}. When it is 0 the queue is not touched.
// The resulting request has the value of that action.
const EscapeCase kEscapeCases[] = {
    {"no action: keys stay", 0, -1, {'a', kEsc, 'b'}, 0, {'a', kEsc, 'b'}, "Step"},
    {"cancel: other keys lost", 2, -1, {'a', 'b'}, 0, {}, "Step"},
    {"cancel: escape left queued", 2, -1, {'a', kEsc, 'b'}, 2, {kEsc, 'b'}, "Cancelling stitching"},
    {"interrupt", 1, -1, {kEsc}, 1, {kEsc}, "Interrupting stitching"},
    {"no action inside cancel: outer cancels", 2, 0, {kEsc}, 2, {kEsc}, "Cancelling stitching"},
    {"cancel inside no action: nothing", 0, 2, {'a', kEsc}, 0, {'a', kEsc}, "Step"},
};

TEST_F(CVistaloomAppTest, EscapeRules) {
    for (const EscapeCase& ec : kEscapeCases) {
        // A new host and application per row, since a request or leftover keys would otherwise
        // carry into the next one.
        CScriptedHost host;
        CHost::Set(&host);
        CVistaloomApp app;
        app.BeginProgress(0.0f, "Outer", ec.outerAction, "stitching");
        if (ec.innerAction >= 0) app.BeginProgress(0.0f, "Inner", ec.innerAction, "reading");
        host.m_keys = ec.keys;
        app.StepProgress(0.5f, "Step");
        EXPECT_EQ(app.m_nAbortRequest, ec.request) << ec.name;
        EXPECT_EQ(host.m_keys, ec.keysLeft) << ec.name;
        EXPECT_EQ(host.m_strTitle, ec.title) << ec.name;
    }
    // The last row's host is already destroyed, so the fixture's own has to be set again.
    CHost::Set(&m_host);
}

// Once stopping is requested the fraction no longer means anything, so the bar moves with time to
// show that the program is still working. Titles passed to later steps are ignored.
TEST_F(CVistaloomAppTest, CancellingShowsTheDoingTitleAndAMovingBar) {
    m_app.BeginProgress(0.0f, "Stitching", 2, "stitching");
    m_app.StepProgress(0.3f);
    m_host.m_dNow = 1000.4;
    m_host.m_keys = {kEsc};
    m_app.StepProgress(0.4f);
    EXPECT_EQ(m_app.m_nAbortRequest, 2);
    EXPECT_EQ(m_host.m_strTitle, "Cancelling stitching");
    EXPECT_EQ(m_host.m_strText, "");
    EXPECT_EQ(m_host.m_nPos, 0);

    // 10 units per whole second since the last update, whatever the fraction.
    m_host.m_dNow = 1002.7;
    m_app.StepProgress(0.9f, "Aligning");
    // Whole seconds are compared: 1002 - 1000 = 2, times 10 gives 20, although 2.3 seconds went
    // by.
    EXPECT_EQ(m_host.m_nPos, 20);
    EXPECT_EQ(m_host.m_strTitle, "Cancelling stitching");
    m_host.m_dNow = 1002.9;
    m_app.StepProgress(0.9f);
    EXPECT_EQ(m_host.m_nPos, 20);
    m_host.m_dNow = 1003.1;
    m_app.StepProgress(0.9f);
    // Just 0.2 seconds after the previous step, but the whole second changed from 1002 to 1003, so
    // the bar moves by 10.
    EXPECT_EQ(m_host.m_nPos, 30);
    m_host.m_dNow = 1101.0;   // 98 s later: 30 + 980 wraps to 10
    m_app.StepProgress(0.9f);
    EXPECT_EQ(m_host.m_nPos, 10);

    // A nested operation shows the same state; its end does not restore the outer one.
    m_app.BeginProgress(0.2f, "Reading b.tif");
    EXPECT_EQ(m_host.m_strTitle, "Cancelling stitching");
    EXPECT_EQ(m_host.m_strText, "");
    m_host.m_dNow = 1102.0;
    m_app.EndProgress();
    EXPECT_EQ(m_host.m_strTitle, "Cancelling stitching");
    // Ending a level also advances the bar: 1102 - 1101 is one second, so 10 becomes 20.
    EXPECT_EQ(m_host.m_nPos, 20);
    m_app.EndProgress();
    EXPECT_FALSE(m_host.m_bVisible);
    EXPECT_EQ(m_app.m_nAbortRequest, 2);   // until the application goes idle
}

// The request outlives the operation so that the remaining steps of the same command stop as well.
// Idle must remove the queued Escape along with it, or the next command's first step would find
// the key and cancel again.
TEST_F(CVistaloomAppTest, IdleClearsTheRequestForTheNextCommand) {
    m_app.BeginProgress(0.0f, "Stitching", 2, "stitching");
    m_host.m_keys = {kEsc};
    m_app.StepProgress(0.1f);
    m_app.EndProgress();
    ASSERT_EQ(m_app.m_nAbortRequest, 2);
    ASSERT_EQ(m_host.m_keys.size(), 1u);   // the Escape stays queued until idle
    m_app.OnIdle(0);
    EXPECT_EQ(m_app.m_nAbortRequest, 0);
    EXPECT_EQ(m_host.m_nIdles, 1);

    m_app.BeginProgress(0.0f, "Stitching", 2, "stitching");
    m_app.StepProgress(0.5f);
    EXPECT_EQ(m_app.m_nAbortRequest, 0);
    EXPECT_EQ(m_host.m_strTitle, "Stitching");
    EXPECT_EQ(m_host.m_strText, "Press ESC to cancel stitching");
}

// The ended operation allowed cancelling, and a poll under it would have thrown these keys away;
// with nothing running they belong to whatever comes next.
TEST_F(CVistaloomAppTest, KeysAreLeftAloneOnceTheOperationEnded) {
    m_app.BeginProgress(0.0f, "Stitching", 2, "stitching");
    m_app.EndProgress();
    m_host.m_keys = {'a', 'b'};
    m_app.PollAbort();
    m_app.StepProgress(0.5f);
    EXPECT_EQ(m_host.m_keys, (std::deque<int>{'a', 'b'}));
}

TEST_F(CVistaloomAppTest, TheBarStaysInRange) {
    m_app.BeginProgress(1.7f, "Resizing");
    EXPECT_EQ(m_host.m_nPos, 1000);
    m_app.StepProgress(-0.5f);
    EXPECT_EQ(m_host.m_nPos, 0);
    // NaN fails ordinary range comparisons and has no defined conversion to an integer, so it
    // needs its own way to 0.
    m_app.StepProgress(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_host.m_nPos, 0);
    m_app.StepProgress(0.9999f);
    // The position is cut off, not rounded: 999.9 gives 999, and 1000 is kept for a finished
    // operation.
    EXPECT_EQ(m_host.m_nPos, 999);
}

}  // namespace

namespace {

// Each host has its own window: state left by one host's operations does not
// reach the next one's.
TEST(CVistaloomAppHostTest, ANewHostGetsItsOwnWindow) {
    CVistaloomApp app;
    CScriptedHost first, second;
    CHost::Set(&first);
    app.BeginProgress(0.0f, "Stitching", 2, "stitching");
    app.BeginProgress(0.5f, "Reading");
    CHost::Set(&second);
    // The second host has no window yet, so the step does nothing, even though two operations are
    // still open on the first.
    app.StepProgress(0.5f);
    EXPECT_FALSE(second.m_bCreated);
    app.BeginProgress(0.0f, "Warping");
    EXPECT_TRUE(second.m_bCreated);
    // The begin counts as an outermost one here. Had the first host's cancel action carried over,
    // the line would be visible.
    EXPECT_FALSE(second.m_bEscapeLine);
    app.EndProgress();
    // A single end hides the window, so the first host's two levels are not counted.
    EXPECT_FALSE(second.m_bVisible);
    // Both hosts are local variables, so the global pointer is cleared before they go out of
    // scope.
    CHost::Set(nullptr);
}

}  // namespace

/*
 * Drives the colour tool panel without a window and checks two things: that sliders, text fields,
 * wheels and the project's stored correction agree, and when the project's views get their quick
 * and full refreshes. The fixture adds a counting view to the project and gives the panel a timer
 * whose clock stands still until a test advances it. A test calls the panel's handlers directly,
 * moves the clock if needed, then reads the fields, the correction and the counters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/CColorToolPanel.h"
#include "app/CThumbView.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

using P = CColorToolPanel;

// A project's refreshes as its views see them: hint 3 the quick one, 0 the full one.
struct CRefreshCounter : CView {
    void OnUpdate(CView*, long lHint, CObject*) override { (lHint == 3 ? m_nQuick : m_nFull)++; }
    int m_nQuick = 0, m_nFull = 0;
};

// A timer on a clock the test moves.
struct CFakeTimer : P::CTimer {
    bool Start(int ms) override {
        // Counted before the check, so a failed start counts too. Starting again replaces the
        // earlier due time.
        m_nStarts++;
        if (!m_bWorks) return false;
        m_nDue = m_nNow + ms;
        return true;
    }
    void Stop() override { m_nDue = -1; }
    // Calls OnTimer at most once, however far the clock moves, and leaves m_nDue set until the
    // panel calls Stop or Start.
    void Advance(int ms, P& panel) {
        m_nNow += ms;
        if (m_nDue >= 0 && m_nNow >= m_nDue) panel.OnTimer();
    }
    int m_nNow = 0, m_nDue = -1, m_nStarts = 0;
    bool m_bWorks = true;
};

struct CPanel : P {
    bool IsVisible() const override { return m_bVisible; }
    void Hide() override { m_bVisible = false; }
    bool m_bVisible = true;
};

struct ColorToolPanelTest : ProjectTest {
    CFakeTimer timer;
    CRefreshCounter views;
    CPanel panel;
    void SetUp() override {
        Doc()->m_bColorToolDisabled = false;
        Doc()->AddView(&views);
        panel.SetTimer(&timer);
        panel.SetDocument(Doc());
    }
    void TearDown() override { Doc()->RemoveView(&views); }
    const CColorCorrection& Project() { return Doc()->m_colorCorrection; }
    // Typing into a field and leaving it.
    static void Type(P& p, int control, const std::string& text) {
        // OnFieldEdited alone applies nothing; the text is read when the field is left, or by
        // OnOK.
        p.OnFieldEdited(control, text);
        p.OnFieldDone(control);
    }
    // A click on a group's 65 x 61 wheel.
    static void Click(P& p, int group, int mx, int my) {
        // The wheel only returns what happened, so each result must be handed to OnWheel; the
        // release makes the change final.
        p.OnWheel(group, p.Wheel(group).OnLButtonDown(mx, my, 65, 61));
        p.OnWheel(group, p.Wheel(group).OnLButtonUp());
    }
};

TEST_F(ColorToolPanelTest, ControlsFieldsAndStoredSettingsFollowEachOther) {
    const struct {
        const char* name;
        std::function<void(P&)> act;
        int control;
        const char* text;
        // May differ from the text, because a slider stops at its end: colour 200 is shown and
        // stored as 200 with the slider at 180.
        int position;
        // White and black levels and balances are stored with the sign turned: slider 30 shows
        // "0.30" and is stored as -0.30. Midrange, saturation and the colour angles keep their
        // sign.
        float CColorCorrection::*setting;
        float value;
        size_t messages;
    } cases[] = {
        {"white slider at 30", [](P& p) { p.OnSliderMoved(P::kWhiteLevel, 30, false); }, P::kWhiteLevel, "0.30", 30,
         &CColorCorrection::m_fWhiteLevel, -0.30f, 0},
        {"0.8 typed: kept in the field, the slider at its end", [](P& p) { Type(p, P::kWhiteLevel, "0.8"); },
         P::kWhiteLevel, "0.80", 50, &CColorCorrection::m_fWhiteLevel, -0.80f, 0},
        {"0.123 typed", [](P& p) { Type(p, P::kMidLevel, " 0.123 "); }, P::kMidLevel, "0.12", 12,
         &CColorCorrection::m_fMidrange, 0.12f, 0},
        {"colour 200 typed", [](P& p) { Type(p, P::kBlackColour, "200"); }, P::kBlackColour, "200", 180,
         &CColorCorrection::m_fBlackAngle, 200, 0},
        {"saturation slider at -50", [](P& p) { p.OnSliderMoved(P::kSaturation, -50, false); }, P::kSaturation,
         "-0.50", -50, &CColorCorrection::m_fSaturation, -0.5f, 0},
        {"midrange balance slider: the wheel's radius is half of it",
         [](P& p) { p.OnSliderMoved(P::kMidBalance, 120, false); }, P::kMidBalance, "1.20", 120,
         &CColorCorrection::m_fMidAmount, 1.2f, 0},
        {"the wheel's rim: balance 2.00", [](P& p) { Click(p, P::kWhite, 64, 30); }, P::kWhiteBalance, "2.00", 50,
         &CColorCorrection::m_fWhiteAmount, -2, 0},
        {"the wheel's centre: angle 0",
         [](P& p) {
             // Starts from 90, so that the 0 afterwards must come from the click and not from the
             // initial value.
             Type(p, P::kBlackColour, "90");
             Click(p, P::kBlack, 32, 30);
         },
         P::kBlackColour, "0", 0, &CColorCorrection::m_fBlackAngle, 0, 0},
        {"a word typed: the message, the old value back", [](P& p) { Type(p, P::kWhiteLevel, "abc"); },
         P::kWhiteLevel, "0.00", 0, &CColorCorrection::m_fWhiteLevel, 0, 1},
        {"a fraction in a colour field", [](P& p) { Type(p, P::kWhiteColour, "1.5"); }, P::kWhiteColour, "0", 0,
         &CColorCorrection::m_fWhiteAngle, 0, 1},
    };
    for (const auto& c : cases) {
        CTestProject project;
        project.m_pDoc->m_bColorToolDisabled = false;
        CPanel p;
        p.SetDocument(project.m_pDoc);
        c.act(p);
        EXPECT_EQ(p.FieldText(c.control), c.text) << c.name;
        EXPECT_EQ(p.Position(c.control), c.position) << c.name;
        EXPECT_FLOAT_EQ(project.m_pDoc->m_colorCorrection.*c.setting, c.value) << c.name;
        EXPECT_EQ(project.m_host.m_messages.size(), c.messages) << c.name;
    }
    // The balance slider carries the wheel with it.
    panel.OnSliderMoved(P::kMidBalance, 120, false);
    // Balance runs to 2 while the radius runs to 1, so position 120 gives 1.20 and 1.20 / 2 = 0.6.
    EXPECT_DOUBLE_EQ(panel.Wheel(P::kMid).m_dRadius, 0.6);
}

TEST_F(ColorToolPanelTest, LoadedSettingsShowWithThePanelsSigns) {
    CColorCorrection cc;
    cc.m_fWhiteAmount = -0.4f;
    cc.m_fWhiteAngle = 30;
    cc.m_fWhiteLevel = -0.8f;
    // Shown rounded as "0.26", but the project must still equal cc below, so showing a loaded
    // value must not write the rounded one back.
    cc.m_fMidrange = 0.256f;
    cc.m_bNegative = true;
    panel.SetFromCorrection(&cc, false);
    EXPECT_EQ(panel.FieldText(P::kWhiteBalance), "0.40");
    EXPECT_EQ(panel.FieldText(P::kWhiteColour), "30");
    EXPECT_NEAR(panel.Wheel(P::kWhite).m_dRadius, 0.2, 1e-6);
    EXPECT_EQ(panel.Wheel(P::kWhite).m_dAngle, 30);
    EXPECT_EQ(panel.FieldText(P::kWhiteLevel), "0.80");
    EXPECT_EQ(panel.Position(P::kWhiteLevel), 50);
    EXPECT_EQ(panel.FieldText(P::kMidLevel), "0.26");
    EXPECT_TRUE(panel.IsNegative());
    // Copied into the project with the quick refresh; the full one only when final.
    EXPECT_TRUE(Project().IsEqual(&cc));
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(views.m_nQuick, 1);
    EXPECT_EQ(views.m_nFull, 0);
    panel.SetFromCorrection(&cc, true);
    EXPECT_EQ(views.m_nQuick, 1);
    EXPECT_EQ(views.m_nFull, 1);
    // The timer and the background are not touched.
    EXPECT_EQ(timer.m_nStarts, 0);
    EXPECT_EQ(Doc()->m_wBackground, 0xffff);
}

TEST_F(ColorToolPanelTest, AnotherProjectLoadsItsSettingsWithoutApplying) {
    CTestProject other;
    other.m_pDoc->m_colorCorrection.m_fBlackLevel = -0.1f;
    panel.SetDocument(other.m_pDoc);
    EXPECT_EQ(panel.FieldText(P::kBlackLevel), "0.10");
    // Filling the controls must not run the apply path, or merely switching to a project would
    // mark it as modified.
    EXPECT_FALSE(other.m_pDoc->IsModified());
    // Without a project the panel alone changes.
    panel.SetDocument(nullptr);
    panel.OnSliderMoved(P::kBlackLevel, 20, false);
    // Slider position 20 stands for -0.20, but with no project the move is not applied, so the
    // correction keeps the loaded -0.1.
    EXPECT_EQ(panel.GetCorrection()->m_fBlackLevel, -0.1f);
    EXPECT_EQ(other.m_pDoc->m_colorCorrection.m_fBlackLevel, -0.1f);
    EXPECT_EQ(timer.m_nStarts, 0);
}

TEST_F(ColorToolPanelTest, NegativeMakesTheBackgroundBlackOnlyWith45BitPixels) {
    for (bool b45 : {false, true}) {
        Doc()->m_bUse45BitPixels = b45;
        panel.OnNegativeClicked(true);
        EXPECT_TRUE(Project().m_bNegative);
        EXPECT_EQ(Doc()->m_wBackground, b45 ? 0 : 0xffff) << b45;
        // Ends each pass with negative off, so the next OnNegativeClicked(true) is a real change.
        panel.ToggleNegative();
        EXPECT_FALSE(Project().m_bNegative);
        EXPECT_EQ(Doc()->m_wBackground, 0xffff);
    }
}

TEST_F(ColorToolPanelTest, OneFullRefreshFollowsTheLastFinishedChange) {
    panel.OnSliderMoved(P::kWhiteLevel, 10, false);
    timer.Advance(1000, panel);
    panel.OnSliderMoved(P::kWhiteLevel, 20, false);
    EXPECT_EQ(views.m_nQuick, 2);
    // The first move was due at 3000; the second, made at 1000, puts that off to 4000. The clock
    // now reads 3999, so nothing may have run yet.
    timer.Advance(2999, panel);
    EXPECT_EQ(views.m_nFull, 0);
    timer.Advance(1, panel);
    EXPECT_EQ(views.m_nFull, 1);
    timer.Advance(10000, panel);
    EXPECT_EQ(views.m_nFull, 1);
    EXPECT_FALSE(panel.IsRefreshPending());
}

TEST_F(ColorToolPanelTest, DraggingRefreshesQuicklyAndTheReleaseIsFinal) {
    // The last argument marks a move as part of a drag: a new value is copied with a quick
    // refresh, but the full one waits for the release.
    for (int pos : {5, 6, 6, 7}) panel.OnSliderMoved(P::kBlackBalance, pos, true);
    EXPECT_EQ(views.m_nQuick, 3);   // the repeated position changes nothing
    EXPECT_EQ(timer.m_nStarts, 0);
    panel.OnSliderReleased(P::kBlackBalance);
    EXPECT_EQ(views.m_nQuick, 3);   // nothing new to copy
    EXPECT_TRUE(panel.IsRefreshPending());
    // A wheel the same way: dragging quick, the release final.
    panel.OnWheel(P::kMid, panel.Wheel(P::kMid).OnLButtonDown(59, 30, 65, 61));
    EXPECT_FALSE(panel.IsRefreshPending());
    EXPECT_EQ(views.m_nQuick, 4);
    EXPECT_EQ(panel.FieldText(P::kMidBalance), "1.96");
    panel.OnWheel(P::kMid, panel.Wheel(P::kMid).OnMouseMove(true, 32, 55, 65, 61));
    EXPECT_EQ(panel.FieldText(P::kMidColour), "90");
    panel.OnWheel(P::kMid, panel.Wheel(P::kMid).OnLButtonUp());
    EXPECT_TRUE(panel.IsRefreshPending());
    timer.Advance(3000, panel);
    EXPECT_EQ(views.m_nFull, 1);
    EXPECT_FLOAT_EQ(Project().m_fMidAngle, 90);
    EXPECT_FLOAT_EQ(Project().m_fBlackAmount, -0.07f);
}

TEST_F(ColorToolPanelTest, PendingRefreshRunsAtOnceForItsProjectWhenThePanelLeavesIt) {
    for (bool bSwitch : {false, true}) {
        CTestProject other;
        CRefreshCounter otherViews;
        other.m_pDoc->AddView(&otherViews);
        panel.SetDocument(Doc());
        views.m_nFull = 0;
        // Two values, because the project keeps 12 from the first pass and setting 12 again would
        // change nothing.
        panel.OnSliderMoved(P::kWhiteLevel, bSwitch ? 11 : 12, false);
        timer.Advance(1000, panel);
        // The refresh still had 2000 ms to wait. Leaving the project runs it now, while the panel
        // can still reach the old project.
        panel.SetDocument(bSwitch ? other.m_pDoc : nullptr);
        EXPECT_EQ(views.m_nFull, 1) << bSwitch;
        timer.Advance(5000, panel);
        EXPECT_EQ(views.m_nFull, 1) << bSwitch;
        EXPECT_EQ(otherViews.m_nFull, 0) << bSwitch;
        // Both locals end with the pass, so the view leaves the project and the panel lets go of
        // it first.
        other.m_pDoc->RemoveView(&otherViews);
        panel.SetDocument(nullptr);
    }
}

TEST_F(ColorToolPanelTest, FullRefreshAtOnceWhenHiddenOrWithoutATimer) {
    panel.m_bVisible = false;
    panel.OnSliderMoved(P::kWhiteLevel, 10, false);
    EXPECT_EQ(views.m_nFull, 1);
    EXPECT_EQ(views.m_nQuick, 0);
    EXPECT_FALSE(panel.IsRefreshPending());
    panel.m_bVisible = true;
    // Start now returns false and OnTimer would never come, so one move must give both the quick
    // and the full refresh.
    timer.m_bWorks = false;
    panel.OnSliderMoved(P::kWhiteLevel, 20, false);
    EXPECT_EQ(views.m_nQuick, 1);
    EXPECT_EQ(views.m_nFull, 2);
}

TEST_F(ColorToolPanelTest, EnterAppliesAndHidesUnlessAFieldIsNoNumberEscapeOnlyHides) {
    // Typed but not left, so OnOK itself has to read the field; it returns false and the panel
    // stays open.
    panel.OnFieldEdited(P::kSaturation, "x");
    EXPECT_FALSE(panel.OnOK());
    EXPECT_TRUE(panel.m_bVisible);
    EXPECT_TRUE(m_project.m_host.HasMessage("Please enter a number."));
    panel.OnFieldEdited(P::kSaturation, "0.25");
    EXPECT_TRUE(panel.OnOK());
    EXPECT_FALSE(panel.m_bVisible);
    EXPECT_FLOAT_EQ(Project().m_fSaturation, 0.25f);
    panel.m_bVisible = true;
    panel.OnFieldEdited(P::kSaturation, "0.5");
    panel.OnCancel();
    EXPECT_FALSE(panel.m_bVisible);
    EXPECT_FLOAT_EQ(Project().m_fSaturation, 0.25f);
}

// A strip without a window.
struct CStrip : CThumbView {
    using CThumbView::CThumbView;
    CPoint GetScrollPosition() const override { return {}; }
    CSize GetClientSize() const override { return {400, 200}; }
    void Select(const CImageList& images) { m_selection = images; }
};

TEST_F(ColorToolPanelTest, ToolMayBeUsedOnlyWhereEveryShownImageKeeps48BitPixels) {
    CImage* pPhoto = m_project.Add(new CImage);
    // Apart from the order of adding, only the name differs between the two images here; the rows
    // below expect the second to count as 8-bit.
    pPhoto->m_strName = "imported";
    CImage* pTrimmed = m_project.Add(new CImage);
    pTrimmed->m_strName = "trimmed";
    CFakePanoramaView pane;
    CStrip strip(Doc());
    const struct {
        const char* name;
        bool bDisabled, b45;
        CImage* pShown;
        CImageList selection;
        bool bStrip;
        bool expected;
    } cases[] = {
        {"no view", false, false, nullptr, {}, false, true},
        {"the project's tool off", true, false, nullptr, {}, false, false},
        {"a photograph shown", false, false, pPhoto, {}, false, true},
        {"an 8-bit trimmed image shown", false, false, pTrimmed, {}, false, false},
        {"every image 16-bit", false, true, pTrimmed, {}, false, true},
        {"an empty selection", false, false, nullptr, {}, true, true},
        {"a selection with an 8-bit image", false, false, nullptr, {pPhoto, pTrimmed}, true, false},
        {"photographs selected", false, false, nullptr, {pPhoto}, true, true},
    };
    for (const auto& c : cases) {
        Doc()->m_bColorToolDisabled = c.bDisabled;
        Doc()->m_bUse45BitPixels = c.b45;
        pane.m_pImage = c.pShown;
        strip.Select(c.selection);
        // bStrip wins over pShown, and with neither the view is empty. An empty view or selection
        // allows the tool, as no image stands against it, while one 8-bit image among those
        // selected is enough to refuse it.
        const CPanelView view = c.bStrip ? CPanelView::Strip(&strip) : c.pShown ? CPanelView::Pane(&pane) : CPanelView{};
        EXPECT_EQ(P::MayBeUsed(Doc(), view), c.expected) << c.name;
    }
    pane.m_pImage = nullptr;
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/CHistogramPanel.h"
#include "app/CColorToolPanel.h"
#include "app/CThumbView.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

struct CFakeStrip : CThumbView {
    using CThumbView::CThumbView;
    CPoint GetScrollPosition() const override { return {}; }
    CSize GetClientSize() const override { return {600, 200}; }
};

// The colour tool panel as the histogram reaches it, each setting recorded.
struct CRecordingEditor : CHistogramPanel::CCorrectionEditor {
    const CColorCorrection* GetCorrection() const override { return m_tool.GetCorrection(); }
    void SetFromCorrection(const CColorCorrection* p, bool bFinal) override {
        m_finals.push_back(bFinal);
        m_tool.SetFromCorrection(p, bFinal);
    }
    CColorToolPanel m_tool;
    std::vector<bool> m_finals;
};

// Pixels as (value, count) runs along one row, the same in every channel
// unless a channel's own runs are given.
using Runs = std::vector<std::pair<int, int>>;

struct HistogramPanelTest : ProjectTest {
    CFakePanoramaView pane;
    CFakeStrip strip{Doc()};
    CRecordingEditor editor;
    CHistogramPanel panel;

    void SetUp() override {
        editor.m_tool.SetDocument(Doc());
        panel.SetEditor(&editor);
        panel.SetDocument(Doc());
        panel.SetAreaSize(256, 200);
        panel.OnShow(true);
    }

    // An image of one row per channel's runs; 16-bit samples with b16 (the
    // project then keeps 45-bit pixels), else 8-bit values.
    CImage* MakeImage(bool b16, const Runs (&runs)[3]) {
        Doc()->m_bUse45BitPixels = b16;
        int width = 0;
        for (auto [v, n] : runs[0]) width += n;
        auto valueAt = [&runs](int x, int k) {
            for (auto [v, n] : runs[k]) {
                if (x < n) return v;
                x -= n;
            }
            return 0;
        };
        CImage* p = m_project.Add(new CImage, &Doc()->m_workingImages);
        if (b16) FillImage16(p, width, 1, [&](int x, int, int k) { return uint16_t(valueAt(x, k)); });
        else FillImage8(p, width, 1, [&](int x, int, int k) { return uint8_t(valueAt(x, k)); });
        return p;
    }
    CImage* MakeGrey(bool b16, const Runs& runs) { return MakeImage(b16, {runs, runs, runs}); }

    // New settings of the colour tool, copied into the project.
    void Correct(void (*set)(CColorCorrection&)) {
        CColorCorrection c;
        set(c);
        editor.m_tool.SetFromCorrection(&c, false);
        editor.m_finals.clear();
    }

    // Shown in the pane with the preview rectangle over all of it.
    void Measure(CImage* pImage) {
        pane.SetImage(pImage);
        pane.m_previewRect.SetRect(0, 0, pImage->GetWidth(), pImage->GetHeight());
        panel.SetView(&pane);
        panel.Refresh();
    }
};

TEST_F(HistogramPanelTest, BinsScaleAndMeansOfTheMeasuredArea) {
    struct {
        const char* what;
        bool b16, bNegative;
        int width;
        Runs runs;
        int max;
        std::vector<std::pair<int, double>> bins;   // set 0, after scaling
        double mean;                                // set 0, in bins
    } cases[] = {
        // Bin i holds value i; the top value's bin sets no scale; no gaps.
        {"8-bit at 256 bins", false, false, 256, {{10, 3}, {255, 5}, {0, 2}}, 3,
         {{10, 1.0}, {11, 0.0}, {255, 5 / 3.0}, {0, 2 / 3.0}}, (30 + 1275) / 10.0 * 65536 / 65535},
        // Two bins per value: the bin between two values takes their mean.
        {"8-bit at 512 bins", false, false, 512, {{10, 3}, {11, 1}}, 3,
         {{20, 1.0}, {21, 2 / 3.0}, {22, 1 / 3.0}, {23, 1 / 6.0}}, 2 * (41 / 4.0) * 65536 / 65535},
        // Clipped black and white pile up in the end bins without setting the scale.
        {"16-bit", true, false, 256, {{0, 5}, {65535, 5}, {32768, 2}}, 2,
         {{0, 2.5}, {255, 2.5}, {128, 1.0}}, 256 * (5 * 65535 + 2 * 32768) / 12.0 / 65535},
        // A negative's set 0 is read along the inverted axis.
        {"16-bit negative", true, true, 256, {{0, 5}, {32768, 2}}, 2, {{255, 2.5}, {127, 1.0}},
         256 * (5 * 65535 + 2 * 32767) / 7.0 / 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bNegative) Correct([](CColorCorrection& cc) { cc.m_bNegative = true; });
        panel.SetAreaSize(c.width, 200);
        Measure(MakeGrey(c.b16, c.runs));
        EXPECT_EQ(panel.m_nMax[0], c.max);
        for (int k = 0; k < 3; k++) {
            for (auto [bin, value] : c.bins) EXPECT_NEAR(panel.m_hist[0][k][bin], value, 1e-9) << "bin " << bin;
            EXPECT_NEAR(panel.m_fMean[0][k], c.mean, 1e-6);
        }
        EXPECT_EQ(panel.m_bRadiosVisible, c.b16);
        if (!c.bNegative) {
            EXPECT_EQ(panel.m_hist[1][0], panel.m_hist[0][0]);   // the identity correction
        }
    }
}

TEST_F(HistogramPanelTest, TheCorrectedSetFollowsTheProjectsCorrection) {
    // White level -0.5: samples are doubled up to white.
    Correct([](CColorCorrection& cc) { cc.m_fWhiteLevel = -0.5f; });
    Measure(MakeGrey(true, {{16384, 4}}));
    EXPECT_NEAR(panel.m_fMean[0][2], 64.0 * 65536 / 65535, 1e-3);
    EXPECT_NEAR(panel.m_fMean[1][2], 128.0 * 65536 / 65535, 0.01);
    EXPECT_EQ(panel.m_hist[1][2][128], 1.0);
}

TEST_F(HistogramPanelTest, AStripMeasuresTheThumbnailsOfItsSelection) {
    // Images within the strip's box are their own thumbnails; a larger one
    // whose thumbnail is not made yet counts for nothing.
    CImage* pDark = MakeGrey(false, {{40, 6}});
    CImage* pLight = MakeGrey(false, {{200, 2}});
    CImage* pLarge = m_project.Add(new CImage, &Doc()->m_workingImages);
    FillImage8(pLarge, 600, 10, [](int, int, int) { return uint8_t(90); });
    strip.SetImageList(&Doc()->m_workingImages);
    panel.SetView(&strip);
    const struct {
        std::vector<CImage*> selected;
        double count, mean;
    } cases[] = {
        {{}, 0, 0},
        {{pLarge}, 0, 0},
        {{pLight, pDark, pLarge}, 8, (2 * 200 + 6 * 40) / 8.0 * 65536 / 65535},
    };
    for (const auto& c : cases) {
        CImageList selection(c.selected.begin(), c.selected.end());
        strip.SelectImages(&selection);
        panel.Refresh();
        EXPECT_EQ(panel.m_fCount[0], c.count);
        EXPECT_NEAR(panel.m_fMean[0][1], c.mean, 1e-6);
    }
}

TEST_F(HistogramPanelTest, MeasuresOnlyWhileShownAndWhenTheViewChanges) {
    CImage* p = MakeGrey(false, {{40, 6}});
    pane.SetImage(p);
    panel.OnShow(false);
    const int before = panel.m_nRefreshes;
    panel.SetView(&pane);
    panel.Refresh();
    EXPECT_EQ(panel.m_nRefreshes, before);   // hidden: nothing is measured
    panel.OnShow(true);
    EXPECT_EQ(panel.m_nRefreshes, before + 1);
    panel.SetView(&pane);   // the same view again
    EXPECT_EQ(panel.m_nRefreshes, before + 1);
    panel.SetView(&strip);
    panel.SetView(nullptr);
    EXPECT_EQ(panel.m_nRefreshes, before + 3);
    EXPECT_TRUE(panel.Picture().empty());   // a white area without a view
}

TEST_F(HistogramPanelTest, SetBlackAndSetWhiteTakeTheUncorrectedMeans) {
    // Two samples per channel average to the wanted fraction of 65535.
    const Runs tinted = {{19660, 1}, {19661, 1}}, neutral = {{13107, 2}};
    struct {
        const char* what;
        Runs blue;
        bool bWhite;
        double level, amount, angle;
    } cases[] = {
        {"black, bluish", tinted, false, 0.23333, 0.13333, 120},
        {"black, neutral", neutral, false, 0.2, 0, 0},
        {"white, neutral", neutral, true, -0.8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Correct([](CColorCorrection&) {});
        Measure(MakeImage(true, {c.blue, neutral, neutral}));
        if (c.bWhite) {
            panel.OnSetWhite();
        } else {
            panel.OnSetBlack();
        }
        const CColorCorrection& cc = Doc()->m_colorCorrection;
        EXPECT_NEAR(c.bWhite ? cc.m_fWhiteLevel : cc.m_fBlackLevel, c.level, 1e-4);
        EXPECT_NEAR(c.bWhite ? cc.m_fWhiteAmount : cc.m_fBlackAmount, c.amount, 1e-4);
        EXPECT_NEAR(c.bWhite ? cc.m_fWhiteAngle : cc.m_fBlackAngle, c.angle, 1e-3);
        EXPECT_EQ(editor.m_finals, std::vector<bool>{true});
    }
}

TEST_F(HistogramPanelTest, SetGrayMakesTheCorrectedMeansNeutral) {
    // Already neutral: one pass, then the final two settings.
    Measure(MakeGrey(true, {{30000, 3}}));
    panel.OnSetGray();
    EXPECT_EQ(editor.m_finals, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Doc()->m_colorCorrection.m_fMidAmount, 0);

    // A warm cast: each pass moves the midrange's cast against the
    // corrected means' cast, overshooting less every time, for ten passes.
    Correct([](CColorCorrection& cc) { cc.m_fSaturation = 0.25f; });
    Measure(MakeImage(true, {Runs{{24000, 4}}, Runs{{30000, 4}}, Runs{{36000, 4}}}));
    const double before = panel.m_fMean[1][2] - panel.m_fMean[1][0];
    panel.OnSetGray();
    EXPECT_EQ(editor.m_finals.size(), 12u);
    EXPECT_EQ(editor.m_finals.back(), true);
    const CColorCorrection& cc = Doc()->m_colorCorrection;
    EXPECT_NEAR(cc.m_fMidAngle, 150, 2);   // against red and towards blue
    EXPECT_EQ(cc.m_fSaturation, 0.25f);
    CColorCorrection unsaturated;
    unsaturated.CopyFrom(&cc);
    unsaturated.m_fSaturation = 0;
    editor.m_tool.SetFromCorrection(&unsaturated, false);
    panel.Refresh();
    const double* m = panel.m_fMean[1];
    EXPECT_LT(std::fabs(m[2] - m[0]), before / 4);
    EXPECT_LT(std::fabs(m[1] - (m[0] + m[2]) / 2), before / 40);
}

TEST_F(HistogramPanelTest, DraggingOnThePanelMovesTheLevels) {
    // A 400-pixel drawing area 10 pixels from the panel's left edge: its
    // middle is at 210, where the margin counts in the pointer's place.
    panel.SetAreaSize(400, 300);
    Measure(MakeGrey(true, {{30000, 3}}));
    const unsigned L = CHistogramPanel::MK_LBUTTON, R = CHistogramPanel::MK_RBUTTON;
    struct {
        unsigned button;
        int x;
        double black, white;
    } cases[] = {
        {R, 210, 0, -0.475}, {L, 100, 0.25, 0}, {L, -30, 0, 0}, {R, 900, 0, 0}, {L, 400, 1, 0},
    };
    for (const auto& c : cases) {
        Correct([](CColorCorrection&) {});
        panel.OnButtonDown(c.button, c.x);
        panel.OnMouseMove(c.button, c.x);
        panel.OnButtonUp(0, c.x);
        EXPECT_NEAR(Doc()->m_colorCorrection.m_fBlackLevel, c.black, 1e-6) << c.x;
        EXPECT_NEAR(Doc()->m_colorCorrection.m_fWhiteLevel, c.white, 1e-6) << c.x;
        // Quick refreshes while dragging; the release finishes with the full one.
        EXPECT_EQ(editor.m_finals, (std::vector<bool>{false, false, true}));
    }
    editor.m_finals.clear();
    panel.OnMouseMove(0, 50);   // no button held
    panel.OnButtonUp(0, 50);    // nothing was pressed over the panel
    EXPECT_TRUE(editor.m_finals.empty());
}

TEST_F(HistogramPanelTest, PictureHasHistogramsMeanMarksAndCurves) {
    // H = 200: y(f) = trunc((1 - f) * 180 + 20), so 0 lies at 200 and 1 at 20.
    for (bool bNegative : {false, true}) {
        SCOPED_TRACE(bNegative);
        Correct(bNegative ? +[](CColorCorrection& cc) { cc.m_bNegative = true; } : +[](CColorCorrection&) {});
        Measure(MakeGrey(true, {{bNegative ? 65535 - 25700 : 25700, 2}}));
        const std::vector<CHistogramPanel::CPolyline> lines = panel.Picture();
        ASSERT_EQ(lines.size(), 9u);
        for (int c = 0; c < 3; c++) {
            const auto& hist = lines[size_t(c)].points;
            ASSERT_EQ(hist.size(), 256u);
            EXPECT_EQ(hist[100], (CPoint{100, 20}));   // the one full bin
            EXPECT_EQ(hist[101], (CPoint{101, 200}));
            // The mean at 100.4 bins: a V 5 wide and 10 deep.
            EXPECT_EQ(lines[size_t(3 + c)].points, (std::vector<CPoint>{{95, 0}, {100, 10}, {105, 0}}));
            // The identity rises from the bottom left to the top right, also
            // when a negative's curve is read along the inverted axis.
            const auto& curve = lines[size_t(6 + c)].points;
            EXPECT_EQ(lines[size_t(6 + c)].channel, c);
            EXPECT_EQ(curve.front(), (CPoint{0, 200}));
            EXPECT_EQ(curve.back(), (CPoint{255, 20}));
        }
    }
    panel.OnChooseSet(1);
    EXPECT_EQ(panel.Picture()[0].points[100], (CPoint{100, 20}));
}

}  // namespace

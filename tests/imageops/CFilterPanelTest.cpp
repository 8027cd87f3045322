/*
 * Drives the filter panel through the handlers behind its controls and reads back its public
 * state: the 5 by 5 kernel, the cell texts, the enabled flags and the slider. Until the last test
 * the panel has no view, so the kernel logic runs alone; the last one adds a view and a document
 * and follows edits into the filter image. Rows and columns count from 0 with the centre at (2,
 * 2), and a 3x3 kernel lies in rows and columns 1 to 3. The order of calls matters, because a
 * handler works on the kernel and checks that the one before it left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imageops/CFilterImage.h"
#include "imageops/CFilterPanel.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

class FilterPanelTest : public ProjectTest {
protected:
    // Googletest builds a new fixture for each test, so the panel starts again from the default
    // sharpen kernel.
    CFilterPanel m_panel;
    double K(int r, int c) const { return m_panel.m_dKernel[r][c]; }
    // A free kernel without any editing aid.
    void Free(int type) {
        m_panel.OnTypeChosen(type);
        // Circular goes off before the mirrors, since the horizontal check is disabled while
        // circular is on.
        m_panel.OnCircularClicked(false);
        m_panel.OnHorizontalClicked(false);
        m_panel.OnVerticalClicked(false);
    }
};

}  // namespace

TEST_F(FilterPanelTest, StartsWithTheDefaultKernel) {
    EXPECT_EQ(m_panel.m_nType, CFilterPanel::kSharpen);
    EXPECT_EQ(m_panel.m_nSlider, 100);
    EXPECT_EQ(K(2, 2), 2.0);
    // Slider 100 is amount 1, so the centre is 1 + 1 = 2. The side cells are -1 / (4 + 2 * sqrt 2)
    // = -0.14645 and the corners that divided by sqrt 2, -0.10355. The starting kernel holds them
    // already rounded to three decimals, so they compare exactly; the nine cells add up to 1.
    EXPECT_EQ(K(1, 1), -0.104);
    EXPECT_EQ(K(1, 2), -0.146);
    EXPECT_EQ(m_panel.CellText(2, 1), "-0.146");
}

TEST_F(FilterPanelTest, SharpenFromTheSlider) {
    m_panel.OnSliderMoved(300);
    EXPECT_EQ(K(2, 2), 4.0);
    // After a slider move the kernel keeps full precision, here -3 / 6.828 = -0.43934, and only
    // the cell texts are rounded.
    EXPECT_NEAR(K(1, 2), -3 / (4 + 2 * std::sqrt(2.0)), 1e-15);
    EXPECT_EQ(m_panel.CellText(1, 2), "-0.439");
    EXPECT_EQ(m_panel.CellText(3, 3), "-0.311");
    EXPECT_EQ(m_panel.CellText(2, 2), "4.000");
    // A later change reads the cells back as shown.
    m_panel.OnTypeChosen(CFilterPanel::k3x3);
    // The shown -0.439 has replaced -0.43934, which is why this comparison needs no tolerance.
    EXPECT_EQ(K(1, 2), -0.439);
    EXPECT_EQ(K(3, 3), -0.311);
    EXPECT_FALSE(m_panel.m_bSliderEnabled);
    EXPECT_TRUE(m_panel.m_bNormalizeEnabled);

    m_panel.OnTypeChosen(CFilterPanel::kSharpen);
    m_panel.OnSliderMoved(0);
    // Amount 0 gives a centre of 1 and neighbours of 0, the kernel that leaves an image as it is.
    EXPECT_EQ(K(2, 2), 1.0);
    EXPECT_EQ(K(1, 1), 0.0);
    EXPECT_EQ(K(2, 3), 0.0);
    // The centre cell sets the neighbours and the slider.
    m_panel.OnCellChanged(2, 2, "3");
    // A centre of 3 means amount 3 - 1 = 2, so the slider goes to 200 and the side cells to -2 /
    // 6.828 = -0.293, again unrounded.
    EXPECT_EQ(m_panel.m_nSlider, 200);
    EXPECT_NEAR(K(2, 1), -2 / (4 + 2 * std::sqrt(2.0)), 1e-15);
}

TEST_F(FilterPanelTest, ChoosingSharpenSetsTheShape) {
    // Starts from settings that differ from the sharpen shape, so that the checks below show what
    // choosing the type changes.
    Free(CFilterPanel::k5x5);
    m_panel.OnNormalizeClicked(false);
    m_panel.OnSeparableClicked(true);
    m_panel.OnTypeChosen(CFilterPanel::kSharpen);
    EXPECT_TRUE(m_panel.m_bNormalize);
    EXPECT_FALSE(m_panel.m_bNormalizeEnabled);
    EXPECT_TRUE(m_panel.m_bHorizontal && m_panel.m_bVertical && m_panel.m_bCircular);
    EXPECT_FALSE(m_panel.m_bSeparable);
    // The sharpen shape is fixed: its checks are locked, and the kernel is changed through the
    // slider or the centre cell.
    EXPECT_FALSE(m_panel.m_bHorizontalEnabled || m_panel.m_bVerticalEnabled || m_panel.m_bCircularEnabled ||
                 m_panel.m_bSeparableEnabled);
    EXPECT_TRUE(m_panel.m_bSliderEnabled);
}

TEST_F(FilterPanelTest, CellStates) {
    struct Case {
        int type;
        bool separable;
        int visible, editable;
    };
    // Type 0 shows the inner nine cells, type 1 all 25, and type 2 the inner nine with one
    // editable. A separable kernel is edited in its middle row alone, which leaves 3 or 5 editable
    // cells.
    const Case cases[] = {{0, false, 9, 9}, {1, false, 25, 25}, {2, false, 9, 1}, {0, true, 9, 3}, {1, true, 25, 5}};
    for (const Case& c : cases) {
        CFilterPanel panel;
        panel.OnTypeChosen(c.type);
        if (c.separable) panel.OnSeparableClicked(true);
        int visible = 0, editable = 0;
        for (int r = 0; r < 5; r++)
            for (int col = 0; col < 5; col++) {
                visible += panel.IsCellVisible(r, col);
                editable += panel.IsCellEditable(r, col);
                if (panel.IsCellEditable(r, col) && c.separable) {
                    EXPECT_EQ(r, 2);
                }
            }
        EXPECT_EQ(visible, c.visible) << c.type << c.separable;
        EXPECT_EQ(editable, c.editable) << c.type << c.separable;
    }
    // The table counts one editable cell for type 2 without saying which; this pins it to the
    // centre.
    CFilterPanel sharpen;
    EXPECT_TRUE(sharpen.IsCellEditable(2, 2));
}

TEST_F(FilterPanelTest, SeparableEdit) {
    m_panel.OnTypeChosen(CFilterPanel::k5x5);
    m_panel.OnSeparableClicked(true);
    EXPECT_FALSE(m_panel.m_bCircular);
    EXPECT_TRUE(m_panel.m_bHorizontal && m_panel.m_bVertical);
    EXPECT_FALSE(m_panel.m_bHorizontalEnabled);
    // The other cells follow from the middle row as K(r, 2) * K(2, c) / K(2, 2). A centre of 4
    // makes the division visible: 0.5 * 0.5 / 4 = 0.0625, where a centre of 1 would give 0.25.
    m_panel.OnCellChanged(2, 2, "4");
    // The zeros expected in row 0 below rest on this cell being 0.
    ASSERT_EQ(K(2, 0), 0.0);
    m_panel.OnCellChanged(2, 1, "0.5");
    EXPECT_EQ(K(2, 3), 0.5);
    EXPECT_EQ(K(1, 2), 0.5);
    EXPECT_EQ(K(3, 2), 0.5);
    for (int r : {1, 3})
        for (int c : {1, 3}) EXPECT_EQ(K(r, c), 0.0625);
    EXPECT_EQ(K(0, 0), 0.0);
    EXPECT_EQ(K(0, 1), 0.0);
}

TEST_F(FilterPanelTest, SymmetricEdits) {
    struct Case {
        const char* name;
        bool circular, horizontal, vertical;
        int r, c;
        // The cells besides the edited one that must take the new value; the rest of the kernel
        // must stay unchanged.
        std::vector<std::pair<int, int>> copies;
    };
    // Horizontal copies (r, c) to (r, 4 - c), vertical to (4 - r, c), and circular also swaps row
    // and column. So (0, 1) has three mirror images and, with circular, four swapped ones, seven
    // copies in all. On the diagonal the swap gives the same cells again, so (1, 1) has three.
    const std::vector<Case> cases = {
        {"circular", true, true, true, 0, 1, {{0, 3}, {4, 1}, {4, 3}, {1, 0}, {3, 0}, {1, 4}, {3, 4}}},
        {"circular diagonal", true, true, true, 1, 1, {{1, 3}, {3, 1}, {3, 3}}},
        {"both mirrors", false, true, true, 0, 1, {{0, 3}, {4, 1}, {4, 3}}},
        {"horizontal", false, true, false, 1, 0, {{1, 4}}},
        {"vertical", false, false, true, 1, 0, {{3, 0}}},
        {"none", false, false, false, 1, 0, {}},
    };
    for (const Case& c : cases) {
        CFilterPanel panel;
        panel.OnTypeChosen(CFilterPanel::k5x5);
        panel.OnCircularClicked(c.circular);
        panel.OnHorizontalClicked(c.horizontal);
        panel.OnVerticalClicked(c.vertical);
        // Taken after the clicks, because switching a mirror on can itself copy cells.
        double before[5][5];
        std::copy(&panel.m_dKernel[0][0], &panel.m_dKernel[0][0] + 25, &before[0][0]);
        panel.OnCellChanged(c.r, c.c, "0.75");
        for (int r = 0; r < 5; r++)
            for (int col = 0; col < 5; col++) {
                bool copied = r == c.r && col == c.c;
                for (auto [cr, cc] : c.copies) copied |= cr == r && cc == col;
                EXPECT_EQ(panel.m_dKernel[r][col], copied ? 0.75 : before[r][col]) << c.name << " " << r << col;
            }
    }
}

TEST_F(FilterPanelTest, MirrorChecksCopyAtOnce) {
    // With the mirrors off each edit stays in one cell, so the copies found later come from the
    // clicks. The left half is copied to the right, then the top to the bottom.
    Free(CFilterPanel::k5x5);
    m_panel.OnCellChanged(1, 0, "0.3");
    m_panel.OnCellChanged(0, 1, "0.2");
    m_panel.OnHorizontalClicked(true);
    EXPECT_EQ(K(1, 4), 0.3);
    EXPECT_EQ(K(0, 3), 0.2);
    m_panel.OnVerticalClicked(true);
    EXPECT_EQ(K(3, 0), 0.3);
    EXPECT_EQ(K(4, 1), 0.2);
    m_panel.OnCircularClicked(true);
    EXPECT_FALSE(m_panel.m_bHorizontalEnabled);
    EXPECT_FALSE(m_panel.m_bSeparable);
}

TEST_F(FilterPanelTest, TextThatIsNoNumber) {
    Free(CFilterPanel::k3x3);
    const double old = K(1, 1);
    m_panel.OnCellChanged(1, 1, "abc");
    // Stops the test here if there is no message, since the next line reads the first one.
    ASSERT_EQ(m_project.m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_project.m_host.m_messages[0].text, "Please enter a number.");
    EXPECT_EQ(K(1, 1), old);
    EXPECT_EQ(m_panel.CellText(1, 1), "-0.104");   // shown again from the kernel
    EXPECT_TRUE(m_panel.OnOK());
}

TEST_F(FilterPanelTest, AppliesToTheViewsEnhancedImage) {
    Doc()->m_bUse45BitPixels = false;
    CImage* src = m_project.Add(new CImage);
    FillImage8(src, 4, 4, [](int, int, int) { return uint8_t(9); });
    CFilterImage* target = m_project.Add(new CFilterImage(src));
    target->SetAmount(2.345);
    target->SetFilterType(CFilterPanel::k5x5);
    CFakePanoramaView view;
    view.m_pTarget = target;

    m_panel.SetView(&view);   // loads, applies nothing
    // The slider holds whole hundredths, so an amount of 2.345 loads as 234.
    EXPECT_EQ(m_panel.m_nSlider, 234);
    EXPECT_EQ(m_panel.m_nType, CFilterPanel::k5x5);
    // A free kernel loaded: its controls usable, the slider not.
    EXPECT_FALSE(m_panel.m_bSliderEnabled);
    EXPECT_TRUE(m_panel.m_bNormalizeEnabled && m_panel.m_bCircularEnabled && m_panel.m_bHorizontalEnabled);
    EXPECT_EQ(m_panel.m_nApplied, 0);
    m_panel.OnNormalizeClicked(false);   // no project yet: nothing applied
    EXPECT_EQ(m_panel.m_nApplied, 0);
    m_panel.SetDocument(Doc());
    // The panel already has this setting from the click before, but the image does not, so the
    // repeated click must still apply.
    m_panel.OnNormalizeClicked(false);
    EXPECT_EQ(m_panel.m_nApplied, 1);
    EXPECT_FALSE(target->GetNormalize());
    // Applying writes the whole panel state, so the amount comes back as 234 / 100 and the third
    // decimal is gone.
    EXPECT_EQ(target->GetAmount(), 2.34);
    m_panel.OnCellChanged(0, 0, "1.5");
    EXPECT_EQ(target->GetKernel()[0], 1.5);
    EXPECT_EQ(target->GetKernel()[4], 1.5);   // circular by default
}

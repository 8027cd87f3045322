/*
 * Checks the trimming dialog, which is opened from the document's trim settings, edited as text
 * and written back by OK. Changing an edge adjusts the matching size so that the untrimmed size
 * stays the same, unless the user typed a size or it is zero. Each test starts from a width of 500
 * and a height of 300.
 */
#include <gtest/gtest.h>

#include "imageops/CTrimmingProperties.h"
#include "support/TestProject.h"

namespace {

class TrimmingPropertiesTest : public ProjectTest {
protected:
    // Open reads the document, so the sizes must be set first.
    void SetUp() override {
        Doc()->m_nTrimWidth = 500;
        Doc()->m_nTrimHeight = 300;
        m_dialog.Open(*Doc());
    }
    CTrimmingProperties m_dialog;
};

}  // namespace

// Left and right change the width, top and bottom the height. A top edge of -5 gives 300 + 10 -
// (-5) = 315.
TEST_F(TrimmingPropertiesTest, EdgesKeepTheUntrimmedSize) {
    struct Case {
        CTrimmingProperties::EEdge edge;
        const char* text;
        const char* width;
        const char* height;
    };
    // The project's edges are 10 each.
    const Case cases[] = {
        {CTrimmingProperties::kLeft, "20", "490", "300"},
        {CTrimmingProperties::kRight, "0", "510", "300"},
        {CTrimmingProperties::kTop, "-5", "500", "315"},
        {CTrimmingProperties::kBottom, "100", "500", "210"},
        {CTrimmingProperties::kLeft, "101", "500", "300"},   // does not validate: unchanged
        {CTrimmingProperties::kLeft, "x", "500", "300"},
    };
    for (const Case& c : cases) {
        m_dialog.Open(*Doc());
        m_project.m_host.m_messages.clear();
        m_dialog.EditEdge(c.edge, c.text);
        EXPECT_EQ(m_dialog.m_strWidth, c.width) << c.text;
        EXPECT_EQ(m_dialog.m_strHeight, c.height) << c.text;
    }
    EXPECT_EQ(m_project.m_host.m_messages.back().text, "Please enter an integer.");
}

TEST_F(TrimmingPropertiesTest, TypedOrZeroSizeStays) {
    m_dialog.EditWidth("480");
    m_dialog.EditEdge(CTrimmingProperties::kLeft, "30");
    EXPECT_EQ(m_dialog.m_strWidth, "480");

    // With a width of 0 the rule would give 0 + 10 - 30 = -20, so zero is left alone.
    Doc()->m_nTrimWidth = 0;
    m_dialog.Open(*Doc());
    EXPECT_FALSE(m_dialog.m_bSizeTyped);
    m_dialog.EditEdge(CTrimmingProperties::kLeft, "30");
    EXPECT_EQ(m_dialog.m_strWidth, "0");
    EXPECT_EQ(m_dialog.m_strHeight, "300");
}

TEST_F(TrimmingPropertiesTest, ToolButtonsAndOK) {
    struct Case {
        int tool, button;
    };
    // Tools 1 to 3 map to button 3 - tool, and other values fall back to button 0.
    const Case cases[] = {{3, 0}, {2, 1}, {1, 2}, {0, 0}, {4, 0}};
    for (const Case& c : cases) {
        Doc()->m_nTrimTool = c.tool;
        m_dialog.Open(*Doc());
        EXPECT_EQ(m_dialog.m_nButton, c.button) << c.tool;
    }
    m_dialog.ChooseButton(1);
    m_dialog.EditEdge(CTrimmingProperties::kTop, "7");
    ASSERT_TRUE(m_dialog.OK(Doc()));
    EXPECT_EQ(Doc()->m_nTrimTool, 2);
    EXPECT_EQ(Doc()->m_nTrimTop, 7);
    EXPECT_EQ(Doc()->m_nTrimHeight, 303);

    // A refused OK must leave the document as it was, so the width is still 500.
    m_dialog.EditWidth("10001");
    EXPECT_FALSE(m_dialog.OK(Doc()));
    EXPECT_EQ(m_project.m_host.m_messages.back().text, "Please enter an integer between 0 and 10000.");
    EXPECT_EQ(Doc()->m_nTrimWidth, 500);
    m_dialog.EditWidth("-1");
    EXPECT_FALSE(m_dialog.OK(Doc()));
    EXPECT_EQ(m_project.m_host.m_messages.back().text, "Please enter a positive integer.");
}

// The old edges are added and the new ones subtracted: 500 + 10 + 10 - 20 - 10 = 490. The second
// sum exceeds the int range and is held at the maximum.
TEST(TrimmingArithmeticTest, KeepUntrimmedStaysInRange) {
    EXPECT_EQ(CTrimmingProperties::KeepUntrimmed(500, 10, 10, 20, 10), 490);
    EXPECT_EQ(CTrimmingProperties::KeepUntrimmed(2147483647, 100, 100, -100, -100), 2147483647);
}

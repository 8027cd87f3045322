/*
 * Tests the thumbnail strip by feeding mouse events to a strip that has no window. A press, a move
 * and a release pass through hit testing (the item or gap at an x) to change the selection, the
 * order of the project's image list or the item shown. The strip is registered as a view of the
 * document, so changes to the list reach it as updates. Drawing is checked by reading single
 * pixels from a memory bitmap.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/CThumbView.h"
#include "platform/CMemoryDC.h"
#include "support/TestProject.h"

namespace {

// A strip without a window: scrolling and repaint requests are recorded.
struct CFakeStrip : CThumbView {
    using CThumbView::CThumbView;
    // The position comes from m_ptScroll, which ScrollToPosition leaves alone, so a test sees the
    // requested positions while the strip itself stays where it was.
    CPoint GetScrollPosition() const override { return m_ptScroll; }
    CSize GetClientSize() const override { return m_sizeClient; }
    void ScrollToPosition(CPoint p) override { m_scrolls.push_back(p); }
    void InvalidateAll() override { m_nRedraws++; }
    bool HasFocus() const override { return m_bFocus; }
    bool CanComputeWhileDrawing() const override { return m_bCompute; }
    void OnOtherStripDeselect() override { m_nOtherDeselects++; }
    void OnShowImage(CImage* p) override { m_shown = p; }
    CPoint m_ptScroll;
    CSize m_sizeClient{600, 200};
    std::vector<CPoint> m_scrolls;
    int m_nRedraws = 0, m_nOtherDeselects = 0;
    bool m_bFocus = false, m_bCompute = true;
    CImage* m_shown = nullptr;
};

constexpr unsigned kShift = CThumbView::MK_SHIFT, kCtrl = CThumbView::MK_CONTROL,
                   kLeft = CThumbView::MK_LBUTTON;

// Five 100 x 80 photographs A..E: items at x = 10, 120, 230, 340, 450, each
// 100 wide, midpoints 60, 170, 280, 390, 500.
struct ThumbViewTest : ProjectTest {
    CFakeStrip strip{Doc()};
    void SetUp() override {
        // The letter's character code is also the grey value of the photograph, so a drawn pixel
        // tells which one it belongs to.
        for (char name : std::string("ABCDE")) {
            CImage* p = m_project.Add(new CImage, &Doc()->m_workingImages);
            FillImage8(p, 100, 80, [name](int, int, int) { return uint8_t(name); });
            p->SetName(std::string(1, name));
        }
        Doc()->AddView(&strip);
        strip.SetImageList(&Doc()->m_workingImages);
    }
    // The strip is a member of this fixture and is destroyed before the document in the base
    // class, so it must be taken off the document's views first.
    void TearDown() override { Doc()->RemoveView(&strip); }
    // The release carries no left button flag, since the button is already up by then.
    void Click(unsigned flags, int x) {
        strip.OnLButtonDown(flags | kLeft, {x, 60});
        strip.OnLButtonUp(flags, {x, 60});
    }
    static std::string Names(const CImageList& list) {
        std::string s;
        for (CImage* p : list) s += p->GetName();
        return s;
    }
    std::string Selection() { return Names(*strip.GetOrderedSelection()); }
    std::string Order() { return Names(Doc()->m_workingImages); }
};

TEST_F(ThumbViewTest, LayoutAndHitTestsFollowTheThumbnailWidths) {
    // The last item ends at 550 and a margin of 10 follows, hence 560; the height is 80 for the
    // thumbnails plus 44.
    EXPECT_EQ(strip.GetTotalSize(), (CSize{560, 124}));
    EXPECT_EQ(strip.m_sizeScroll, (CSize{560, 124}));
    // A gap number counts the midpoints at or left of x: 59 is still gap 0, 60 is gap 1. An item
    // covers its left edge but not the pixel after its last, so 109 hits item 0 and 110 hits none.
    struct { int x, item, gap; } cases[] = {
        {0, -1, 0}, {9, -1, 0}, {10, 0, 0}, {59, 0, 0}, {60, 0, 1}, {109, 0, 1},
        {110, -1, 1}, {119, -1, 1}, {120, 1, 1}, {170, 1, 2}, {549, 4, 5}, {550, -1, 5},
    };
    for (auto c : cases) {
        EXPECT_EQ(strip.ItemAt(c.x), c.item) << c.x;
        EXPECT_EQ(strip.GapAt(c.x), c.gap) << c.x;
    }
    // A landscape photograph in a turned box is fitted into the box turned back.
    strip.SetThumbnailBox(100, 700, 1);
    // The 100 x 80 photograph fits the turned-back 700 x 100 box unscaled, so it keeps its width
    // and height.
    EXPECT_EQ(strip.ItemWidth(0), 100);
    EXPECT_EQ(strip.GetTotalSize().cy, 80 + 44);
}

TEST_F(ThumbViewTest, ClicksShiftAndCtrlSelectAroundTheAnchor) {
    struct Step { unsigned flags; int x; };
    struct { const char* name; std::vector<Step> steps; const char* selection; } cases[] = {
        {"plain click", {{0, 130}}, "B"},
        {"shift to the right", {{0, 130}, {kShift, 350}}, "BCD"},
        {"shift to the left", {{0, 350}, {kShift, 130}}, "BCD"},
        {"shift back past the anchor", {{0, 130}, {kShift, 350}, {kShift, 20}}, "AB"},
        {"ctrl toggles", {{0, 130}, {kCtrl, 350}}, "BD"},
        {"ctrl toggles off", {{0, 130}, {kCtrl, 350}, {kCtrl, 130}}, "D"},
        {"gap click keeps the selection", {{0, 130}, {0, 225}}, "B"},
        {"shift from a gap", {{0, 225}, {kShift, 350}}, "CD"},
        {"click on a selected item reduces to it", {{0, 130}, {kShift, 350}, {0, 240}}, "C"},
    };
    // A shift click selects afresh from the anchor, which stays where the last plain click put it:
    // from B, going to D and then to A leaves AB. A click at 225 selects nothing but anchors the
    // gap before C, so shift to D gives CD.
    for (auto& c : cases) {
        strip.SelectImages(nullptr);
        // Clearing the selection is not relied on to reset the anchor and caret; left over from
        // one case, they would change the shift ranges of the next.
        strip.m_nAnchorFirst = strip.m_nAnchorLast = strip.m_nCaret = 0;
        for (Step s : c.steps) Click(s.flags, s.x);
        EXPECT_EQ(Selection(), c.selection) << c.name;
    }
}

TEST_F(ThumbViewTest, PressOnASelectedItemKeepsTheSelectionForDragging) {
    Click(0, 240);
    Click(kShift, 350);
    // This press has no release. Reducing the selection to the clicked item has to wait for the
    // release, or several images could never be dragged together.
    strip.OnLButtonDown(kLeft, {240, 60});
    EXPECT_EQ(Selection(), "CD");
    EXPECT_GT(strip.m_nOtherDeselects, 0);
}

TEST_F(ThumbViewTest, DroppingTheSelectionOnAGapMovesIt) {
    struct { int x; const char* order; } cases[] = {
        {115, "ACDBE"},   // before B
        {225, "ABCDE"},   // before C, the selection's own start
        {335, "ABCDE"},   // right after C
        {445, "ABCDE"},   // right after the selection
        {520, "ABECD"},   // to the end
        {5, "CDABE"},     // before A
    };
    // C and D occupy places 2 and 3, so gaps 2, 3 and 4 leave the order as it was. At 115 the gap
    // is 1, which puts them before B; at 520 it is 5, the end of the list.
    for (auto c : cases) {
        // Select C and D in the original order, then drag from C.
        CImageList order = Doc()->m_workingImages;
        std::sort(order.begin(), order.end(), [](CImage* a, CImage* b) { return a->GetName() < b->GetName(); });
        Doc()->m_workingImages = order;
        // The list was replaced directly, without the document telling its views, so the strip is
        // updated by hand before its positions are used.
        strip.OnUpdate(nullptr, 0, nullptr);
        Click(0, 240);
        Click(kShift, 350);
        strip.OnLButtonDown(kLeft, {240, 60});
        strip.OnMouseMove(kLeft, {c.x, 60});
        EXPECT_EQ(strip.m_nDropGap, strip.GapAt(c.x));
        EXPECT_EQ(strip.m_nCursor, kCursorArrow);
        strip.OnLButtonUp(0, {c.x, 60});
        EXPECT_EQ(Order(), c.order) << c.x;
        EXPECT_EQ(strip.m_nDropGap, -1);
        // The selection follows the images and not their places in the list.
        EXPECT_EQ(Selection(), "CD") << "the moved images stay selected";
    }
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(ThumbViewTest, MovingWithinThePressedItemIsNoDrag) {
    Click(0, 240);
    strip.OnLButtonDown(kLeft, {240, 60});
    // Both points lie on C, which spans 230 to 330, so a move of 10 pixels within the item starts
    // no drag.
    strip.OnMouseMove(kLeft, {250, 60});
    EXPECT_EQ(strip.m_nDropGap, -1);
    strip.OnLButtonUp(0, {250, 60});
    EXPECT_EQ(Order(), "ABCDE");
}

TEST_F(ThumbViewTest, DoubleClickAndContextMenuActOnTheItemUnderTheMouse) {
    strip.OnLButtonDblClk(kLeft, {350, 60});
    EXPECT_EQ(strip.m_shown, Doc()->m_workingImages[3]);
    // 115 lies between A and B, so the double click shows nothing new and D stays the shown image.
    strip.OnLButtonDblClk(kLeft, {115, 60});
    EXPECT_EQ(strip.m_shown, Doc()->m_workingImages[3]);
    Click(0, 20);
    Click(kShift, 240);
    // A context menu on an item outside the selection first selects that item alone; on the margin
    // there is no menu and the selection stays.
    EXPECT_EQ(strip.OnContextMenu({460, 60}), 186);
    EXPECT_EQ(Selection(), "E");
    EXPECT_EQ(strip.OnContextMenu({5, 60}), 0);
    EXPECT_EQ(Selection(), "E");
}

TEST_F(ThumbViewTest, SelectingScrollsAnUnseenItemIntoView) {
    strip.m_sizeClient = {200, 200};
    // B spans 120 to 220 and runs past the 200 pixel client area, yet being partly visible is
    // enough to avoid a scroll. E starts at 450, out of sight, and is brought to 450 - 10 = 440.
    strip.SelectImage(Doc()->m_workingImages[1]);
    EXPECT_TRUE(strip.m_scrolls.empty());
    strip.SelectImage(Doc()->m_workingImages[4]);
    ASSERT_EQ(strip.m_scrolls.size(), 1u);
    EXPECT_EQ(strip.m_scrolls[0], (CPoint{440, 0}));
    CImageList two{Doc()->m_workingImages[3], Doc()->m_workingImages[2]};
    strip.SelectImages(&two);
    EXPECT_EQ(Names(*strip.GetSelection()), "DC") << "in the order given";
    EXPECT_EQ(strip.m_scrolls.back(), (CPoint{330, 0})) << "the first listed starts 10 from the edge";
}

TEST_F(ThumbViewTest, UpdatesDropImagesThatLeftTheList) {
    Click(0, 130);
    Click(kShift, 350);
    // The removed image lies in the middle of the selected run, so B and D must stay selected
    // around it.
    CImage* pC = Doc()->m_workingImages[2];
    Doc()->RemoveImage(pC);
    EXPECT_EQ(Selection(), "BD");
    // An image added to another list does not concern this strip.
    int redraws = strip.m_nRedraws;
    m_project.Add(new CImage, &Doc()->m_importedImages);
    EXPECT_EQ(strip.m_nRedraws, redraws);
}

TEST_F(ThumbViewTest, DrawingOutlinesRunsAndShowsTheDropMark) {
    Click(0, 130);
    Click(kShift, 240);
    strip.m_bFocus = true;
    CMemoryDC dc(560, 124);
    strip.OnDraw(&dc);
    using P = CMemoryDC::CRGBA;
    EXPECT_EQ(dc.GetPixel(20, 60), (P{'A', 'A', 'A', 255})) << "thumbnail drawn under its caption";
    EXPECT_EQ(dc.GetPixel(115, 60), (P{255, 16, 16, 255})) << "run outline, focused";
    EXPECT_EQ(dc.GetPixel(225, 60), (P{255, 255, 255, 255})) << "no outline between B and C";
    EXPECT_EQ(dc.GetPixel(335, 60), (P{255, 16, 16, 255}));
    // Dragging: light outline, mark before E.
    strip.OnLButtonDown(kLeft, {130, 60});
    // 460 is on E but left of its midpoint at 500, so the drop gap is 4 and the mark stands at
    // 445, between D and E.
    strip.OnMouseMove(kLeft, {460, 60});
    // Blackening the bitmap ensures that the pixels read next come from the second drawing.
    dc.Clear(0, 0, 0);
    strip.OnDraw(&dc);
    EXPECT_EQ(dc.GetPixel(115, 60), (P{255, 112, 112, 255}));
    EXPECT_EQ(dc.GetPixel(445, 60), (P{255, 16, 16, 255})) << "drop mark";
    EXPECT_EQ(dc.GetPixel(441, 29), (P{255, 16, 16, 255})) << "its top bar";
}

TEST_F(ThumbViewTest, PaintingOnAWindowShowsDirtyImagesWhite) {
    // Without leave to compute while drawing, B, marked dirty, is left white and C is still drawn.
    // The bitmap starts black, so the white must have been painted.
    strip.m_bCompute = false;
    Doc()->m_workingImages[1]->m_bDirty = true;
    EXPECT_TRUE(strip.NeedsPreparing());
    CMemoryDC dc(560, 124, 0, 0, 0);
    strip.OnDraw(&dc);
    EXPECT_EQ(dc.GetPixel(130, 60), (CMemoryDC::CRGBA{255, 255, 255, 255}));
    EXPECT_EQ(dc.GetPixel(240, 60), (CMemoryDC::CRGBA{'C', 'C', 'C', 255}));
    Doc()->m_workingImages[1]->m_bDirty = false;
    EXPECT_FALSE(strip.NeedsPreparing());
}

}  // namespace

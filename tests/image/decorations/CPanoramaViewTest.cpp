/*
 * Checks how a view passes mouse, keyboard and paint calls on to its decorations and images. Mouse
 * points arrive in client coordinates and are moved by the scroll position before the decorations
 * see them. Hovering picks the decoration under the pointer, stores it in m_pGrabbed and brings it
 * to the front; the press, drag, release and keys that follow go to that one, so tests hover
 * before they press. Where no decoration is hit, the target image answers instead. The last tests
 * paint into a small memory device and compare the pixels or the recorded calls.
 */
#include <gtest/gtest.h>

#include "DecorationTestSupport.h"
#include "image/decorations/CAlignRect.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/CFixedSizeRect.h"
#include "image/decorations/CRectDecoration.h"
#include "support/CFakePanoramaView.h"

namespace {

// A target image that places a corner marker where the user clicks, answers
// hover and keys with cursors of its own and records the end of drags.
struct CToolImage : CImage {
    CDecoration* OnViewLButtonDown(CPanoramaView*, unsigned, int x, int y) override {
        return m_bPlace ? new CCorner(x, y, 0) : nullptr;
    }
    CursorId OnViewMouseMove(CPanoramaView*, unsigned, CPoint) override { return kCursorCornerTopLeft; }
    CursorId OnViewKeyDown(CPanoramaView*, unsigned nChar, unsigned, unsigned, CPoint) override {
        return nChar == VK_SPACE ? kCursorCornerTopRight : kNoCursor;
    }
    void OnViewDecorationChanged(CPanoramaView*, CDecoration* p) override { m_changed.push_back(p); }
    // The menu number comes back only if this image is itself the one shown, which lets a test
    // tell a call on the shown image from one on the target.
    int GetViewContextMenu(void*, int, int, CImage* pShown) override { return pShown == this ? 184 : 0; }
    bool m_bPlace = true;
    std::vector<CDecoration*> m_changed;
};

struct ViewFixture : ::testing::Test {
    CFakePanoramaView view;
    CToolImage shown, target;
    // Shown image and target are two separate objects, so a call that reaches the wrong one is
    // noticed.
    void SetUp() override {
        view.SetImage(&shown);
        view.SetTarget(&target);
        view.m_ptScroll = {100, 0};   // client (x, y) is image (x + 100, y)
    }
};

using CPanoramaViewTest = ViewFixture;

TEST_F(CPanoramaViewTest, HoverBringsTheDecorationUnderTheMouseToTheFront) {
    auto* a = new CRectDecoration(CRect{100, 0, 150, 50});
    auto* b = new CRectDecoration(CRect{300, 0, 350, 50});
    view.AddDecoration(a);
    view.AddDecoration(b);
    // Client (0, 25) is image (100, 25), on the left edge of a. At this moment b is still in
    // front, so the hover must search past it.
    view.OnMouseMove(0, {0, 25});
    EXPECT_EQ(view.GetCursor(), kCursorSizeWE);
    EXPECT_EQ(view.m_pGrabbed, a);
    EXPECT_EQ(view.GetFrontDecoration(), a);
    // Where no decoration claims the point the target gives the cursor.
    view.OnMouseMove(0, {100, 100});
    EXPECT_EQ(view.GetCursor(), kCursorCornerTopLeft);
    EXPECT_EQ(view.m_pGrabbed, nullptr);
    // The right button held shows the arrow.
    view.OnRButtonDown(2, {0, 25});
    EXPECT_EQ(view.GetCursor(), kCursorArrow);
    // Releasing the right button hovers again at that point, so the sizing cursor returns without
    // a mouse move.
    view.OnRButtonUp(0, {0, 25});
    EXPECT_EQ(view.GetCursor(), kCursorSizeWE);
}

// The press is at image x = 150 and the release at 180, so the width grows by 30 to 80; the
// vertical movement has no effect on a side edge. The target hears nothing during the moves and
// once on release. The new edge is then under the pointer, which explains the last cursor.
TEST_F(CPanoramaViewTest, DraggingAHandleResizesAndReportsOnceOnRelease) {
    auto* a = new CRectDecoration(CRect{100, 0, 150, 50});
    view.AddDecoration(a);
    view.OnMouseMove(0, {50, 25});      // the right edge
    view.OnLButtonDown(1, {50, 25});
    view.OnMouseMove(1, {60, 30});
    view.OnMouseMove(1, {80, 30});
    EXPECT_TRUE(target.m_changed.empty());
    view.OnLButtonUp(0, {80, 30});
    EXPECT_EQ(a->GetSize(), (CSize{80, 50}));
    EXPECT_EQ(target.m_changed, (std::vector<CDecoration*>{a}));
    EXPECT_TRUE(view.m_bChanged);
    EXPECT_EQ(view.GetCursor(), kCursorSizeWE);   // hovering again at the release point
}

// The target gets the click in image coordinates and returns a marker at (110, 20). The view adds
// it and grabs it at once, so the same press goes on as a drag and moves it by (5, 2). A null
// answer adds nothing.
TEST_F(CPanoramaViewTest, AClickOffTheDecorationsLetsTheTargetPlaceOne) {
    view.OnMouseMove(0, {10, 20});
    view.OnLButtonDown(1, {10, 20});
    ASSERT_EQ(view.GetDecorations()->size(), 1u);
    CDecoration* corner = view.GetFrontDecoration();
    EXPECT_EQ(view.m_pGrabbed, corner);
    EXPECT_TRUE(view.m_bChanged);
    view.OnMouseMove(1, {15, 22});
    view.OnLButtonUp(0, {15, 22});
    EXPECT_EQ(corner->GetPosition(), (CPoint{115, 22}));   // no pixels to snap to: stays
    target.m_bPlace = false;
    view.OnMouseMove(0, {400, 400});
    view.OnLButtonDown(1, {400, 400});
    EXPECT_EQ(view.GetDecorations()->size(), 1u);
}

TEST_F(CPanoramaViewTest, CtrlOverAHandleDeletesOnClickButThePreviewIsOnlyTakenOut) {
    auto* a = new CRectDecoration(CRect{100, 0, 150, 50});
    view.AddDecoration(a);
    view.ShowPreview(true);
    view.OnMouseMove(0, {0, 25});
    view.m_keys.insert(VK_CONTROL);
    // The key press must refresh the cursor by itself, since the mouse does not move. The key is
    // put in m_keys first because the hit test asks the view for the state of Ctrl.
    view.OnKeyDown(VK_CONTROL, 1, 0);
    EXPECT_EQ(view.GetCursor(), kCursorDelete);
    // The flags 9 and 8 are the Windows mouse flags for Ctrl with and without the left button. The
    // pointer a must not be used after this click.
    view.OnLButtonDown(9, {0, 25});
    view.OnLButtonUp(8, {0, 25});
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{&view.m_previewRect}));
    EXPECT_TRUE(view.m_bChanged);

    // Taking out the preview must not mark the view as changed, so the flag left by the first
    // deletion is reset here.
    view.m_bChanged = false;
    view.OnMouseMove(0, {-90, 10});   // the preview's top-left corner (10, 10)
    EXPECT_EQ(view.GetCursor(), kCursorDelete);
    view.OnLButtonDown(9, {-90, 10});
    EXPECT_TRUE(view.GetDecorations()->empty());
    EXPECT_FALSE(view.m_bChanged);
}

// Client (25, 0) is on the top edge of the rectangle, and the arrow key raises its m_nDx. Once the
// pointer is off it, the same key goes to the target, so m_nDx stays at 1.
TEST_F(CPanoramaViewTest, KeysGoToTheHoveredDecorationElseToTheTarget) {
    auto* r = new CAlignRect(CRect{100, 0, 150, 50});
    view.AddDecoration(r);
    view.OnMouseMove(0, {25, 0});
    view.OnKeyDown(VK_RIGHT, 1, 0);
    EXPECT_EQ(r->m_nDx, 1);
    view.OnMouseMove(0, {300, 300});
    view.OnKeyDown(VK_SPACE, 1, 0);
    EXPECT_EQ(view.GetCursor(), kCursorCornerTopRight);
    view.OnKeyDown(VK_RIGHT, 1, 0);
    EXPECT_EQ(r->m_nDx, 1);
}

TEST_F(CPanoramaViewTest, ContextMenuComesFromTheShownImage) {
    EXPECT_EQ(view.GetContextMenuAt(nullptr, {0, 0}), 184);
    view.SetImage(nullptr);
    EXPECT_EQ(view.GetContextMenuAt(nullptr, {0, 0}), 0);
}

// Both rectangles cover the same pixels, so the one painted last decides the colour. The list has
// the front one first and must be walked from its end, or the focused pen would hide the front
// pen.
TEST_F(CPanoramaViewTest, DecorationsAreDrawnBackToFront) {
    view.m_bFocus = true;
    auto* back = new CRectDecoration(CRect{0, 0, 10, 10});
    auto* front = new CRectDecoration(CRect{0, 0, 10, 10});
    view.AddDecoration(back);
    view.AddDecoration(front);
    CRecordingDC dc;
    view.DrawDecorations(&dc);
    ASSERT_EQ(dc.m_figures.size(), 2u);
    EXPECT_TRUE(SamePen(dc.m_figures[0].pen, g_penFocused));
    EXPECT_TRUE(SamePen(dc.m_figures[1].pen, g_penFront));
    EXPECT_EQ(dc.GetPixel(0, 0), (CMemoryDC::CRGBA{255, 16, 16, 255}));
}

}  // namespace

namespace {

// The device as text: '#' black (image), '.' white, 'o' untouched grey, 'r' a pen.
std::string Picture(const CMemoryDC& dc) {
    std::string s;
    for (int y = 0; y < dc.Height(); y++) {
        for (int x = 0; x < dc.Width(); x++) {
            CMemoryDC::CRGBA p = dc.GetPixel(x, y);
            s += p.r == 0 ? '#' : p.g == 255 ? '.' : p.r == 128 ? 'o' : 'r';
        }
        s += '\n';
    }
    return s;
}

// The 5 by 4 image leaves white margins to the right and below in the 8 by 6 client. The preview
// covers columns and rows 1 and 2, and the fixed rectangle columns 3 and 4 of the top two rows.
// Both are 2 by 2, so their outlines fill them completely.
TEST(CPanoramaViewDrawTest, ImageMarginsPreviewHoleAndDecorations) {
    CFakePanoramaView view;
    view.m_sizeClient = {8, 6};
    CPixelImage image(5, 4), filtered(5, 4);
    view.SetImage(&image);
    view.m_previewRect.SetRect(1, 1, 3, 3);
    view.m_previewRect.SetImage(&filtered);
    view.ShowPreview(true);
    view.AddDecoration(new CFixedSizeRect(3, 0, 2, 2));
    CMemoryDC dc(8, 6, 128, 128, 128);
    view.OnDraw(&dc);
    EXPECT_EQ(image.m_nDrawBandMode, -1);
    EXPECT_EQ(Picture(dc),
              "###rr...\n"
              "#rrrr...\n"
              "#rr##...\n"
              "#####...\n"
              "........\n"
              "........\n");
}

// The device is one pixel larger than the client both ways, and that extra row and column must
// stay grey.
TEST(CPanoramaViewDrawTest, WithoutAnImageTheClientIsWhite) {
    CFakePanoramaView view;
    view.m_sizeClient = {3, 2};
    CMemoryDC dc(4, 3, 128, 128, 128);
    view.OnDraw(&dc);
    EXPECT_EQ(Picture(dc), "...o\n...o\noooo\n");
}

// The page size is taken from the device capabilities and not from the 10 by 10 bitmap. At zoom 2
// the image measures 200 by 100, so it starts at (1000 - 200) / 2 = 400 and (700 - 100) / 2 = 300.
TEST(CPanoramaViewDrawTest, PrintingCentresThePrintImageAtItsZoom) {
    CFakePanoramaView view;
    CPixelImage image(100, 50);
    image.m_fZoom = 2.0f;
    view.SetImage(&image);
    view.m_nOrientation = 2;
    CMemoryDC dc(10, 10);
    dc.SetPrinting(true);
    dc.SetDeviceCaps(CDC::HORZRES, 1000);
    dc.SetDeviceCaps(CDC::VERTRES, 700);
    view.OnDraw(&dc);
    ASSERT_EQ(image.m_drawCalls.size(), 1u);
    EXPECT_EQ(image.m_drawCalls[0], (std::vector<float>{400, 300, 2, 2}));
}

}  // namespace

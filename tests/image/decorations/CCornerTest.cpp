/*
 * Checks a corner marker that has a position, a corner number from 0 to 3 and two arms pointing
 * into the photograph. The first tests drive a marker directly with image coordinates, and add it
 * to a fake view where keys, repaints or a drawing pen are needed. The snapping tests paint a grey
 * photograph into a black image, then press and release on a marker; the release is the step that
 * searches the image and may move it. The view takes ownership of a marker added to it, so those
 * are made with new, while loose ones live on the stack.
 */
#include <gtest/gtest.h>

#include "DecorationTestSupport.h"
#include "image/decorations/CCorner.h"
#include "support/CFakePanoramaView.h"

namespace {

// Corners count clockwise from the top left, and the arm signs follow from the number. Bounds run
// from the corner to the arm ends with one pixel added on both sides: for corner 1 at x = 100 the
// arm ends at 60, which gives 59 to 101.
TEST(CCornerTest, ArmsAndBoundsPointIntoThePhotograph) {
    struct { int corner; CSize arms; CRect bounds; } cases[] = {
        {0, {40, 40}, {99, 99, 141, 141}},
        {1, {-40, 40}, {59, 99, 101, 141}},
        {2, {-40, -40}, {59, 59, 101, 101}},
        {3, {40, -40}, {99, 59, 141, 101}},
    };
    for (auto& c : cases) {
        CCorner d(100, 100, c.corner);
        EXPECT_EQ(d.GetArms(), c.arms) << c.corner;
        EXPECT_EQ(d.GetBounds(), c.bounds) << c.corner;
    }
}

// The hit area is a square around the corner, not just the quadrant with the arms: (61, 61) lies
// opposite the arms of corner 0 and still hits. The distance must stay below the arm length of 40,
// so 139 hits and 140 misses. A marker that is not movable gives no cursor even at its centre.
TEST(CCornerTest, HitAnywhereWithinAnArmLengthOfTheCorner) {
    CCorner d(100, 100, 0);
    struct { int x, y; CursorId cursor; } cases[] = {
        {139, 100, kCursorHand}, {140, 100, kNoCursor}, {61, 61, kCursorHand},
        {100, 60, kNoCursor},    {100, 139, kCursorHand}};
    for (auto& c : cases) EXPECT_EQ(d.HitTest(c.x, c.y), c.cursor) << c.x << "," << c.y;
    d.SetMovable(false);
    EXPECT_EQ(d.HitTest(100, 100), kNoCursor);
}

TEST(CCornerTest, CtrlGivesTheDeleteCursor) {
    CFakePanoramaView view;
    auto* d = new CCorner(100, 100, 1);
    view.AddDecoration(d);
    view.m_keys.insert(VK_CONTROL);
    EXPECT_EQ(d->HitTest(110, 110), kCursorDelete);
}

// The result depends on the press point and the last pointer position: (115, 80) less (110, 90) is
// (5, -10), added to (100, 100). The wild move to (0, 0) in between leaves no trace. GetSize stays
// positive although corner 3 has an upward arm, because the sign comes from the corner number.
TEST(CCornerTest, DraggingMovesIt) {
    CCorner d(100, 100, 3);
    d.OnLButtonDown(0, 110, 90);
    d.OnMouseMove(0, 0, 0);
    d.OnMouseMove(0, 115, 80);
    EXPECT_EQ(d.GetPosition(), (CPoint{105, 90}));
    EXPECT_EQ(d.GetSize(), (CSize{40, 40}));
}

// Two rectangles are expected because the bounds are invalidated before and after the change;
// corners 0 and 2 cover different areas. The list is cleared first so that repaints from adding
// the marker do not count.
TEST(CCornerTest, SetCornerRepaintsOnlyOnAChange) {
    CFakePanoramaView view;
    auto* d = new CCorner(100, 100, 0);
    view.AddDecoration(d);
    view.m_invalidated.clear();
    d->SetCorner(0);
    EXPECT_TRUE(view.m_invalidated.empty());
    d->SetCorner(2);
    EXPECT_EQ(d->GetCorner(), 2);
    EXPECT_EQ(view.m_invalidated.size(), 2u);
}

TEST(CCornerTest, DrawsAnLScaledAndOffset) {
    CFakePanoramaView view;
    auto* d = new CCorner(10, 20, 2);
    view.AddDecoration(d);
    CRecordingDC dc(100, 100);
    // The position is scaled and then offset: 10 * 0.5 + 3 = 8 and 20 * 0.5 + 4 = 14. The arms
    // shrink to 20, so they end at x = -12 and y = -6.
    d->DrawAt(&dc, 3, 4, 0.5f);
    ASSERT_EQ(dc.m_figures.size(), 2u);
    // From (X + ax, Y) to (X, Y) and on to (X, Y + ay), with arms (-40, -40).
    EXPECT_EQ(dc.m_figures[0].points, (std::vector<CPoint>{{-12, 14}, {8, 14}}));
    EXPECT_EQ(dc.m_figures[1].points, (std::vector<CPoint>{{8, 14}, {8, -6}}));
}

// A 100 x 100 image: black with a grey photograph of the given extent.
struct SnapFixture : ::testing::Test {
    CFakePanoramaView view;
    CPixelImage image{100, 100};
    // The right and bottom limits are exclusive, so the position expected for a snapped bottom
    // right corner is one past the last grey pixel.
    void Photograph(int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++) image.SetGrey(x, y, 200);
    }
    // Pressing and releasing at the same point moves nothing by dragging, so a changed position
    // can only come from the snap on release. The marker stays in the view, and a further call in
    // the same test puts another one in front of it.
    CPoint Drop(int x, int y, int corner) {
        view.SetImage(&image);
        auto* d = new CCorner(x, y, corner);
        view.AddDecoration(d);
        d->OnLButtonDown(0, x, y);
        d->OnLButtonUp(0, x, y);
        return d->GetPosition();
    }
};

using CCornerSnapTest = SnapFixture;

TEST_F(CCornerSnapTest, MovesOntoANearbyCornerOfThePhotograph) {
    Photograph(20, 30, 100, 100);
    EXPECT_EQ(Drop(15, 25, 0), (CPoint{20, 30}));
}

TEST_F(CCornerSnapTest, SnapsABottomRightCorner) {
    Photograph(0, 0, 80, 70);
    EXPECT_EQ(Drop(84, 74, 2), (CPoint{80, 70}));
}

// Alt, read from the view's keys as VK_MENU, switches the snap off at a point where it would
// otherwise succeed. The keys must be cleared before the other two drops, or these would pass for
// the wrong reason.
TEST_F(CCornerSnapTest, StaysWhenAltIsHeldOrThereIsNoEdge) {
    Photograph(20, 30, 100, 100);
    view.m_keys.insert(VK_MENU);
    EXPECT_EQ(Drop(15, 25, 0), (CPoint{15, 25}));
    view.m_keys.clear();
    EXPECT_EQ(Drop(60, 70, 0), (CPoint{60, 70}));   // uniform around it
    EXPECT_EQ(Drop(1, 25, 0), (CPoint{1, 25}));     // too near the image's border
}

// Covers three ways to have nothing to snap to: an image left black, a marker without a view, and
// a view without an image. The last two are released without a press, which must also leave the
// position alone.
TEST_F(CCornerSnapTest, StaysOverAUniformImageAndWithoutAnImage) {
    EXPECT_EQ(Drop(15, 25, 0), (CPoint{15, 25}));
    CCorner loose(15, 25, 0);
    loose.OnLButtonUp(0, 15, 25);
    EXPECT_EQ(loose.GetPosition(), (CPoint{15, 25}));
    view.SetImage(nullptr);
    auto* d = new CCorner(15, 25, 0);
    view.AddDecoration(d);
    d->OnLButtonUp(0, 15, 25);
    EXPECT_EQ(d->GetPosition(), (CPoint{15, 25}));
}

TEST_F(CCornerSnapTest, AbsurdArmsFromAFileDoNotHang) {
    Photograph(20, 30, 100, 100);
    view.SetImage(&image);
    auto* d = new CCorner(15, 25, 0);
    // The lengths are written straight into the fields, past the setters, as values read from
    // outside could be. For the huge arms the test asks only that the release returns; for the
    // negative ones the marker must also stay where it is.
    d->m_cx = d->m_cy = 2000000000;
    view.AddDecoration(d);
    d->OnLButtonUp(0, 15, 25);
    auto* e = new CCorner(15, 25, 1);
    e->m_cx = e->m_cy = -7;
    view.AddDecoration(e);
    e->OnLButtonUp(0, 15, 25);
    EXPECT_EQ(e->GetPosition(), (CPoint{15, 25}));
}

}  // namespace

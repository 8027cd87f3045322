/*
 * Checks a rectangle that can be moved and never resized. HitTest accepts a band around the
 * outline and gives one cursor for the whole of it, since there are no separate handles to tell
 * apart. A drag is then a press followed by moves, and works without a HitTest before it.
 */
#include <gtest/gtest.h>

#include "DecorationTestSupport.h"
#include "image/decorations/CFixedSizeRect.h"
#include "support/CFakePanoramaView.h"

namespace {

// The band reaches from 5 outside the outline to 10 inside it. For x that is 95 to 154, less the
// interior from 110 to 139; for y it is 95 to 144, less 110 to 129.
TEST(CFixedSizeRectTest, IsGrabbedOnlyNearItsOutline) {
    CFixedSizeRect d(100, 100, 50, 40);
    EXPECT_EQ(d.GetBounds(), (CRect{100, 100, 150, 140}));
    struct { int x, y; CursorId cursor; } cases[] = {
        {95, 95, kCursorHand},    {94, 100, kNoCursor},   // 5 outside hits, 6 does not
        {154, 144, kCursorHand},  {155, 120, kNoCursor},  // right and bottom excluded
        {109, 110, kCursorHand},  {110, 110, kNoCursor},  // 10 inside is the inner edge
        {111, 120, kNoCursor},    {140, 120, kCursorHand}, {125, 120, kNoCursor},
    };
    for (auto& c : cases) EXPECT_EQ(d.HitTest(c.x, c.y), c.cursor) << c.x << "," << c.y;
}

// Taking 10 off both sides of a 10 by 10 rectangle leaves no interior, so its centre hits as well.
TEST(CFixedSizeRectTest, ASmallRectangleIsGrabbedAnywhere) {
    CFixedSizeRect d(0, 0, 10, 10);
    EXPECT_EQ(d.HitTest(5, 5), kCursorHand);
    EXPECT_EQ(d.HitTest(-5, 14), kCursorHand);
}

TEST(CFixedSizeRectTest, CtrlGivesTheDeleteCursorAndFixedOnesAreNotHit) {
    CFakePanoramaView view;
    auto* d = new CFixedSizeRect(100, 100, 50, 40);
    view.AddDecoration(d);
    view.m_keys.insert(VK_CONTROL);
    EXPECT_EQ(d->HitTest(100, 100), kCursorDelete);
    // Being fixed outranks Ctrl, so a rectangle that cannot be moved cannot be deleted this way
    // either.
    d->SetMovable(false);
    EXPECT_EQ(d->HitTest(100, 100), kNoCursor);
}

// The press point is 3 outside the left edge, and that offset is kept: the pointer travels (100,
// -100) in total, which takes (100, 100) to (200, 0).
TEST(CFixedSizeRectTest, DraggingMovesItWithoutResizing) {
    CFixedSizeRect d(100, 100, 50, 40);
    d.OnLButtonDown(0, 97, 120);
    d.OnMouseMove(0, 120, 100);
    d.OnMouseMove(0, 197, 20);
    EXPECT_EQ(d.GetPosition(), (CPoint{200, 0}));
    EXPECT_EQ(d.GetSize(), (CSize{50, 40}));
}

TEST(CFixedSizeRectTest, DrawsItsOutline) {
    CFakePanoramaView view;
    auto* d = new CFixedSizeRect(4, 6, 10, 8);
    d->SetMovable(false);
    view.AddDecoration(d);
    CRecordingDC dc;
    // The scale applies to the rectangle and not to the offset: 4 * 2 + 1 = 9 on the left and (4 +
    // 10) * 2 + 1 = 29 on the right. The recorded figure holds these two opposite corners.
    d->DrawAt(&dc, 1, 2, 2.0f);
    ASSERT_EQ(dc.m_figures.size(), 1u);
    EXPECT_EQ(dc.m_figures[0].points, (std::vector<CPoint>{{9, 14}, {29, 30}}));
    EXPECT_TRUE(SamePen(dc.m_figures[0].pen, g_penFixed));
}

}  // namespace

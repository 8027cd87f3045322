/*
 * Checks a crop rectangle that is kept as a centre line from m_ptStart to m_ptEnd plus two
 * heights, m_nTop and m_nBottom, measured from the line against and along its normal. Corners,
 * bounds and the drawn outline are derived from these, so the rectangle can be rotated. Mouse work
 * goes through shared state: HitTest stores the part under the pointer in m_nHandle, OnLButtonDown
 * starts from that handle, and OnMouseMove changes the line or the heights. Tests that drag a
 * handle must therefore call HitTest before the press.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DecorationTestSupport.h"
#include "image/decorations/CCropRect.h"
#include "support/CFakePanoramaView.h"

namespace {

void ExpectPoint(CDoublePoint got, double x, double y, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-9) << what;
    EXPECT_NEAR(got.y, y, 1e-9) << what;
}

// Corner order is start and end on the top side, then end and start on the bottom side. Corners 0
// and 1 are the line's ends minus m_nTop times the normal, corners 2 and 3 its ends plus m_nBottom
// times the normal.
void ExpectCorners(const CCropRect& r, const double (&c)[4][2]) {
    for (int i = 0; i < 4; i++) ExpectPoint(r.GetCorner(i), c[i][0], c[i][1], "corner");
}

// An odd height cannot be split evenly: (20 + 61) / 2 is 40, leaving 20 above and 21 below, so the
// outline still matches the given rectangle exactly. The bounds reach 7 past the ends of the line
// but 1 past the top and bottom sides.
TEST(CCropRectTest, FromARectangleTheLineRunsThroughTheMiddle) {
    CCropRect r(CRect{10, 20, 110, 61});
    ExpectPoint(r.m_ptStart, 10, 40, "start");
    ExpectPoint(r.m_ptEnd, 110, 40, "end");
    EXPECT_EQ(r.m_nTop, 20);
    EXPECT_EQ(r.m_nBottom, 21);
    ExpectCorners(r, {{10, 20}, {110, 20}, {110, 61}, {10, 61}});
    EXPECT_EQ(r.GetBounds(), (CRect{3, 19, 117, 62}));
    EXPECT_TRUE(r.m_bVisible && r.m_bMovable);

    // The middle is an integer division, which truncates toward zero.
    CCropRect negative(CRect{0, -5, 10, 0});
    // -5 / 2 gives -2 and not -3, so the larger height falls on the top side here, opposite to the
    // case above.
    EXPECT_EQ(negative.m_ptStart.y, -2);
    EXPECT_EQ(negative.m_nTop, 3);
    EXPECT_EQ(negative.m_nBottom, 2);
}

// A line of zero length has no direction to compute, so the vectors must keep (1, 0) and (0, 1)
// for later steps that use them.
TEST(CCropRectTest, AnEmptyOneKeepsTheDefaultDirection) {
    CCropRect r(5, 5, 0, 0);
    ExpectPoint(r.m_vecDir, 1, 0, "dir");
    ExpectPoint(r.m_vecNormal, 0, 1, "normal");
    CCropRect none;
    ExpectPoint(none.m_vecDir, 1, 0, "dir");
    EXPECT_FALSE(none.m_bVisible);
}

// The line is 50 long, so its direction is (0.6, 0.8) and the normal is that turned by a quarter.
// Corner 0 is (0, 0) - 10 * (-0.8, 0.6) = (8, -6). Position and size describe the upright box
// around the corners: x from -4 to 38 and y from -6 to 43.
TEST(CCropRectTest, FromACentreLineWithHeights) {
    CCropRect r(0, 0, 30, 40, 10, 5);
    ExpectPoint(r.m_vecDir, 0.6, 0.8, "dir");
    ExpectPoint(r.m_vecNormal, -0.8, 0.6, "normal");
    ExpectCorners(r, {{8, -6}, {38, 34}, {26, 43}, {-4, 3}});
    EXPECT_EQ(r.GetPosition(), (CPoint{-4, -6}));
    EXPECT_EQ(r.GetSize(), (CSize{42, 49}));
}

// Handles are 5 and 6 for the start and end of the line, 1 to 4 for the corners, 7 to 10 for the
// top, right, bottom and left sides, and 11 for the line itself. The order matters where areas
// overlap: (100, 125) is also on the left side, but the end wins. A point 5 away still counts for
// a corner and no longer for a side.
TEST(CCropRectTest, HitTestTriesEndsCornersSidesThenTheLine) {
    CFakePanoramaView view;
    auto* r = new CCropRect(CRect{100, 100, 200, 150});
    view.AddDecoration(r);
    struct { int x, y, handle; CursorId cursor; } cases[] = {
        {100, 125, 5, kCursorHand},      {203, 122, 6, kCursorHand},
        {100, 100, 1, kCursorSizeNWSE},  {204, 96, 2, kCursorSizeNESW},
        {200, 150, 3, kCursorSizeNWSE},  {97, 153, 4, kCursorSizeNESW},
        {102, 110, 10, kCursorSizeWE},   {150, 103, 7, kCursorSizeNS},
        {198, 140, 8, kCursorSizeWE},    {150, 147, 9, kCursorSizeNS},
        {150, 128, 11, kCursorSizeNS},   {96, 110, 10, kCursorSizeWE},
        {95, 110, 0, kNoCursor},         // 5 from a side is not on it
        {150, 112, 0, kNoCursor},        {101, 144, 10, kCursorSizeWE},
        {101, 145, 4, kCursorSizeNESW},  // within 5 of the end of the side: the corner
    };
    for (auto& c : cases) {
        EXPECT_EQ(r->HitTest(c.x, c.y), c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(r->m_nHandle, c.handle) << c.x << "," << c.y;
    }
    // With Ctrl the point must still lie on a handle to get the delete cursor, but m_nHandle goes
    // back to 0 so that no handle stays selected.
    view.m_keys.insert(VK_CONTROL);
    EXPECT_EQ(r->HitTest(150, 103), kCursorDelete);
    EXPECT_EQ(r->m_nHandle, 0);
    EXPECT_EQ(r->HitTest(150, 112), kNoCursor);
}

// The cursor is chosen by handle number alone. The top side here climbs steeply, from (8, -6) to
// (38, 34), and (23, 14) is its middle, yet it gets the same vertical arrow as on an upright
// rectangle.
TEST(CCropRectTest, CursorsDoNotFollowTheRotation) {
    CCropRect r(0, 0, 30, 40, 10, 5);
    struct { int x, y, handle; CursorId cursor; } cases[] = {
        {38, 34, 2, kCursorSizeNESW}, {23, 14, 7, kCursorSizeNS}, {17, 19, 11, kCursorSizeNS}};
    for (auto& c : cases) {
        EXPECT_EQ(r.HitTest(c.x, c.y), c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(r.m_nHandle, c.handle);
    }
}

// One drag on the rectangle (100, 100) to (200, 150), whose line runs at y = 125 with heights of
// 25, and the line and heights expected afterwards.
struct DragCase {
    int grabX, grabY, toX, toY;
    int handle;
    double start[2], end[2];
    int top, bottom;
};

TEST(CCropRectTest, DraggingEachHandle) {
    // Corners change one end and one height: moving corner 1 by (10, -10) shifts the start to x =
    // 110 and raises the top height to 35. Sides use just one component of the movement, so the
    // right side dragged by (20, -120) only lengthens the line to 220.
    const DragCase cases[] = {
        {100, 100, 110, 90, 1, {110, 125}, {200, 125}, 35, 25},
        {200, 100, 190, 90, 2, {100, 125}, {190, 125}, 35, 25},
        {200, 150, 210, 160, 3, {100, 125}, {210, 125}, 25, 35},
        {100, 150, 90, 160, 4, {90, 125}, {200, 125}, 25, 35},
        {100, 125, 100, 25, 5, {100, 25}, {200, 125}, 25, 25},
        {150, 100, 170, 80, 7, {100, 125}, {200, 125}, 45, 25},
        {198, 140, 218, 20, 8, {100, 125}, {220, 125}, 25, 25},
        {150, 150, 150, 250, 9, {100, 125}, {200, 125}, 25, 125},
        {150, 150, 150, 25, 9, {100, 125}, {200, 125}, 25, -100},   // heights may turn negative
        {100, 110, 80, 0, 10, {80, 125}, {200, 125}, 25, 25},
        {150, 125, 150, 135, 11, {100, 135}, {200, 135}, 35, 15},
    };
    for (const DragCase& c : cases) {
        CCropRect r(CRect{100, 100, 200, 150});
        // This call selects the handle that the press then acts on; without it m_nHandle would
        // stay 0 and the drag would draw a new rectangle.
        r.HitTest(c.grabX, c.grabY);
        ASSERT_EQ(r.m_nHandle, c.handle);
        r.OnLButtonDown(0, c.grabX, c.grabY);
        r.OnMouseMove(0, c.toX, c.toY);
        r.OnLButtonUp(0, c.toX, c.toY);
        ExpectPoint(r.m_ptStart, c.start[0], c.start[1], "start");
        ExpectPoint(r.m_ptEnd, c.end[0], c.end[1], "end");
        EXPECT_EQ(r.m_nTop, c.top) << "handle " << c.handle;
        EXPECT_EQ(r.m_nBottom, c.bottom) << "handle " << c.handle;
    }
}

// Moving the line down by 10 raises the top height to 35 and cuts the bottom one to 15, so the two
// changes cancel and the corners stay put.
TEST(CCropRectTest, MovingTheCentreLineKeepsTheOutline) {
    CCropRect r(CRect{100, 100, 200, 150});
    r.HitTest(150, 125);
    r.OnLButtonDown(0, 150, 125);
    r.OnMouseMove(0, 150, 135);
    ExpectCorners(r, {{100, 100}, {200, 100}, {200, 150}, {100, 150}});
}

// The end moves to 100 right of and 100 below the start, which turns the direction to 45 degrees.
// The heights remain 25 and are now laid off along the new normal.
TEST(CCropRectTest, DraggingAnEndRotatesAboutTheOtherEnd) {
    CCropRect r(CRect{100, 100, 200, 150});
    r.HitTest(200, 125);
    r.OnLButtonDown(0, 200, 125);
    r.OnMouseMove(0, 200, 225);
    const double h = std::sqrt(0.5);
    ExpectPoint(r.m_vecDir, h, h, "dir");
    ExpectPoint(r.m_vecNormal, -h, h, "normal");
    ExpectPoint(r.GetCorner(0), 100 + 25 * h, 125 - 25 * h, "corner 0");
    ExpectPoint(r.GetCorner(2), 200 - 25 * h, 225 + 25 * h, "corner 2");
}

TEST(CCropRectTest, SidesOfARotatedRectangleMoveAlongTheSavedNormal) {
    CCropRect r(0, 0, 30, 40, 10, 5);
    r.HitTest(23, 14);
    ASSERT_EQ(r.m_nHandle, 7);
    r.OnLButtonDown(0, 23, 14);
    r.OnMouseMove(0, 15, 20);   // (-8, 6) is 10 along the normal
    // The top height was 10 and the side moved 10 towards the line, so corner 0 lands on the start
    // point.
    EXPECT_EQ(r.m_nTop, 0);
    ExpectPoint(r.GetCorner(0), 0, 0, "corner 0");
}

// Without a HitTest the handle is 0, and the drag spans a rectangle between the press point and
// the pointer. Dragging leftwards swaps the sides: x runs from 20 to 50 and y from 60 to 101, so
// the start is again on the left and the direction stays (1, 0).
TEST(CCropRectTest, AClickWithoutAHandleDrawsANewRectangle) {
    CCropRect r(50, 60, 0, 0);
    r.OnLButtonDown(0, 50, 60);
    r.OnMouseMove(0, 20, 101);
    ExpectPoint(r.m_ptStart, 20, 80, "start");
    ExpectPoint(r.m_ptEnd, 50, 80, "end");
    EXPECT_EQ(r.m_nTop, 20);
    EXPECT_EQ(r.m_nBottom, 21);
    ExpectPoint(r.m_vecDir, 1, 0, "dir");
}

TEST(CCropRectTest, DrawsTheOutlineAndTheExtendedLineInImageCoordinates) {
    CFakePanoramaView view;
    auto* r = new CCropRect(CRect{10, 20, 50, 41});
    view.AddDecoration(r);
    CRecordingDC dc;
    r->DrawAt(&dc, 7, 9, 3.0f);   // offset and scale are not used
    ASSERT_EQ(dc.m_figures.size(), 2u);
    EXPECT_EQ(dc.m_figures[0].points, (std::vector<CPoint>{{10, 20}, {50, 20}, {50, 41}, {10, 41}, {10, 20}}));
    EXPECT_EQ(dc.m_figures[1].points, (std::vector<CPoint>{{5, 30}, {55, 30}}));
    EXPECT_TRUE(SamePen(dc.m_figures[0].pen, g_penUnfocused));

    // Rounded half away from zero.
    auto* rotated = new CCropRect(0.5, -0.5, 30.5, 39.5, 10, 5);
    view.AddDecoration(rotated);
    CRecordingDC dc2;
    rotated->Draw(&dc2);
    ASSERT_EQ(dc2.m_figures.size(), 2u);
    EXPECT_EQ(dc2.m_figures[0].points[0], (CPoint{9, -7}));   // (8.5, -6.5)
    // The numbers fit ends that are rounded before the extension is applied: (0.5, -0.5) becomes
    // (1, -1), and less (3, 4) that is (-2, -5). Rounding -2.5 afterwards would give -3.
    EXPECT_EQ(dc2.m_figures[1].points, (std::vector<CPoint>{{-2, -5}, {34, 44}}));   // 5 dir = (3, 4)
}

TEST(CCropRectTest, ADegenerateLineIsNotDrawn) {
    CFakePanoramaView view;
    auto* r = new CCropRect(20, 20, 0, 0);
    view.AddDecoration(r);
    CRecordingDC dc;
    r->Draw(&dc);
    EXPECT_TRUE(dc.m_figures.empty());
}

}  // namespace

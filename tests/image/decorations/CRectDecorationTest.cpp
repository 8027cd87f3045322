/*
 * Checks how a rectangle is found, resized, redrawn and painted with the mouse and a device.
 * HitTest stores the grabbed handle and two coordinate pairs, the edges that move and those that
 * stay. OnLButtonDown starts a drag from that state, and OnMouseMove rebuilds the rectangle from
 * it. A drag therefore needs the calls in that order, and a press with no stored handle begins a
 * new rectangle instead.
 */
#include <gtest/gtest.h>

#include "DecorationTestSupport.h"
#include "image/decorations/CRectDecoration.h"
#include "support/CFakePanoramaView.h"

namespace {

// The rectangle (100, 100) - (200, 150) shown in a view.
struct RectFixture : ::testing::Test {
    void SetUp() override {
        d = new CRectDecoration(CRect{100, 100, 200, 150});
        view.AddDecoration(d);
    }
    CFakePanoramaView view;
    CRectDecoration* d = nullptr;
};

using CRectDecorationTest = RectFixture;

// Each row gives the point, the cursor, and then the moving and the fixed edges. At a corner both
// pairs are filled. At a side the axis that does not change holds 0, so (103, 140) moves x = 100
// against x = 200 and leaves both y values 0.
TEST_F(CRectDecorationTest, HitTestFindsTheHandles) {
    struct {
        int x, y;
        CursorId cursor;
        int moveX, moveY, fixX, fixY;
    } cases[] = {
        {100, 100, kCursorSizeNWSE, 100, 100, 200, 150},
        {95, 95, kCursorSizeNWSE, 100, 100, 200, 150},     // exactly 5 away is near
        {104, 104, kCursorSizeNWSE, 100, 100, 200, 150},   // the corner wins over the edges
        {105, 150, kCursorSizeNESW, 100, 150, 200, 100},
        {103, 140, kCursorSizeWE, 100, 0, 200, 0},
        {200, 100, kCursorSizeNESW, 200, 100, 100, 150},
        {205, 155, kCursorSizeNWSE, 200, 150, 100, 100},
        {198, 120, kCursorSizeWE, 200, 0, 100, 0},
        {150, 96, kCursorSizeNS, 0, 100, 0, 150},
        {150, 155, kCursorSizeNS, 0, 150, 0, 100},
    };
    for (auto& c : cases) {
        EXPECT_EQ(d->HitTest(c.x, c.y), c.cursor) << c.x << "," << c.y;
        // The stored handle is the cursor id itself, so one value serves both for display and for
        // the drag.
        EXPECT_EQ(d->m_nHandle, c.cursor);
        EXPECT_EQ(d->m_nMoveX, c.moveX) << c.x << "," << c.y;
        EXPECT_EQ(d->m_nMoveY, c.moveY) << c.x << "," << c.y;
        EXPECT_EQ(d->m_nFixX, c.fixX) << c.x << "," << c.y;
        EXPECT_EQ(d->m_nFixY, c.fixY) << c.x << "," << c.y;
    }
}

TEST_F(CRectDecorationTest, HitTestMisses) {
    // The near zone ends at 5 on both sides of an edge and does not run on past the corners: (150,
    // 106) is 6 below the top, and (100, 170) is in line with the left edge but 20 below the
    // bottom.
    struct { int x, y; } cases[] = {
        {94, 100},    // 6 away is not near
        {150, 125},   // the inside is not a handle
        {150, 106}, {100, 170}, {94, 125}, {150, 94}};
    for (auto& c : cases) {
        EXPECT_EQ(d->HitTest(c.x, c.y), kNoCursor) << c.x << "," << c.y;
        EXPECT_EQ(d->m_nHandle, 0);
    }
    d->SetVisible(false);
    EXPECT_EQ(d->HitTest(100, 100), kNoCursor);
    d->SetVisible(true);
    d->SetMovable(false);
    EXPECT_EQ(d->HitTest(100, 100), kNoCursor);
}

TEST_F(CRectDecorationTest, CtrlTurnsAHandleIntoTheDeleteCursorAndForgetsIt) {
    // With the key held, an edge yields the delete cursor but leaves no handle behind, while the
    // inside still yields nothing.
    view.m_keys.insert(VK_CONTROL);
    EXPECT_EQ(d->HitTest(150, 100), kCursorDelete);
    EXPECT_EQ(d->m_nHandle, 0);
    EXPECT_EQ(d->HitTest(150, 125), kNoCursor);
    // A drag from there does not resize: it draws a new rectangle.
    d->HitTest(100, 100);
    d->OnLButtonDown(0, 100, 100);
    d->OnMouseMove(0, 110, 120);
    EXPECT_EQ(d->GetPosition(), (CPoint{100, 100}));
    EXPECT_EQ(d->GetSize(), (CSize{10, 20}));
}

TEST_F(CRectDecorationTest, DraggingAHandle) {
    struct {
        int grabX, grabY, toX, toY;
        CRect expected;   // left, top, right, bottom
    } cases[] = {
        {100, 100, 90, 80, {90, 80, 200, 150}},
        {97, 98, 87, 78, {90, 80, 200, 150}},        // the grab offset is kept
        {100, 125, 250, 0, {200, 100, 250, 150}},    // west/east: only x, turned inside out
        {150, 150, 0, 170, {100, 100, 200, 170}},    // north/south: only y
        {205, 155, 150, 130, {100, 100, 145, 125}},
        {300, 300, 250, 320, {250, 300, 300, 320}},  // off the handles: a new rectangle
    };
    for (auto& c : cases) {
        // Each drag leaves a changed rectangle, so every case starts from the same one again.
        d->SetRect(100, 100, 200, 150);
        // The distance between pointer and edge is fixed at the grab. Grabbing the corner (200,
        // 150) at (205, 155) and moving to (150, 130) puts it at (145, 125), not under the
        // pointer.
        d->HitTest(c.grabX, c.grabY);
        d->OnLButtonDown(0, c.grabX, c.grabY);
        d->OnMouseMove(0, c.toX, c.toY);
        d->OnLButtonUp(0, c.toX, c.toY);
        // Position and size are turned back into edges. A side dragged past its opposite must come
        // out ordered: the left edge moved to 250 beyond the fixed 200 gives 200 to 250 with a
        // positive width.
        CRect got{d->m_x, d->m_y, d->m_x + d->m_cx, d->m_y + d->m_cy};
        EXPECT_EQ(got, c.expected) << c.grabX << "," << c.grabY << " -> " << c.toX << "," << c.toY;
    }
}

TEST_F(CRectDecorationTest, AFixedRectangleIgnoresTheMouse) {
    d->SetMovable(false);
    d->OnLButtonDown(0, 100, 100);
    d->OnMouseMove(0, 0, 0);
    EXPECT_EQ(d->GetPosition(), (CPoint{100, 100}));
    EXPECT_EQ(d->GetSize(), (CSize{100, 50}));
}

TEST(CRectDecorationDrawTest, DrawsTheScaledAndOffsetOutline) {
    CFakePanoramaView view;
    auto* d = new CRectDecoration(CRect{11, 21, 31, 41});
    view.AddDecoration(d);
    CRecordingDC dc;
    // Left is 5 + trunc(5.5) = 10 and bottom is 7 + trunc(20.5) = 27; rounding to nearest would
    // put the left edge at 11.
    d->DrawAt(&dc, 5, 7, 0.5f);
    ASSERT_EQ(dc.m_figures.size(), 1u);
    EXPECT_EQ(dc.m_figures[0].kind, CRecordingDC::CFigure::Rect);
    // Each edge: offset + trunc(scale * edge).
    EXPECT_EQ(dc.m_figures[0].points, (std::vector<CPoint>{{10, 17}, {20, 27}}));
}

}  // namespace

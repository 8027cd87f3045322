/*
 * Checks what the decorations share and how a view manages them. A view keeps its decorations in a
 * list with the front one first, owns them, and deletes them when it is cleared or destroyed,
 * except for its own preview rectangle. A decoration points back to its view and uses it to
 * repaint, to pick a pen and to report the end of a drag, so list and back pointer have to change
 * together. The fake view records repaints and drawing is recorded by a device, which lets the
 * tests compare rectangles, points and pens. The later tests cover the shown image and the target,
 * and when a view drops them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DecorationTestSupport.h"
#include "image/decorations/CAlignRect.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/CCropRect.h"
#include "image/decorations/CFixedSizeRect.h"
#include "image/decorations/CPreviewRect.h"
#include "image/decorations/CRectDecoration.h"
#include "support/CFakePanoramaView.h"

namespace {

struct Geometry {
    int x, y, cx, cy;
    bool visible, movable;
};

Geometry Of(const CDecoration& d) { return {d.m_x, d.m_y, d.m_cx, d.m_cy, d.m_bVisible, d.m_bMovable}; }

// Besides the given values this demands that the object is not spare and has no view, which has to
// hold after construction whichever constructor ran.
void ExpectGeometry(const CDecoration& d, Geometry g) {
    EXPECT_EQ(d.m_x, g.x);
    EXPECT_EQ(d.m_y, g.y);
    EXPECT_EQ(d.m_cx, g.cx);
    EXPECT_EQ(d.m_cy, g.cy);
    EXPECT_EQ(d.m_bVisible, g.visible);
    EXPECT_EQ(d.m_bMovable, g.movable);
    EXPECT_FALSE(d.m_bSpare);
    EXPECT_EQ(d.GetView(), nullptr);
}

// A decoration made from a point alone gets the size (-1, -1), while a rectangle is turned into
// position and size: {1, 2, 11, 22} becomes 10 by 20. Only the default constructor leaves it
// hidden and fixed.
TEST(CDecorationTest, Constructors) {
    ExpectGeometry(CDecoration(), {0, 0, 0, 0, false, false});
    ExpectGeometry(CDecoration(3, 4), {3, 4, -1, -1, true, true});
    ExpectGeometry(CDecoration(CRect{1, 2, 11, 22}), {1, 2, 10, 20, true, true});
    ExpectGeometry(CDecoration(1, 2, 10, 20), {1, 2, 10, 20, true, true});
    ExpectGeometry(CCorner(7, 8, 2), {7, 8, 40, 40, true, true});
}

TEST(CDecorationTest, CopyAndCloneKeepEverythingButTheView) {
    CFakePanoramaView view;
    CDecoration* original = new CDecoration(1, 2, 3, 4);
    original->SetMovable(false);
    original->SetSpare(true);
    view.AddDecoration(original);
    // The copy starts without a view because it is not in the view's list. It can therefore live
    // on the stack, while the original is deleted by the view.
    CDecoration copy(*original);
    EXPECT_EQ(copy.GetView(), nullptr);
    EXPECT_TRUE(copy.GetSpare());
    EXPECT_EQ(Of(copy).cx, 3);
    EXPECT_FALSE(copy.IsMovable());
}

// The left and top edges belong to the decoration and the right and bottom ones do not, so a width
// of 5 at x = 10 covers 10 to 14. The bounds add one pixel around that for repainting.
TEST(CDecorationTest, BaseHitTestAndBounds) {
    CDecoration d(10, 20, 5, 5);
    struct { int x, y; CursorId cursor; } cases[] = {
        {10, 20, kCursorEdit}, {14, 24, kCursorEdit}, {15, 20, kNoCursor}, {9, 20, kNoCursor}, {10, 25, kNoCursor}};
    for (auto& c : cases) EXPECT_EQ(d.HitTest(c.x, c.y), c.cursor) << c.x << "," << c.y;
    EXPECT_EQ(d.GetBounds(), (CRect{9, 19, 16, 26}));
}

// The bounds (9, 19, 16, 26) less the scroll position (3, 4) give (6, 15, 13, 22) in client
// coordinates.
TEST(CDecorationTest, InvalidateRepaintsTheBoundsMovedByTheScrollPosition) {
    CFakePanoramaView view;
    view.m_ptScroll = {3, 4};
    auto* d = new CDecoration(10, 20, 5, 5);
    view.AddDecoration(d);
    view.m_invalidated.clear();
    d->Invalidate();
    ASSERT_EQ(view.m_invalidated.size(), 1u);
    EXPECT_EQ(view.m_invalidated[0], (CRect{6, 15, 13, 22}));
    // Setters repaint the old and the new place.
    view.m_invalidated.clear();
    d->SetPosition(0, 0);
    ASSERT_EQ(view.m_invalidated.size(), 2u);
    EXPECT_EQ(view.m_invalidated[1], (CRect{-4, -5, 3, 2}));
    // Empty bounds are not repainted.
    view.m_invalidated.clear();
    // With a size of -2 the extra pixel on both sides leaves a width of 0, so neither the repaint
    // after the change nor the explicit Invalidate adds a rectangle.
    d->SetSize(-2, -2);
    d->Invalidate();
    EXPECT_EQ(view.m_invalidated.size(), 1u);   // only the old bounds, before the change
}

// Adding a decoration that is already listed moves it instead of listing it twice, which would
// lead to a double delete later.
TEST(CDecorationTest, ViewListKeepsTheFrontFirst) {
    CFakePanoramaView view;
    auto* a = new CRectDecoration(CRect{0, 0, 10, 10});
    auto* b = new CRectDecoration(CRect{20, 0, 30, 10});
    auto* c = new CRectDecoration(CRect{40, 0, 50, 10});
    view.AddDecoration(a);
    view.AddDecoration(b);
    view.AddDecorationTail(c);
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{b, a, c}));
    view.AddDecoration(a);
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{a, b, c}));
    view.AddDecorationTail(a);
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{b, c, a}));
    EXPECT_EQ(a->GetView(), &view);

    // The front again changes nothing and repaints nothing.
    view.m_invalidated.clear();
    view.AddDecoration(b);
    EXPECT_TRUE(view.m_invalidated.empty());

    // Removal must also clear the grabbed pointer, or the view would go on sending mouse input to
    // an object it no longer holds. Ownership returns to the caller, hence the delete below.
    view.m_pGrabbed = b;
    view.RemoveDecoration(b);
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{c, a}));
    EXPECT_EQ(view.m_pGrabbed, nullptr);
    EXPECT_EQ(b->GetView(), nullptr);
    delete b;
}

// A decoration may be in one list at a time, since two views holding it would both delete it.
// After the direct SetView it must still be possible to add it to the first view, giving exactly
// one entry.
TEST(CDecorationTest, AddingToAnotherViewTakesItOutOfTheFirst) {
    CFakePanoramaView first, second;
    auto* d = new CDecoration(0, 0, 5, 5);
    first.AddDecoration(d);
    second.AddDecoration(d);
    EXPECT_TRUE(first.GetDecorations()->empty());
    EXPECT_EQ(*second.GetDecorations(), (CDecorationList{d}));
    EXPECT_EQ(d->GetView(), &second);
    d->SetView(&first);   // a direct change of view also leaves the old list
    EXPECT_TRUE(second.GetDecorations()->empty());
    first.AddDecoration(d);
    EXPECT_EQ(*first.GetDecorations(), (CDecorationList{d}));
}

// The destructor takes the decoration out of its view's list and clears the grab, so callers may
// delete a shown decoration directly and the view will not delete it again.
TEST(CDecorationTest, DeletingAShownDecorationLeavesTheList) {
    CFakePanoramaView view;
    auto* a = new CDecoration(0, 0, 5, 5);
    auto* b = new CDecoration(0, 0, 5, 5);
    view.AddDecoration(a);
    view.AddDecoration(b);
    view.m_pGrabbed = b;
    delete b;
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{a}));
    EXPECT_EQ(view.m_pGrabbed, nullptr);
}

// Counts its deletions.
struct CCountedDecoration : CDecoration {
    explicit CCountedDecoration(int* count) : CDecoration(0, 0, 1, 1), m_pCount(count) {}
    ~CCountedDecoration() override { ++*m_pCount; }
    int* m_pCount;
};

// The preview rectangle is a member of the view and not made with new, so clearing the list must
// leave it alone. It sits at the end of the list, behind even the decoration that was added before
// it was shown.
TEST(CDecorationTest, RemoveAllDeletesAllButThePreviewWhichStaysInFront) {
    int deleted = 0;
    CFakePanoramaView view;
    view.AddDecoration(new CCountedDecoration(&deleted));
    view.ShowPreview(true);
    view.AddDecoration(new CCountedDecoration(&deleted));
    EXPECT_EQ(view.GetDecorations()->back(), &view.m_previewRect);
    view.RemoveAllDecorations();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(*view.GetDecorations(), (CDecorationList{&view.m_previewRect}));
    view.ShowPreview(false);
    EXPECT_TRUE(view.GetDecorations()->empty());
    view.RemoveAllDecorations();
    EXPECT_FALSE(view.IsPreviewShown());
}

// The inner scope ends the view's life before the count is read. Two deletions are expected, one
// per decoration made with new; the preview in the list must not be deleted as well.
TEST(CDecorationTest, ViewDeletesItsDecorationsWhenDestroyed) {
    int deleted = 0;
    {
        CFakePanoramaView view;
        view.AddDecoration(new CCountedDecoration(&deleted));
        view.AddDecorationTail(new CCountedDecoration(&deleted));
        view.ShowPreview(true);
    }
    EXPECT_EQ(deleted, 2);
}

// Records what the view tells it.
struct CTargetImage : CImage {
    void OnViewDecorationChanged(CPanoramaView* pView, CDecoration* pDecoration) override {
        m_pView = pView;
        m_pChanged = pDecoration;
    }
    CPanoramaView* m_pView = nullptr;
    CDecoration* m_pChanged = nullptr;
};

struct CPreviewCountingView : CFakePanoramaView {
    void OnPreviewChanged() override { m_nPreviewChanges++; }
    int m_nPreviewChanges = 0;
};

// NotifyChanged reaches the target through the view, which also sets m_bChanged. The preview takes
// another path: it calls OnPreviewChanged once and leaves m_bChanged alone. A loose decoration has
// nobody to tell and must simply return.
TEST(CDecorationTest, EndOfDragTellsTheTargetAndMarksTheViewChanged) {
    CPreviewCountingView view;
    CTargetImage target;
    view.SetTarget(&target);
    auto* d = new CRectDecoration(CRect{0, 0, 10, 10});
    view.AddDecoration(d);
    d->NotifyChanged();
    EXPECT_EQ(target.m_pView, &view);
    EXPECT_EQ(target.m_pChanged, d);
    EXPECT_TRUE(view.m_bChanged);

    // The preview rectangle only refreshes the histogram.
    view.m_bChanged = false;
    view.ShowPreview(true);
    view.m_previewRect.NotifyChanged();
    EXPECT_FALSE(view.m_bChanged);
    EXPECT_EQ(view.m_nPreviewChanges, 1);

    // Without a view nothing is told.
    CDecoration loose(0, 0, 1, 1);
    loose.NotifyChanged();
}

// Setting the image already shown, at the same size, keeps the target; a different image drops it,
// because the target was chosen for the previous one.
TEST(CDecorationTest, ShowingAnotherImageForgetsTheTarget) {
    CFakePanoramaView view;
    CPixelImage first(4, 4), second(4, 4);
    CTargetImage target;
    view.SetImage(&first);
    view.SetTarget(&target);
    view.SetImage(&first);
    EXPECT_EQ(view.GetTarget(), &target);
    view.SetImage(&second);
    EXPECT_EQ(view.GetImage(), &second);
    EXPECT_EQ(view.GetTarget(), nullptr);
}

TEST(CDecorationTest, ClientAndImageCoordinatesDifferByTheScrollPosition) {
    CFakePanoramaView view;
    view.m_ptScroll = {100, 50};
    EXPECT_EQ(view.ClientToImage({5, 6}), (CPoint{105, 56}));
}

// Movability is decided first: a fixed decoration gets its own pen whatever the focus or order.
// Next comes focus, and being in front makes a difference only when the view has it.
TEST(CDecorationTest, PenFollowsMovabilityFocusAndFront) {
    struct {
        bool focus, front, movable;
        const CPen* pen;
    } cases[] = {
        {true, true, true, &g_penFront},        {true, false, true, &g_penFocused},
        {false, true, true, &g_penUnfocused},   {false, false, true, &g_penUnfocused},
        {true, true, false, &g_penFixed},       {false, false, false, &g_penFixed},
    };
    for (auto& c : cases) {
        CFakePanoramaView view;
        view.m_bFocus = c.focus;
        auto* d = new CRectDecoration(CRect{2, 2, 8, 8});
        d->SetMovable(c.movable);
        view.AddDecoration(d);
        // The newcomer goes to the front and so pushes d behind it. It lies clear of d, which
        // leaves the pixel checked below untouched.
        if (!c.front) view.AddDecoration(new CRectDecoration(CRect{20, 20, 30, 30}));
        CRecordingDC dc(40, 40);
        d->Draw(&dc);
        ASSERT_EQ(dc.m_figures.size(), 1u);
        EXPECT_TRUE(SamePen(dc.m_figures[0].pen, *c.pen)) << c.focus << c.front << c.movable;
        CMemoryDC::CRGBA p = dc.GetPixel(2, 2);
        EXPECT_EQ(p, (CMemoryDC::CRGBA{c.pen->m_r, c.pen->m_g, c.pen->m_b, 255}));
    }
}

TEST(CDecorationTest, ThePensAreSolidOnePixelAndOfTheirColours) {
    struct { const CPen* pen; uint8_t r, g, b; } cases[] = {
        {&g_penFront, 255, 16, 16}, {&g_penFocused, 255, 112, 112},
        {&g_penUnfocused, 255, 112, 112}, {&g_penFixed, 192, 192, 192}};
    for (auto& c : cases) {
        EXPECT_EQ(c.pen->m_nStyle, CPen::Solid);
        EXPECT_EQ(c.pen->m_nWidth, 1);
        EXPECT_EQ(c.pen->m_r, c.r);
        EXPECT_EQ(c.pen->m_g, c.g);
        EXPECT_EQ(c.pen->m_b, c.b);
    }
}

// Two conditions are covered: the first rectangle has a view but is hidden, while the other three
// are visible but belong to no view.
TEST(CDecorationTest, OnlyShownDecorationsAreDrawn) {
    CFakePanoramaView view;
    auto* hidden = new CRectDecoration(CRect{2, 2, 8, 8});
    hidden->SetVisible(false);
    view.AddDecoration(hidden);
    CRectDecoration loose(CRect{2, 2, 8, 8});
    CCorner corner(10, 10, 0);
    CFixedSizeRect fixed(1, 1, 5, 5);
    CRecordingDC dc;
    hidden->Draw(&dc);
    loose.Draw(&dc);
    corner.Draw(&dc);
    fixed.Draw(&dc);
    EXPECT_TRUE(dc.m_figures.empty());
}

}  // namespace

namespace {

// While both images are listed nothing changes. Losing the target alone keeps the shown image but
// clears the decorations, and an empty list finally drops the shown image too.
TEST(CDecorationTest, ImagesGoneFromTheProjectAreForgottenWithTheDecorations) {
    CFakePanoramaView view;
    CPixelImage shown(4, 4), target(4, 4);
    view.SetImage(&shown);
    view.SetTarget(&target);
    view.AddDecoration(new CDecoration(0, 0, 1, 1));
    view.ForgetImagesNotIn({&shown, &target});
    EXPECT_EQ(view.GetDecorations()->size(), 1u);
    view.ForgetImagesNotIn({&shown});
    EXPECT_EQ(view.GetImage(), &shown);
    EXPECT_EQ(view.GetTarget(), nullptr);
    EXPECT_TRUE(view.GetDecorations()->empty());
    view.ForgetImagesNotIn({});
    EXPECT_EQ(view.GetImage(), nullptr);
}

}  // namespace

namespace {

// Each kind of decoration selects a pen of its own while drawing and has to put the previous one
// back. The line at y = 60 lies below all the shapes, so its colour shows which pen the device was
// left with.
TEST(CDecorationTest, DrawingLeavesTheDevicePenAsItWas) {
    CFakePanoramaView view;
    view.AddDecoration(new CRectDecoration(CRect{0, 0, 4, 4}));
    view.AddDecoration(new CCorner(10, 10, 0));
    view.AddDecoration(new CCropRect(CRect{20, 20, 30, 30}));
    view.AddDecoration(new CAlignRect(CRect{40, 40, 50, 50}));
    view.AddDecoration(new CFixedSizeRect(50, 0, 5, 5));
    CMemoryDC dc(64, 64);
    CPen blue;
    blue.m_b = 255;
    dc.SelectPen(blue);
    view.DrawDecorations(&dc);
    dc.MoveTo(0, 60);
    dc.LineTo(2, 60);
    EXPECT_EQ(dc.GetPixel(0, 60), (CMemoryDC::CRGBA{0, 0, 255, 255}));
}

TEST(CDecorationTest, ShowingTheSameImageAtANewSizeStartsAfresh) {
    CFakePanoramaView view;
    CPixelImage shown(40, 30), target(4, 4);
    view.SetImage(&shown);
    EXPECT_EQ(view.m_sizeScroll, (CSize{40, 30}));
    view.SetTarget(&target);
    // The image object is the same but its zoomed size is now 20 by 15, so comparing pointers
    // alone would miss the change. Without an image the scroll size falls back to 1 by 1 and not
    // 0.
    shown.m_fZoom = 0.5f;
    view.SetImage(&shown);
    EXPECT_EQ(view.m_sizeScroll, (CSize{20, 15}));
    EXPECT_EQ(view.GetTarget(), nullptr);
    view.SetImage(nullptr);
    EXPECT_EQ(view.m_sizeScroll, (CSize{1, 1}));
}

}  // namespace

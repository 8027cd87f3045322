#include <gtest/gtest.h>

#include "image/decorations/CAlignRect.h"
#include "image/decorations/Cursors.h"
#include "image/decorations/CRectDecoration.h"
#include "platform/CArchive.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"

namespace {

TEST(CSeam, HitTestHandles) {
    CSeam seam(100, 50, 20, 200);   // edges x 100 / 120, y 50 / 250
    struct Case { int x, y; CursorId cursor; };
    const Case cases[] = {
        {110, 52, kCursorEdit},      // near the top edge, between the sides: the edit handle
        {110, 254, kCursorEdit},     // near the bottom edge
        {103, 49, kCursorEdit},      // the edit handle wins over a side near a corner
        {96, 150, kCursorSizeWE},    // near the left edge, between top and bottom
        {124, 150, kCursorSizeWE},   // near the right edge
        {110, 150, kNoCursor},       // inside the band
        {130, 150, kNoCursor},       // beside it
        {100, 45, kNoCursor},        // above the left edge: neither strictly inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seam.HitTest(c.x, c.y), c.cursor) << c.x << ", " << c.y;
        EXPECT_EQ(seam.IsEditHandle(), c.cursor == kCursorEdit);
    }
    seam.SetMovable(false);
    EXPECT_EQ(seam.HitTest(110, 52), kNoCursor);
}

TEST(CSeam, DragsMoveOneEdge) {
    CSeam seam(100, 50, 20, 200);
    // The right edge moves, the left one stays.
    ASSERT_EQ(seam.HitTest(121, 150), kCursorSizeWE);
    seam.OnLButtonDown(0, 121, 150);
    seam.OnMouseMove(1, 131, 170);
    EXPECT_EQ(seam.m_x, 100);
    EXPECT_EQ(seam.m_cx, 30);
    EXPECT_EQ(seam.m_y, 50);
    EXPECT_EQ(seam.m_cy, 200);
    // The edit handle moves its horizontal edge only.
    ASSERT_EQ(seam.HitTest(110, 50), kCursorEdit);
    seam.OnLButtonDown(0, 110, 50);
    seam.OnMouseMove(1, 140, 60);
    EXPECT_EQ(seam.m_x, 100);
    EXPECT_EQ(seam.m_cx, 30);
    EXPECT_EQ(seam.m_y, 60);
    EXPECT_EQ(seam.m_cy, 190);
}

TEST(CSeam, BoundsAndKind) {
    CSeam seam(10, 20, 5, 6);
    EXPECT_EQ(seam.GetBounds(), CRect({9, 19, 16, 27}));
    EXPECT_TRUE(seam.IsKindOf(RUNTIME_CLASS(CDecoration)));
    EXPECT_FALSE(seam.IsKindOf(RUNTIME_CLASS(CRectDecoration)));
    EXPECT_TRUE(seam.IsVisible());
    EXPECT_TRUE(seam.IsMovable());
}

TEST(CSeam, CloneAndRecordKeepLinksAndLists) {
    CPanoramaImage pano;
    CAlignableFullFilterImage left, right;
    CSeam seam(10, 20, 5, 6);
    seam.SetLeftImage(&left);
    seam.SetPanorama(&pano);
    seam.SetOwnerImage(&right);
    seam.SetRightImage(&right);
    seam.m_listFirst.push_back(new CAlignRect(CRect{1, 2, 3, 4}));

    auto* copy = static_cast<CSeam*>(seam.Clone());
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CSeam));
    EXPECT_EQ(copy->m_pLeftImage, &left);
    EXPECT_EQ(copy->m_pPanorama, &pano);
    EXPECT_EQ(copy->m_pRightImage, &right);
    ASSERT_EQ(copy->m_listFirst.size(), 1u);
    EXPECT_NE(copy->m_listFirst[0], seam.m_listFirst[0]);
    EXPECT_EQ(copy->m_listFirst[0]->m_x, 1);
    delete copy;

    // Record: the decoration, both lists, then left, panorama, owner, right.
    CArchive out(CArchive::store);
    out.WriteObject(&seam);
    CArchive in(CArchive::load, out.GetBuffer());
    CObject* read = in.ReadObject(RUNTIME_CLASS(CDecoration));
    auto* s = dynamic_cast<CSeam*>(read);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_x, 10);
    EXPECT_EQ(s->m_cy, 6);
    ASSERT_EQ(s->m_listFirst.size(), 1u);
    EXPECT_TRUE(s->m_listSecond.empty());
    auto* readRight = s->m_pRightImage;
    ASSERT_NE(s->m_pLeftImage, nullptr);
    ASSERT_NE(s->m_pPanorama, nullptr);
    EXPECT_EQ(s->m_pOwnerImage, readRight);   // one object, referred to twice
    EXPECT_EQ(s->m_pPanorama->GetRuntimeClass(), RUNTIME_CLASS(CPanoramaImage));
    delete s->m_pLeftImage;
    delete s->m_pPanorama;
    delete readRight;
    delete s;
}

}  // namespace

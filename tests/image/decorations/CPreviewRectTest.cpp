/*
 * Checks a rectangle decoration that shows an image inside its own outline. Drawing narrows the
 * device's clip to the rectangle, draws the image, restores the clip and strokes the outline. The
 * fakes record these calls, so the tests read recorded figures and clip boxes instead of pixels.
 */
#include <gtest/gtest.h>

#include "DecorationTestSupport.h"
#include "image/decorations/CPreviewRect.h"
#include "support/CFakePanoramaView.h"

namespace {

TEST(CPreviewRectTest, DrawsItsImageClippedToItselfThenTheOutline) {
    CFakePanoramaView view;
    CPixelImage image(200, 200);
    auto* r = new CPreviewRect(CRect{20, 10, 60, 30});
    r->SetImage(&image);
    view.AddDecoration(r);
    CRecordingDC dc(100, 100);
    // The offset (2, 4) at scale 1 moves the left edge from 20 to 22 and the top from 10 to 14,
    // while the image is placed at the offset itself.
    r->DrawAt(&dc, 2, 4, 1.0f);
    ASSERT_EQ(image.m_drawCalls.size(), 1u);
    EXPECT_EQ(image.m_drawCalls[0], (std::vector<float>{2, 4, 1, -1}));
    EXPECT_EQ(image.m_drawClips[0], (CRect{22, 14, 62, 34}));
    EXPECT_EQ(dc.GetClipBox(), (CRect{0, 0, 100, 100}));   // restored
    ASSERT_EQ(dc.m_figures.size(), 1u);
    EXPECT_EQ(dc.m_figures[0].points, (std::vector<CPoint>{{22, 14}, {62, 34}}));
}

TEST(CPreviewRectTest, WithoutAnImageOnlyTheOutline) {
    CFakePanoramaView view;
    auto* r = new CPreviewRect(CRect{20, 10, 60, 30});
    view.AddDecoration(r);
    CRecordingDC dc(100, 100);
    r->Draw(&dc);
    EXPECT_EQ(dc.m_figures.size(), 1u);
}

TEST(CPreviewRectTest, PressingDiscardsThePreviewAndStartsADrag) {
    CPixelImage image(200, 200);
    CPreviewRect r(CRect{20, 10, 60, 30});
    r.SetImage(&image);
    // HitTest picks the corner that the press then drags: with (20, 10) fixed, moving to (70, 50)
    // gives 50 x 40.
    r.HitTest(60, 30);
    r.OnLButtonDown(0, 60, 30);
    EXPECT_EQ(image.m_nInvalidations, 1);
    r.OnMouseMove(0, 70, 50);
    EXPECT_EQ(r.GetSize(), (CSize{50, 40}));
}

TEST(CPreviewRectTest, TheViewsPreviewStartsAt10And60) {
    CFakePanoramaView view;
    EXPECT_EQ(view.m_previewRect.GetPosition(), (CPoint{10, 10}));
    EXPECT_EQ(view.m_previewRect.GetSize(), (CSize{50, 50}));
    CPixelImage image(4, 4);
    view.m_previewRect.SetImage(&image);
    CPixelImage other(4, 4);
    view.SetImage(&other);
    EXPECT_EQ(view.m_previewRect.GetImage(), nullptr);
}

}  // namespace

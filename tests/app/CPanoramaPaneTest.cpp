/*
 * Tests the panorama pane without a window: which menu a point offers, how image classes are told
 * apart, when a preview is dropped, and what deleting a decoration or setting the modified flag
 * sets off. Images and the document come from the project fixture, and mouse events are handed
 * straight to the pane.
 */
#include <gtest/gtest.h>

#include "app/CPanoramaPane.h"
#include "image/decorations/CRectDecoration.h"
#include "imageops/CFilterImage.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CSeam.h"
#include "support/TestProject.h"

namespace {

// Stands in for the window side of the pane: the scroll position is fixed at the origin and
// repaint requests do nothing. m_bCtrl plays the Ctrl key, so a test can hold it without a
// keyboard.
struct CTestPane : CPanoramaPane {
    using CPanoramaPane::CPanoramaPane;
    bool HasFocus() const override { return false; }
    bool IsKeyDown(unsigned vk) const override { return vk == VK_CONTROL && m_bCtrl; }
    bool m_bCtrl = false;
    CPoint GetScrollPosition() const override { return {}; }
    void InvalidateRect(const CRect&) override {}
    void InvalidateAll() override {}
    void UpdateWindow() override {}
};

using PanoramaPaneTest = ProjectTest;

TEST_F(PanoramaPaneTest, ClassChecksAreTyped) {
    CTestPane pane(Doc());
    CImage plain;
    CFilterImage filter(&plain);
    CSeam seam(0, 0, 10, 10);
    CRectDecoration rect(CRect{0, 0, 5, 5});
    EXPECT_TRUE(pane.IsFilterImage(&filter));
    EXPECT_FALSE(pane.IsFilterImage(&plain));
    EXPECT_FALSE(pane.IsAlignImage(&plain));
    EXPECT_TRUE(pane.IsSeam(&seam));
    EXPECT_FALSE(pane.IsSeam(&rect));
}

TEST_F(PanoramaPaneTest, APlainShownImageOffersTheImageMenu) {
    CTestPane pane(Doc());
    CImage* p = m_project.Add(new CImage, &Doc()->m_workingImages);
    FillImage8(p, 20, 10, [](int, int, int) { return uint8_t(9); });
    pane.SetImage(p);
    EXPECT_EQ(pane.GetContextMenuAt(nullptr, {5, 5}), 184);
    EXPECT_EQ(Doc()->m_pCurrentImage, p);
}

TEST_F(PanoramaPaneTest, ATargetChangeForgetsAPreviewOfADiscardedImage) {
    CTestPane pane(Doc());
    CImage* shown = m_project.Add(new CImage, &Doc()->m_workingImages);
    FillImage8(shown, 20, 10, [](int, int, int) { return uint8_t(9); });
    pane.SetImage(shown);
    pane.ShowPreview(true);
    auto* enhanced = new CFilterImage(shown);
    pane.SetTarget(enhanced);
    EXPECT_EQ(pane.m_previewRect.GetImage(), enhanced);
    // Left without approving for another tool: the enhancement is discarded.
    delete enhanced;
    CImage other;
    // The preview was last seen holding the address just freed, so this change of target has to
    // drop it before it is used again.
    pane.SetTarget(&other);
    EXPECT_EQ(pane.m_previewRect.GetImage(), nullptr);
    // A preview of one of the project's images stays.
    pane.m_previewRect.SetImage(shown);
    pane.SetTarget(nullptr);
    EXPECT_EQ(pane.m_previewRect.GetImage(), shown);
}

// The first image of a pair, counting the times its grid is freed.
struct CGridImage : CAlignableImage {
    void FreeGrid() override { m_nFreed++; }
    int m_nFreed = 0;
};

TEST_F(PanoramaPaneTest, DeletingAMeasuringRectangleFreesTheFirstImagesGrid) {
    CTestPane pane(Doc());
    CGridImage first;
    CAlignImage pair;
    pair.m_pFirstImage = &first;
    pair.SetWidth(300);
    pair.SetHeight(200);
    pane.SetImage(&pair);
    pane.AddDecoration(new CRectDecoration(CRect{50, 40, 150, 120}));
    pane.m_bCtrl = true;
    // The point lies on the rectangle's left edge (x = 50), halfway between 40 and 120. With Ctrl
    // held, hovering there must offer deletion; the press below is only meaningful after that,
    // hence the ASSERT.
    pane.OnMouseMove(0, {50, 80});
    ASSERT_EQ(pane.GetCursor(), kCursorDelete);
    pane.OnLButtonDown(1 | 8, {50, 80});
    EXPECT_TRUE(pane.GetDecorations()->empty());
    EXPECT_EQ(first.m_nFreed, 1);
    // Locals are destroyed in reverse order, so the pair and its first image go before the pane.
    // Clearing the image keeps the pane from holding a dead pointer.
    pane.SetImage(nullptr);
}

TEST_F(PanoramaPaneTest, SettingTheModifiedFlagTellsTheHost) {
    // The fixture's setup may already have sent notices, so the test compares with this count.
    // Clearing the flag adds none, setting it adds one.
    int before = m_project.m_host.m_nModifiedNotices;
    Doc()->SetModifiedFlag(false);
    EXPECT_EQ(m_project.m_host.m_nModifiedNotices, before);
    Doc()->SetModifiedFlag(true);
    EXPECT_EQ(m_project.m_host.m_nModifiedNotices, before + 1);
}

}  // namespace

/*
 * Checks how CAlignRect turns arrow keys into a bounded displacement and how it paints itself. A
 * fake view supplies the key state and the shown image, while a recording device context logs
 * figures and pixel transfers. Drawing adds a comparison picture beneath the outline when the
 * shown image can provide one, copied in strips and limited to the visible part.
 */
#include <gtest/gtest.h>

#include "DecorationTestSupport.h"
#include "image/decorations/CAlignRect.h"
#include "support/CFakePanoramaView.h"

namespace {

TEST(CAlignRectTest, ArrowKeysChangeTheDisplacementWithinTheBounds) {
    // Bounds (9, 9) - (31, 21): 22 x 12, so |dx| <= 21 and |dy| <= 11.
    struct {
        unsigned key;
        bool ctrl, shift;
        int dx, dy;
    } cases[] = {
        {VK_LEFT, false, false, -1, 0}, {VK_UP, false, false, 0, -1},
        {VK_RIGHT, false, false, 1, 0}, {VK_DOWN, false, false, 0, 1},
        {VK_RIGHT, true, false, 10, 0}, {VK_DOWN, false, true, 0, 10},
        {VK_RIGHT, true, true, 21, 0},  {VK_DOWN, true, true, 0, 11},
        {VK_LEFT, true, true, -21, 0},  {VK_UP, true, true, 0, -11},
    };
    // A new rectangle per case starts from displacement 0. Either modifier alone makes the step
    // 10, and both together run into the limit of 21 or 11.
    for (auto& c : cases) {
        CFakePanoramaView view;
        auto* r = new CAlignRect(CRect{10, 10, 30, 20});
        view.AddDecoration(r);
        if (c.ctrl) view.m_keys.insert(VK_CONTROL);
        if (c.shift) view.m_keys.insert(VK_SHIFT);
        // Adding the decoration may invalidate areas too, so the list is emptied for the key press
        // to be judged alone.
        view.m_invalidated.clear();
        EXPECT_EQ(r->OnKeyDown(c.key, 1, 0, 0, 0), kNoCursor);
        EXPECT_EQ(r->m_nDx, c.dx) << c.key << c.ctrl << c.shift;
        EXPECT_EQ(r->m_nDy, c.dy) << c.key << c.ctrl << c.shift;
        EXPECT_FALSE(view.m_invalidated.empty());
    }
}

TEST(CAlignRectTest, OtherKeysAnswerTheHitTest) {
    CAlignRect r(CRect{10, 10, 30, 20});
    // The point (10, 10) is the top left corner, hence the diagonal cursor. The point (50, 50)
    // below is outside the rectangle.
    EXPECT_EQ(r.OnKeyDown(VK_SPACE, 1, 0, 10, 10), kCursorSizeNWSE);
    EXPECT_EQ(r.OnKeyUp(VK_LEFT, 1, 0, 50, 50), kNoCursor);
    EXPECT_EQ(r.m_nDx, 0);
}

TEST(CAlignRectTest, DrawsTheOutlineAndTheArrowFromTheCentre) {
    CFakePanoramaView view;
    auto* r = new CAlignRect(CRect{10, 10, 30, 20});
    r->m_nDx = 4, r->m_nDy = -3;
    view.AddDecoration(r);
    CRecordingDC dc;
    r->Draw(&dc);
    ASSERT_EQ(dc.m_figures.size(), 2u);
    EXPECT_EQ(dc.m_figures[0].kind, CRecordingDC::CFigure::Rect);
    // The centre of (10, 10) - (30, 20) is (20, 15), and adding (4, -3) gives the tip (24, 12).
    EXPECT_EQ(dc.m_figures[1].points, (std::vector<CPoint>{{20, 15}, {24, 12}}));
    EXPECT_TRUE(dc.m_transfers.empty());   // the shown image paints no comparison picture
}

// A shown image that renders a comparison picture: each pixel holds its own
// position in the picture (column, row).
struct CPreviewImage : CPixelImage, CRectPreviewSource {
    CPreviewImage(int width, int height) : CPixelImage(width, height) {}
    // The returned pointer refers to m_picture, so it holds until the next call or the end of the
    // image.
    const uint8_t* GetRectPreview(const CAlignRect& rect) override {
        CRect b = rect.GetBounds();
        m_picture.assign(size_t(4) * b.Width() * b.Height(), 0);
        for (int y = 0; y < b.Height(); y++)
            for (int x = 0; x < b.Width(); x++) {
                // The column needs two bytes because the picture can be wider than 256: column
                // 4051 is stored as 211 and 15, as 15 * 256 + 211 = 4051.
                uint8_t* p = &m_picture[(size_t(y) * b.Width() + x) * 4];
                p[0] = uint8_t(x), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y);
            }
        return m_picture.data();
    }
    std::vector<uint8_t> m_picture;
};

TEST(CAlignRectTest, CopiesTheComparisonPictureInStripsAtFullSize) {
    // Bounds 8192 pixels wide: strips of 65536 / (4 * 8192) = 2 rows.
    CFakePanoramaView view;
    CPreviewImage image(8191, 11);
    view.SetImage(&image);
    auto* r = new CAlignRect(CRect{0, 0, 8190, 10});
    view.AddDecoration(r);
    CRecordingDC dc(8200, 14);
    r->Draw(&dc);
    // The part painted is the bounds (-1, -1) - (8191, 11) within the device and the image.
    ASSERT_EQ(dc.m_transfers.size(), 6u);
    for (size_t i = 0; i < dc.m_transfers.size(); i++) {
        // Eleven visible rows make five strips of 2 and a last one of 1.
        int top = int(i) * 2, rows = i == 5 ? 1 : 2;
        EXPECT_EQ(dc.m_transfers[i].dst, (CRect{0, top, 8191, top + rows}));
    }
    // Device pixel (x, y) shows picture pixel (x + 1, y + 1); rows 0 and 10
    // carry the outline, which is drawn over the picture.
    struct { int x, y; } probes[] = {{5, 1}, {300, 4}, {8000, 8}, {4100, 5}};
    for (auto& p : probes) {
        CMemoryDC::CRGBA got = dc.GetPixel(p.x, p.y);
        int px = p.x + 1, py = p.y + 1;
        // The picture's first byte comes out as blue and its third as red. The probe (300, 4)
        // shows picture pixel (301, 5), which is red 5, green 1, blue 45.
        EXPECT_EQ(got, (CMemoryDC::CRGBA{uint8_t(py), uint8_t(px >> 8), uint8_t(px), 255})) << p.x << "," << p.y;
    }
    EXPECT_EQ(dc.GetPixel(5, 12), (CMemoryDC::CRGBA{255, 255, 255, 255}));   // outside the image: untouched

    // Only the clipped part is sent.
    CRecordingDC clipped(8200, 14);
    clipped.IntersectClipRect({4000, 3, 4100, 14});
    r->Draw(&clipped);
    // Rows 3 to 10 remain, 8 in all, so 4 strips. The strip height still follows the full width of
    // the bounds, not the 100 clipped columns.
    ASSERT_EQ(clipped.m_transfers.size(), 4u);
    EXPECT_EQ(clipped.m_transfers[0].dst, (CRect{4000, 3, 4100, 5}));
    EXPECT_EQ(clipped.GetPixel(4050, 6), (CMemoryDC::CRGBA{7, 4051 >> 8, uint8_t(4051), 255}));
}

TEST(CAlignRectTest, NoPictureWhenScaledOrOutsideTheClip) {
    CFakePanoramaView view;
    CPreviewImage image(100, 100);
    view.SetImage(&image);
    auto* r = new CAlignRect(CRect{10, 10, 30, 20});
    view.AddDecoration(r);
    CRecordingDC scaled;
    r->DrawAt(&scaled, 0, 0, 0.5f);
    EXPECT_TRUE(scaled.m_transfers.empty());
    CRecordingDC clipped;
    // The clip lies wholly beyond the bounds (9, 9) - (31, 21), so there is no part left to copy.
    clipped.IntersectClipRect({40, 40, 60, 60});
    r->Draw(&clipped);
    EXPECT_TRUE(clipped.m_transfers.empty());
}

}  // namespace

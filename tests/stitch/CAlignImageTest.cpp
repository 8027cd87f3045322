#include <gtest/gtest.h>

#include <vector>

#include "PhotoPairs.h"
#include "image/decorations/VirtualKeys.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

class AlignImageTest : public ProjectTest {
protected:
    void Uniform(CImage* p, int w, int h, uint8_t v) {
        p->SetDocument(Doc());
        if (Doc()->m_bUse45BitPixels) FillImage16(p, w, h, [v](int, int, int) { return uint16_t(v << 8); });
        else FillImage8(p, w, h, [v](int, int, int) { return v; });
    }
    CAlignableFullFilterImage m_first, m_second;
};

TEST_F(AlignImageTest, CompositeAveragesTheOverlap) {
    for (bool b48 : {false, true}) {
        Doc()->m_bUse45BitPixels = b48;
        Uniform(&m_first, 6, 2, 100);
        Uniform(&m_second, 5, 2, 200);
        CAlignImage img(Doc(), &m_first, &m_second, 2, 1);
        EXPECT_EQ(img.GetWidth(), 11);
        EXPECT_EQ(img.GetHeight(), 2);
        EXPECT_EQ(img.GetViewContextMenu(nullptr, 0, 0, &img), 185);
        img.Update(0);
        img.EnsureRect(0, 0, 11, 2);
        // -1 stands for the background (its low byte in every byte).
        const std::vector<int> rows[2] = {
            {100, 100, 100, 100, 100, 100, -1, -1, -1, -1, -1},   // no row of the second image
            {100, 100, 150, 150, 150, 150, 200, -1, -1, -1, -1},
        };
        for (int r = 0; r < 2; r++) {
            std::vector<int> got;
            for (int x = 0; x < 11; x++) {
                if (b48) {
                    const uint16_t* p = img.GetRow16(r) + 3 * x;
                    got.push_back(p[0] == 0xffff ? -1 : p[0] >> 8);
                } else {
                    const uint8_t* p = img.GetDisplayRow(r) + 4 * x;
                    got.push_back(p[3] == 0xff ? -1 : p[0]);
                    if (p[0] == 150) {
                        EXPECT_EQ(p[3], 0);
                    }
                }
            }
            EXPECT_EQ(got, rows[r]) << "row " << r << " 48-bit " << b48;
        }
        // A new offset recomputes lazily.
        img.SetOffset(4, 0);
        EXPECT_TRUE(img.m_rcComputed.IsEmpty());
        img.EnsureRect(0, 0, 11, 2);
        if (!b48) {
            EXPECT_EQ(img.GetDisplayRow(0)[4 * 3], 100);
            EXPECT_EQ(img.GetDisplayRow(0)[4 * 4], 150);
        }
    }
}

TEST_F(AlignImageTest, ArrowKeysMoveTheSecondImageWithinLimits) {
    Uniform(&m_first, 50, 40, 100);
    Uniform(&m_second, 50, 40, 200);
    CAlignImage img(Doc(), &m_first, &m_second, 10, 0);
    CFakePanoramaView view;
    struct Case { unsigned key; bool ctrl, shift; int x, y; };
    const Case cases[] = {
        {VK_RIGHT, false, false, 11, 0},
        {VK_RIGHT, true, false, 21, 0},
        {VK_LEFT, true, true, 1, 0},      // never left of the first image's second column
        {VK_RIGHT, true, true, 49, 0},    // at most first width - 1
        {VK_DOWN, true, true, 49, 39},    // at most first height - 1 down
        {VK_UP, true, true, 49, -39},     // and up
        {VK_UP, false, false, 49, -39},
        {VK_DOWN, false, true, 49, -29},
        {'A', false, false, 49, -29},     // other keys: not handled
    };
    for (const Case& c : cases) {
        view.m_keys.clear();
        if (c.ctrl) view.m_keys.insert(VK_CONTROL);
        if (c.shift) view.m_keys.insert(VK_SHIFT);
        img.OnViewKeyDown(&view, c.key, 1, 0, CPoint{});
        EXPECT_EQ(img.m_nOffsetX, c.x) << c.key << " " << c.ctrl << c.shift;
        EXPECT_EQ(img.m_nOffsetY, c.y) << c.key << " " << c.ctrl << c.shift;
    }
    // A measuring rectangle at the front takes the key; one behind keeps it from the image.
    auto* rect = new CAlignRect(CRect{20, 10, 40, 30});
    view.AddDecoration(rect);
    view.m_keys.clear();
    img.OnViewKeyDown(&view, VK_RIGHT, 1, 0, CPoint{});
    EXPECT_EQ(rect->m_nDx, 1);
    EXPECT_EQ(img.m_nOffsetX, 49);
    view.AddDecoration(new CDecoration(1, 1, 2, 2));
    img.OnViewKeyDown(&view, VK_LEFT, 1, 0, CPoint{});
    EXPECT_EQ(rect->m_nDx, 1);
    EXPECT_EQ(img.m_nOffsetX, 49);
    // A click opens a new, empty measuring rectangle.
    CDecoration* d = img.OnViewLButtonDown(&view, 0, 7, 8);
    ASSERT_NE(dynamic_cast<CAlignRect*>(d), nullptr);
    EXPECT_EQ(d->GetPosition(), CPoint({7, 8}));
    EXPECT_EQ(d->GetSize().cx, 0);
    delete d;
}

TEST_F(AlignImageTest, MeasuresARectangleCutToTheOverlap) {
    // The second image is the photograph two columns further right than the
    // pair's offset of 40 says: its rectangle matches two columns on.
    FillWindow(&m_first, false, 0, 0, 120, 80);
    FillWindow(&m_second, false, 42, 0, 120, 80);
    m_first.SetDocument(Doc());
    m_second.SetDocument(Doc());
    CAlignImage img(Doc(), &m_first, &m_second, 40, 0);
    CFakePanoramaView view;
    auto* rect = new CAlignRect(CRect{20, 10, 100, 70});
    view.AddDecoration(rect);
    m_second.m_fGainRatio = 0.75f;
    img.OnViewDecorationChanged(&view, rect);
    ASSERT_TRUE(view.HasDecoration(rect));
    EXPECT_EQ(rect->m_x, 40);   // cut to the overlap
    EXPECT_EQ(rect->m_cx, 60);
    EXPECT_EQ(rect->m_nDx, -2);
    EXPECT_EQ(rect->m_nDy, 0);
    EXPECT_FLOAT_EQ(m_second.m_fGainRatio, 0.75f);   // the measure leaves the gains alone

    // Too narrow once cut: removed, not measured, and freed by the view
    // once the event is over.
    auto* thin = new CAlignRect(CRect{118, 10, 130, 70});
    view.AddDecoration(thin);
    img.OnViewDecorationChanged(&view, thin);
    EXPECT_FALSE(view.HasDecoration(thin));
    EXPECT_EQ(thin->m_nDx, 0);
}

TEST_F(AlignImageTest, PreviewShiftsBothImagesByTheirShare) {
    Uniform(&m_first, 6, 2, 100);
    Uniform(&m_second, 5, 2, 200);
    CAlignImage img(Doc(), &m_first, &m_second, 2, 0);
    CAlignRect rect(CRect{1, 0, 4, 1});   // bounds 0..5 x -1..2; its centre at the overlap's left edge
    struct Case { int px; std::vector<int> row0; };
    // Columns 0..4 of an image row; the row above the image is 255 throughout.
    for (Case c : {Case{0, {100, 100, 150, 150, 150}}, Case{4, {150, 150, 150, 100, 100}}}) {
        rect.m_nDx = c.px;
        const uint8_t* p = img.GetRectPreview(rect);
        ASSERT_NE(p, nullptr);
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(p[4 * x], 255);
            EXPECT_EQ(p[4 * x + 3], 255);
            EXPECT_EQ(p[20 + 4 * x], c.row0[x]) << c.px << " " << x;
        }
    }
}

}  // namespace

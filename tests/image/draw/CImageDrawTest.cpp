/*
 * Checks how an image reaches a device: split into bands, scaled, clipped, printed, and reduced to
 * a cached thumbnail. The fixture fills images whose colours encode the pixel position, so a wrong
 * source pixel shows up as a wrong colour. DrawScaled hands over bitmap bands, and the memory
 * device keeps both the resulting pixels and a list of transfers with their source and destination
 * rectangles. GetThumbnail returns either the image itself or a smaller image kept in
 * m_pThumbnail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/CImage.h"
#include "imageops/CResampledImage.h"
#include "platform/CMemoryDC.h"
#include "support/TestProject.h"

namespace {

using RGBA = CMemoryDC::CRGBA;
const RGBA kWhite{255, 255, 255, 255};

// Pixel (x, y) of the test images: blue x, green y, red 200 (as device RGBA).
RGBA Expected(int x, int y) { return {200, uint8_t(y), uint8_t(x), 255}; }

class CImageDrawTest : public ProjectTest {
protected:
    CImage* Image(int w, int h) {
        CImage* p = m_project.Add(new CImage);
        // Positions are cut to a byte, so the colours repeat every 256 columns in the wide images.
        FillImage8(p, w, h, [](int x, int y, int k) { return uint8_t(k == 0 ? x : k == 1 ? y : 200); });
        p->m_nQuality = 1;
        return p;
    }
    // Every device pixel shows the display pixel of the image that
    // source(X, Y) names, or white where source gives a negative column.
    template <class F>
    void ExpectPicture(const CMemoryDC& dc, CImage* p, F source) {
        for (int Y = 0; Y < dc.Height(); Y++)
            for (int X = 0; X < dc.Width(); X++) {
                // The callback sets these only for pixels inside the picture; left at -1, the
                // device must still show its white ground.
                int sx = -1, sy = -1;
                source(X, Y, sx, sy);
                RGBA expected = kWhite;
                if (sx >= 0) {
                    // Display rows hold blue first and the device red first, so the ends are
                    // swapped. Comparing with the row, not with a fixed colour, also covers images
                    // whose display is rendered from 16-bit samples.
                    const uint8_t* q = p->GetDisplayRow(sy) + sx * 4;
                    expected = {q[2], q[1], q[0], 255};
                }
                EXPECT_EQ(dc.GetPixel(X, Y), expected) << X << "," << Y;
            }
    }
};

// A row takes 4 bytes per column. At 500 columns, 65536 / 2000 gives 32 whole rows. At 20000
// columns a single row already takes 80000 bytes, and one row is then sent in spite of the limit.
TEST_F(CImageDrawTest, BandsHoldAtMost64KilobytesOfBitmap) {
    struct Case {
        const char* name;
        int w, h;
        float scale;
        int bandMode;
        std::vector<CRect> src, dst;   // per transfer
        int bandRows;                  // rows handed over with each full band
    };
    const Case cases[] = {
        {"500 wide: 32 rows", 500, 40, 1.0f, 0,
         {{0, 0, 500, 32}, {0, 32, 500, 40}}, {{0, 0, 500, 32}, {0, 32, 500, 40}}, 32},
        {"20000 wide: 1 row", 20000, 3, 1.0f, 0,
         {{0, 0, 20000, 1}, {0, 1, 20000, 2}, {0, 2, 20000, 3}},
         {{0, 0, 20000, 1}, {0, 1, 20000, 2}, {0, 2, 20000, 3}}, 1},
        {"reduction: destination rows for 32 source rows", 500, 100, 0.5f, 0,
         {{0, 0, 500, 32}, {0, 32, 500, 64}, {0, 64, 500, 96}, {0, 96, 500, 100}},
         {{0, 0, 250, 16}, {0, 16, 250, 32}, {0, 32, 250, 48}, {0, 48, 250, 50}}, 32},
        {"enlargement: 32 source rows", 500, 40, 2.0f, 0,
         {{0, 0, 500, 32}, {0, 32, 500, 40}}, {{0, 0, 1000, 64}, {0, 64, 1000, 80}}, 32},
        {"enlargement in strips of 100 columns", 250, 10, 2.0f, 2,
         {{0, 0, 100, 10}, {100, 0, 200, 10}, {200, 0, 250, 10}},
         {{0, 0, 200, 20}, {200, 0, 400, 20}, {400, 0, 500, 20}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage* p = Image(c.w, c.h);
        // The device is exactly as large as the scaled image, so clipping removes nothing and the
        // transfers cover the whole picture.
        CMemoryDC dc(int(c.w * c.scale), int(c.h * c.scale));
        p->DrawScaled(&dc, 0, 0, c.scale, c.bandMode);
        ASSERT_EQ(dc.m_transfers.size(), c.src.size());
        for (size_t i = 0; i < c.src.size(); i++) {
            const CMemoryDC::CTransfer& t = dc.m_transfers[i];
            EXPECT_EQ(t.src, c.src[i]) << i;
            EXPECT_EQ(t.dst, c.dst[i]) << i;
            // The bitmap keeps the full image width even when only a strip of 100 columns is drawn
            // from it.
            EXPECT_EQ(t.bitmapWidth, c.w);
            EXPECT_EQ(t.bandTop, c.src[i].top);
            EXPECT_EQ(t.bandRows, c.src[i].Height());
            EXPECT_TRUE(t.bandRows == 1 || t.bandRows * c.w * 4 <= 65536);
        }
        // Only the first band is sure to be full; the last one carries what is left, such as 8 of
        // 40 rows.
        EXPECT_EQ(dc.m_transfers[0].bandRows, c.bandRows);
    }
}

// The centre of device column X lies at (X - 2 + 0.5) / 0.5 = 2 (X - 2) + 1 in the image, so
// columns 2, 3, 4 and 5 show image columns 1, 3, 5 and 7. No averaging takes place.
TEST_F(CImageDrawTest, ReductionShowsTheSourcePixelsUnderTheDeviceCentres) {
    CImage* p = Image(8, 8);
    CMemoryDC dc(10, 10);
    p->DrawScaled(&dc, 2, 1, 0.5f, 0);
    // Device (X, Y) in [2, 6) x [1, 5) shows image (2 (X - 2) + 1, 2 (Y - 1) + 1).
    ExpectPicture(dc, p, [](int X, int Y, int& sx, int& sy) {
        if (X >= 2 && X < 6 && Y >= 1 && Y < 5) sx = 2 * (X - 2) + 1, sy = 2 * (Y - 1) + 1;
    });
    EXPECT_EQ(dc.GetStretchMode(), CDC::BLACKONWHITE) << "the device's mode is restored";
    // The mode is noted with each transfer, which lets the test see the one used while drawing
    // after it has been put back.
    EXPECT_EQ(dc.m_transfers.at(0).stretchMode, CDC::COLORONCOLOR);
}

TEST_F(CImageDrawTest, EnlargementGivesEachSourcePixelItsRoundedDeviceRectangle) {
    {
        CImage* p = Image(3, 2);
        CMemoryDC dc(8, 6);
        p->DrawScaled(&dc, 1, 1, 2.0f, 0);
        ExpectPicture(dc, p, [](int X, int Y, int& sx, int& sy) {
            if (X >= 1 && X < 7 && Y >= 1 && Y < 5) sx = (X - 1) / 2, sy = (Y - 1) / 2;
        });
    }
    {
        // At 2.5 the four columns take 2, 3, 2 and 3 device columns.
        CImage* p = Image(4, 1);
        CMemoryDC dc(10, 3);
        p->DrawScaled(&dc, 0, 0, 2.5f, 0);
        // Device column X shows image column trunc((X + 0.5) / 2.5). X = 1 gives 0.6 and stays in
        // column 0, while X = 2 gives exactly 1 and begins the next.
        const int column[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
        ExpectPicture(dc, p, [&](int X, int Y, int& sx, int& sy) {
            (void)Y;   // the band's edge rounds 2.5 up: all three rows
            sx = column[X], sy = 0;
        });
    }
}

TEST_F(CImageDrawTest, SameSizeCopiesOnlyTheClippedPart) {
    Doc()->m_bUse45BitPixels = true;   // the display is then rendered on demand
    CImage* p = m_project.Add(new CImage);
    // The value sits in the high byte of the 16-bit sample.
    FillImage16(p, 12, 8, [](int x, int y, int k) { return uint16_t((k == 0 ? x : k == 1 ? y : 200) << 8); });
    p->m_nQuality = 1;
    CMemoryDC dc(16, 12);
    // Less the offset (3, 2), the clip box from (5, 4) to (11, 7) becomes image columns 2 to 8 and
    // rows 2 to 5.
    dc.IntersectClipRect({5, 4, 11, 7});
    p->DrawScaled(&dc, 3, 2, 1.0f, 0);
    // Image pixels [2, 8) x [2, 5) are visible.
    EXPECT_EQ(p->m_rcDisplayed, (CPixelRect{2, 8, 2, 5}));
    ExpectPicture(dc, p, [](int X, int Y, int& sx, int& sy) {
        if (X >= 5 && X < 11 && Y >= 4 && Y < 7) sx = X - 3, sy = Y - 2;
    });
    ASSERT_EQ(dc.m_transfers.size(), 1u);
    // At the same size the source rectangle itself is cut to the clip, so no hidden pixels are
    // handed over.
    EXPECT_EQ(dc.m_transfers[0].src, (CRect{2, 2, 8, 5}));
}

TEST_F(CImageDrawTest, AChangedCorrectionIsRenderedAgain) {
    Doc()->m_bUse45BitPixels = true;
    CImage* p = m_project.Add(new CImage);
    // Pixel 1 has blue 60, green 100 and red 140 in its high bytes, so its channels differ until
    // the monochrome correction makes them equal.
    FillImage16(p, 2, 1, [](int x, int, int k) { return uint16_t((x * 60 + k * 40) << 8); });
    p->m_nQuality = 1;
    CMemoryDC dc(2, 1);
    p->DrawScaled(&dc, 0, 0, 1.0f, 0);
    const RGBA before = dc.GetPixel(1, 0);
    EXPECT_NE(before.r, before.b);
    Doc()->m_colorCorrection.m_bMonochrome = true;
    // The tables are rebuilt after the flag changes and before the next draw. The area is the same
    // as before, so only the changed correction can cause the display to be rendered again.
    Doc()->m_colorCorrection.BuildTables();
    p->DrawScaled(&dc, 0, 0, 1.0f, 0);
    const RGBA after = dc.GetPixel(1, 0);
    EXPECT_EQ(after.r, after.g);
    EXPECT_EQ(after.g, after.b);
    EXPECT_TRUE(p->m_pRenderedCorrection->IsEqual(&Doc()->m_colorCorrection));
}

TEST_F(CImageDrawTest, ReductionRendersOnlyWhatTheClipBoxNeeds) {
    Doc()->m_bUse45BitPixels = true;
    CImage* p = m_project.Add(new CImage);
    FillImage16(p, 40, 40, [](int, int, int) { return uint16_t(0x4000); });
    p->m_nQuality = 1;
    CMemoryDC dc(20, 20);
    dc.IntersectClipRect({5, 2, 10, 4});
    p->DrawScaled(&dc, 0, 0, 0.5f, 0);
    // At half size the clip box doubles: columns 5 to 10 need image columns 10 to 20, and rows 2
    // to 4 need rows 4 to 8.
    EXPECT_EQ(p->m_rcDisplayed, (CPixelRect{10, 20, 4, 8}));
}

TEST_F(CImageDrawTest, PrintingShowsProgressAndPreviewDoesNot) {
    struct Case {
        bool bPrinting, bPreview, bTitle;
    };
    for (const Case c : {Case{true, false, true}, Case{false, true, false}, Case{false, false, false}}) {
        CImage* p = Image(4, 4);
        CMemoryDC dc(4, 4);
        dc.SetPrinting(c.bPrinting, c.bPreview);
        // Titles pile up in the shared host, so they are cleared before each case.
        m_project.m_host.m_titles.clear();
        p->DrawScaled(&dc, 0, 0, 1.0f, 0);
        const auto& titles = m_project.m_host.m_titles;
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Printing") > 0, c.bTitle);
        // Printing and preview stretch whole pixels even at scale 1.
        ASSERT_EQ(dc.m_transfers.size(), 1u);
        // On the screen at scale 1 the pixels are copied without a stretch, and the device's own
        // mode stays in place.
        EXPECT_EQ(dc.m_transfers[0].stretchMode, c.bPrinting || c.bPreview ? CDC::COLORONCOLOR : CDC::BLACKONWHITE);
        EXPECT_EQ(dc.GetPixel(3, 2), Expected(3, 2));
    }
    EXPECT_FALSE(m_project.m_host.m_bVisible);
}

// The bar runs to 1000, so band 100 of 200 stands at 500. Reporting only every hundredth band
// leaves three positions for 200 transfers.
TEST_F(CImageDrawTest, PrintingStepsEveryHundredBands) {
    struct CRecordingHost : CScriptedHost {
        std::vector<int> positions;
        void ProgressSetPos(int pos) override {
            CScriptedHost::ProgressSetPos(pos);
            positions.push_back(pos);
        }
    } host;
    // The local host replaces the project's and must be taken out again before it goes out of
    // scope. The checks in between are EXPECT, which carries on after a failure; an ASSERT would
    // return early and leave a dangling host.
    CHost::Set(&host);
    CImage* p = Image(20000, 1);   // 200 strips of 100 columns
    CMemoryDC dc(20000, 1);
    dc.SetPrinting(true);
    p->DrawScaled(&dc, 0, 0, 1.0f, 2);
    EXPECT_EQ(dc.m_transfers.size(), 200u);
    EXPECT_EQ(host.positions, (std::vector<int>{0, 500, 1000}));
    EXPECT_FALSE(host.m_bVisible);
    CHost::Set(&m_project.m_host);
}

TEST_F(CImageDrawTest, DrawUsesTheZoom) {
    CImage* p = Image(4, 4);
    p->SetZoom(0.5f);
    CMemoryDC dc(4, 4);
    p->Draw(&dc, 0);
    ASSERT_EQ(dc.m_transfers.size(), 1u);
    EXPECT_EQ(dc.m_transfers[0].dst, (CRect{0, 0, 2, 2}));
}

// Three ways to draw nothing: an image without a size, one placed at x = 8 just beyond a device 8
// wide, and a scale of 0.
TEST_F(CImageDrawTest, NothingIsDrawnWithoutPixelsOrOutsideTheClipBox) {
    CImage* pEmpty = m_project.Add(new CImage);
    CImage* p = Image(4, 4);
    CMemoryDC dc(8, 8);
    pEmpty->DrawScaled(&dc, 0, 0, 1.0f, 0);
    p->DrawScaled(&dc, 8, 0, 1.0f, 0);
    p->DrawScaled(&dc, 0, 0, 0.0f, 0);
    EXPECT_TRUE(dc.m_transfers.empty());
}

// Thumbnails: sizes without pixels (the size is all that is asked).
CImage* Sized(CTestProject& project, int w, int h, const char* name = "stitched") {
    // Only the size is set, so these images serve questions about size and links and must not be
    // drawn.
    CImage* p = project.Add(new CImage);
    p->m_nWidth = w;
    p->m_nHeight = h;
    p->SetName(name);
    return p;
}

// The box is fitted without changing proportions: for 3000 x 2000 in 500 x 150 the height decides,
// and 3000 * 150 / 2000 gives a width of 225. With orient 1 the box is first turned to match the
// image; with 0 it is used as given.
TEST_F(CImageDrawTest, ThumbnailSizes) {
    struct Case {
        int w, h, cx, cy, orient, expectedW, expectedH;
        bool bSelf;
    };
    const Case cases[] = {
        {3000, 2000, 500, 150, 1, 225, 150, false},
        {3000, 2000, 150, 500, 1, 225, 150, false},   // the box is turned first
        {3000, 2000, 150, 500, 0, 150, 100, false},
        {2000, 3000, 500, 150, 1, 150, 225, false},   // an upright image turns the box upright
        {100, 80, 500, 150, 0, 100, 80, true},
        {500, 150, 500, 150, 0, 500, 150, true},
        {501, 150, 500, 150, 0, 500, 149, false},     // 500 * 150 / 501, truncated
    };
    for (const Case& c : cases) {
        CImage* p = Sized(m_project, c.w, c.h);
        EXPECT_EQ(p->ThumbnailWidth(c.cx, c.cy, c.orient), c.expectedW) << c.w << "x" << c.h;
        EXPECT_EQ(p->ThumbnailHeight(c.cx, c.cy, c.orient), c.expectedH) << c.w << "x" << c.h;
        CImage* t = p->GetThumbnail(c.cx, c.cy, c.orient);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t == p, c.bSelf);
        EXPECT_EQ(t->GetWidth(), c.expectedW);
        EXPECT_EQ(t->GetHeight(), c.expectedH);
        // An image that already fits is returned itself, and no thumbnail is stored for it.
        EXPECT_EQ(p->m_pThumbnail != nullptr, !c.bSelf);
    }
}

TEST_F(CImageDrawTest, ThumbnailIsAQuickResizedImageOfItsImage) {
    CImage* p = Sized(m_project, 3000, 2000, "imported");
    p->m_nIndex = 2;
    p->m_nCount = 5;
    CImage* t = p->GetThumbnail(500, 150, 1);
    ASSERT_TRUE(t->IsKindOf(RUNTIME_CLASS(CResampledImage)));
    const CResampledImage* r = static_cast<const CResampledImage*>(t);
    EXPECT_EQ(r->GetName(), "imported thumbnail");
    EXPECT_FALSE(r->m_bHighQuality);
    EXPECT_EQ(r->m_pSource, p);
    // The thumbnail keeps the box it was asked for, not the 225 x 150 that results.
    EXPECT_EQ(r->m_nBoxWidth, 500);
    EXPECT_EQ(r->m_nBoxHeight, 150);
    EXPECT_EQ(r->m_nIndex, 2);
    EXPECT_EQ(r->m_nCount, 5);
    EXPECT_EQ(r->GetDocument(), Doc());
    EXPECT_EQ(r->m_pCorrection, p->m_pCorrection);
    // Its size is known at once, but the pixels are still to be computed.
    EXPECT_TRUE(r->m_bDirty);
    EXPECT_FALSE(t->IsDerivedFrom(p)) << "a thumbnail is no dependent";
    EXPECT_FALSE(p->HasDependents());
}

TEST_F(CImageDrawTest, ThumbnailIsReusedForItsBoxAndReplacedForAnother) {
    CImage* p = Sized(m_project, 3000, 2000);
    CImage* t = p->GetThumbnail(500, 150, 0);
    EXPECT_EQ(p->GetThumbnail(500, 150, 0), t);
    // Reuse depends on the resulting size, not on equal boxes. The box 150 x 500 gives 150 x 100
    // instead, so the stored thumbnail is replaced.
    EXPECT_EQ(p->GetThumbnail(300, 150, 0), t) << "225 x 150 also fills a 300 x 150 box";
    CImage* u = p->GetThumbnail(150, 500, 0);
    EXPECT_EQ(p->m_pThumbnail, u);
    EXPECT_EQ(u->GetWidth(), 150);
    EXPECT_EQ(u->GetHeight(), 100);
    EXPECT_EQ(p->ThumbnailWidth(150, 500, 0), 150);
    // A recipe change empties the thumbnail: it is made again.
    u->m_nWidth = u->m_nHeight = 0;
    CImage* v = p->GetThumbnail(150, 500, 0);
    EXPECT_EQ(v->GetWidth(), 150);
    EXPECT_EQ(v->GetHeight(), 100);
}

TEST_F(CImageDrawTest, ThumbnailPixelsComeFromTheQuickMethod) {
    // In a 4 x 4 box the width decides, so the 8 x 4 image becomes 4 x 2. For i = 1 the position
    // is 320 in steps of 1/128, column 2.5, whose blue 2.5 is cut to 2.
    CImage* p = Image(8, 4);
    CImage* t = p->GetThumbnail(4, 4, 0);
    ASSERT_NE(t, p);
    CMemoryDC dc(4, 2);
    t->DrawScaled(&dc, 0, 0, 1.0f, 0);
    ASSERT_EQ(t->GetWidth(), 4);
    ASSERT_EQ(t->GetHeight(), 2);
    // Positions (8 (128 i + 64)) / 4 - 64 = 64 + 256 i: halfway between
    // columns 2 i and 2 i + 1; rows likewise. Blue x, green y interpolate
    // to 2 i + 0.5 and 2 j + 0.5, truncated.
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 4; i++) EXPECT_EQ(dc.GetPixel(i, j), (RGBA{200, uint8_t(2 * j), uint8_t(2 * i), 255}));
}

}  // namespace

/*
 * Checks the memory device on which the drawing tests rely: clip regions with nested saves, pens
 * and figures, bitmap stretching, and device properties. Small surfaces are turned into text, so
 * an expected picture can be read directly in the code. Clipping and the current pen are state of
 * the device and affect the calls that follow. Stretching also leaves an entry in m_transfers that
 * describes the request.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CMemoryDC.h"

namespace {

using RGBA = CMemoryDC::CRGBA;
const RGBA kWhite{255, 255, 255, 255};
const RGBA kRed{255, 0, 0, 255};

// The surface as text: '#' where the pixel is red, '.' where white.
std::string Picture(const CMemoryDC& dc) {
    std::string s;
    for (int y = 0; y < dc.Height(); y++) {
        for (int x = 0; x < dc.Width(); x++) {
            RGBA p = dc.GetPixel(x, y);
            // Any colour other than pure red or white becomes a question mark, so a stray colour
            // cannot pass as a match.
            s += p == kRed ? '#' : p == kWhite ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

CPen RedPen(CPen::EStyle style = CPen::Solid) {
    CPen pen;
    pen.m_nStyle = style;
    // Only red is set; the pictures depend on green and blue being 0 in a new pen.
    pen.m_r = 255;
    return pen;
}

TEST(CMemoryDCTest, ClipRegionNarrowsFillsAndIsRestored) {
    CMemoryDC dc(6, 4);
    EXPECT_EQ(dc.GetClipBox(), (CRect{0, 0, 6, 4}));
    int saved = dc.SaveDC();
    dc.IntersectClipRect({1, 0, 5, 4});
    dc.ExcludeClipRect({2, 1, 4, 3});
    // The box only bounds the region: the hole at (2, 1) to (4, 3) blocks painting but does not
    // shrink the box.
    EXPECT_EQ(dc.GetClipBox(), (CRect{1, 0, 5, 4}));
    dc.FillRect({0, 0, 6, 4}, 255, 0, 0);
    EXPECT_EQ(Picture(dc),
              ".####.\n"
              ".#..#.\n"
              ".#..#.\n"
              ".####.\n");
    dc.RestoreDC(saved);
    EXPECT_EQ(dc.GetClipBox(), (CRect{0, 0, 6, 4}));
    dc.ExcludeClipRect({0, 0, 6, 4});
    EXPECT_TRUE(dc.GetClipBox().IsEmpty());
    dc.RestoreDC(-1);   // nothing saved any more: no change
    EXPECT_TRUE(dc.GetClipBox().IsEmpty());
}

TEST(CMemoryDCTest, NestedSavesRestoreToTheirLevel) {
    CMemoryDC dc(4, 4);
    int outer = dc.SaveDC();
    dc.IntersectClipRect({0, 0, 2, 2});
    dc.SaveDC();
    dc.IntersectClipRect({1, 1, 2, 2});
    EXPECT_EQ(dc.GetClipBox(), (CRect{1, 1, 2, 2}));
    // A value of -1 undoes the latest save, while a number returned by SaveDC goes back to that
    // level and discards the saves made since.
    dc.RestoreDC(-1);
    EXPECT_EQ(dc.GetClipBox(), (CRect{0, 0, 2, 2}));
    dc.SaveDC();
    dc.RestoreDC(outer);   // drops the inner save as well
    EXPECT_EQ(dc.GetClipBox(), (CRect{0, 0, 4, 4}));
}

// Lines leave out their end point, so connected lines do not paint a joint twice, and the polyline
// misses its last corner. The polygon adds the closing line from (2, 2) to (0, 0), which paints
// (2, 2) and (1, 1).
TEST(CMemoryDCTest, LinesRectanglesAndPolygons) {
    struct Case {
        const char* name;
        void (*draw)(CMemoryDC&);
        const char* picture;
    };
    const Case cases[] = {
        {"line excludes its end point",
         [](CMemoryDC& dc) { dc.MoveTo(0, 1); dc.LineTo(4, 1); },
         ".....\n####.\n.....\n.....\n"},
        {"diagonal line",
         [](CMemoryDC& dc) { dc.MoveTo(4, 3); dc.LineTo(0, -1); },
         ".#...\n..#..\n...#.\n....#\n"},
        {"connected lines meet",
         [](CMemoryDC& dc) { dc.MoveTo(0, 0); dc.LineTo(0, 3); dc.LineTo(3, 3); },
         "#....\n#....\n#....\n###..\n"},
        {"rectangle outlines its own pixels",
         [](CMemoryDC& dc) { dc.Rectangle({1, 0, 5, 3}); },
         ".####\n.#..#\n.####\n.....\n"},
        {"one-pixel rectangle",
         [](CMemoryDC& dc) { dc.Rectangle({2, 2, 3, 3}); },
         ".....\n.....\n..#..\n.....\n"},
        {"polyline leaves out the last point",
         [](CMemoryDC& dc) { dc.Polyline({{0, 0}, {2, 0}, {2, 2}}); },
         "###..\n..#..\n.....\n.....\n"},
        {"polygon closes",
         [](CMemoryDC& dc) { dc.Polygon({{0, 0}, {2, 0}, {2, 2}}); },
         "###..\n.##..\n..#..\n.....\n"},
        {"dotted pen",
         [](CMemoryDC& dc) { dc.SelectPen(RedPen(CPen::Dot)); dc.MoveTo(0, 0); dc.LineTo(5, 0); },
         "#.#.#\n.....\n.....\n.....\n"},
        {"clipped line",
         [](CMemoryDC& dc) { dc.ExcludeClipRect({1, 0, 3, 4}); dc.MoveTo(0, 2); dc.LineTo(5, 2); },
         ".....\n.....\n#..##\n.....\n"},
        {"text as boxes, spaces blank",
         [](CMemoryDC& dc) { dc.TextOut(-3, -5, "a b"); },
         "##...\n##...\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        // Every case gets a new device, so neither pen, position nor clip carries over; the red
        // pen is selected first and a case may replace it.
        CMemoryDC dc(5, 4);
        dc.SelectPen(RedPen());
        c.draw(dc);
        EXPECT_EQ(Picture(dc), c.picture) << c.name;
    }
}

// A dash is 6 pixels on and 2 off, counted along the joined lines. The first line uses 4, the
// second adds 2 before the gap. Starting afresh at x = 4 would paint all ten pixels.
TEST(CMemoryDCTest, DashedPenRunsOnOverSegments) {
    CMemoryDC dc(10, 2);
    dc.SelectPen(RedPen(CPen::Dash));
    dc.MoveTo(0, 0);
    dc.LineTo(4, 0);
    dc.LineTo(10, 0);
    EXPECT_EQ(Picture(dc), "######..##\n..........\n");
}

// A 3 x 2 bottom-up bitmap: pixel (x, y) has blue x, green y, red 9.
std::vector<uint8_t> SmallBitmap() {
    std::vector<uint8_t> bits(3 * 2 * 4);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            // Rows are stored from the bottom up: row 1 starts at byte 0 and row 0 at byte 12.
            uint8_t* p = &bits[((1 - y) * 3 + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 9;
            p[3] = 1;   // the flag byte is not drawn
        }
    return bits;
}

TEST(CMemoryDCTest, StretchBitsMapsNearestPixelCentres) {
    std::vector<uint8_t> bits = SmallBitmap();
    // The pointer names the first row of the band, and the rows that follow lie at lower
    // addresses.
    const uint8_t* top = &bits[3 * 4];   // image row 0 lies last in memory
    CMemoryDC dc(8, 5);
    dc.ExcludeClipRect({0, 4, 8, 5});
    dc.SetStretchMode(CDC::COLORONCOLOR);
    // Columns 0..2 over 7 pixels: centres map to 0 0 1 1 1 2 2; rows 0..1 over 5.
    dc.StretchBits(1, 0, 7, 5, 0, 0, 3, 2, top, 3, 0, 2);
    // Column i shows trunc((2 i + 1) * 3 / 14): i = 1 gives 9 / 14 and stays in 0, i = 2 gives 15
    // / 14 and moves to 1.
    const int colOf[7] = {0, 0, 1, 1, 1, 2, 2};
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 8; x++) {
            RGBA p = dc.GetPixel(x, y);
            if (x == 0 || y == 4) {
                EXPECT_EQ(p, kWhite) << x << "," << y;
                continue;
            }
            int sy = (2 * y + 1) * 2 / 10;
            EXPECT_EQ(p, (RGBA{9, uint8_t(sy), uint8_t(colOf[x - 1]), 255})) << x << "," << y;
        }
    ASSERT_EQ(dc.m_transfers.size(), 1u);
    // The entry holds the full destination, including the row that the clip kept from being
    // painted.
    EXPECT_EQ(dc.m_transfers[0].dst, (CRect{1, 0, 8, 5}));
    EXPECT_EQ(dc.m_transfers[0].src, (CRect{0, 0, 3, 2}));
    EXPECT_EQ(dc.m_transfers[0].stretchMode, CDC::COLORONCOLOR);
}

TEST(CMemoryDCTest, StretchBitsReadsOnlyTheBandRows) {
    std::vector<uint8_t> bits = SmallBitmap();
    CMemoryDC dc(3, 2);
    // Only image row 1 is handed over (it is the first row in memory).
    dc.StretchBits(0, 0, 3, 2, 0, 0, 3, 2, &bits[0], 3, 1, 1);
    // The upper device row maps to image row 0, which is not in the band, so it stays white
    // instead of being read from outside the buffer.
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(dc.GetPixel(2, 1), (RGBA{9, 1, 2, 255}));
}

TEST(CMemoryDCTest, DeviceKindAndCaps) {
    CMemoryDC dc(30, 20);
    EXPECT_FALSE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(CDC::HORZRES), 30);
    EXPECT_EQ(dc.GetDeviceCaps(CDC::VERTRES), 20);
    // A preview counts as printing too, even with the first flag false, so code that must tell
    // them apart has to ask IsPreview as well.
    dc.SetPrinting(false, true);
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_TRUE(dc.IsPreview());
    dc.SetDeviceCaps(CDC::LOGPIXELSX, 600);
    EXPECT_EQ(dc.GetDeviceCaps(CDC::LOGPIXELSX), 600);
}

}  // namespace

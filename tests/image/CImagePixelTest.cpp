/*
 * Checks where CImage keeps its pixels and how it samples, halves and renders them. With a 48-bit
 * store the 16-bit samples live in m_pPixels, and display bytes are rendered from them through the
 * document's colour correction; a 24-bit image has only the display, which then is the store. A
 * changed correction field takes effect once BuildTables has run, so the tests call it before
 * rendering. Rectangles are written left, right, top, bottom, the right and bottom ends exclusive.
 * GetPixel16 takes the row first, then the column, while the sampling calls take x, then y.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/CImage.h"
#include "platform/CAllocator.h"
#include "platform/Simd.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "support/TestProject.h"

namespace {

// Blue = 1000 + 400 x + 2000 y, green the same plus one (odd: shows the
// no-data bit being cleared), red constant.
uint16_t Ramp16(int x, int y, int k) {
    // Linear in x and y, so an interpolated sample equals the formula at a fractional position. On
    // the 4 x 3 image the largest green is 1000 + 1200 + 4000 + 1 = 6201, so nothing wraps at 16
    // bits.
    uint16_t b = uint16_t(1000 + 400 * x + 2000 * y);
    return k == 0 ? b : (k == 1 ? uint16_t(b + 1) : 60000);
}

// Gives each test a project with one 4 x 3 image that holds the ramp in a 48-bit store, so
// expected values can be worked out from Ramp16 by hand.
class CImage48Test : public ProjectTest {
protected:
    void SetUp() override {
        // Set before the fill gives the image its size, so that the buffer allocated is the 16-bit
        // one. The name set below is not "imported", because such images follow another store rule
        // (see StoreRule).
        Doc()->m_bUse45BitPixels = true;
        m_pImage = m_project.Add(new CImage);
        m_pImage->SetName("stitched");
        FillImage16(m_pImage, 4, 3, Ramp16);
    }
    CImage* m_pImage = nullptr;
};

}  // namespace

// The store depends on the document and on the image's name: "imported" turns 48-bit once the
// colour tool is enabled, "trimmed" only with m_bUse45BitPixels. An image with no document has no
// settings to follow and stays 24-bit with a white background.
TEST(CImageStoreTest, StoreRule) {
    CTestProject project;
    CPanoramaDoc* doc = project.m_pDoc;
    CImage* imported = project.Add(new CImage);
    imported->SetName("imported");
    CImage* trimmed = project.Add(new CImage);
    trimmed->SetName("trimmed");
    CImage orphan;

    EXPECT_FALSE(imported->Uses48BitStore());
    EXPECT_FALSE(trimmed->Uses48BitStore());
    doc->m_bColorToolDisabled = false;
    EXPECT_TRUE(imported->Uses48BitStore());
    EXPECT_FALSE(trimmed->Uses48BitStore());
    doc->m_bUse45BitPixels = true;
    EXPECT_TRUE(trimmed->Uses48BitStore());
    EXPECT_FALSE(orphan.Uses48BitStore());
    EXPECT_EQ(orphan.Background(), 0xffff);
}

// A fresh store makes everything derived from the old samples invalid, so the display goes and
// both rectangles become empty. The background is set to 0 first because the default 0xffff could
// not be told from an untouched white fill.
TEST_F(CImage48Test, AllocationFillsWithBackgroundAndDropsTheDisplay) {
    Doc()->m_wBackground = 0;
    m_pImage->RenderDisplayAll();
    ASSERT_NE(m_pImage->m_pDisplay, nullptr);
    m_pImage->AllocatePixels();
    EXPECT_EQ(m_pImage->m_pDisplay, nullptr);
    EXPECT_TRUE(m_pImage->m_rcComputed.IsEmpty());
    EXPECT_TRUE(m_pImage->m_rcDisplayed.IsEmpty());
    const uint16_t* row = m_pImage->GetRow16(2);
    // Twelve values are one full row: 4 pixels of 3 samples each.
    for (int i = 0; i < 12; i++) EXPECT_EQ(row[i], 0);
}

// The top row lies last in memory: with 3 rows of 4 pixels, row 0 starts after 2 x 4 pixels and
// row 2 at the start of the block. Code that walks the raw data must turn the row index round; a
// row past the end gives null.
TEST_F(CImage48Test, RowsAreStoredBottomUp) {
    const uint16_t* data = m_pImage->m_pPixels->m_pData;
    EXPECT_EQ(m_pImage->GetRow16(0), data + 2 * 4 * 3);
    EXPECT_EQ(m_pImage->GetRow16(2), data);
    EXPECT_EQ(m_pImage->GetPixel16(1, 3), data + (4 + 3) * 3);
    EXPECT_EQ(data[0], Ramp16(0, 2, 0));
    EXPECT_EQ(m_pImage->GetRow16(3), nullptr);
}

TEST(CImageStoreTest, TwentyFourBitImageKeepsItsPixelsInTheDisplay) {
    CImage image;   // no document: white background, 24-bit
    image.SetWidth(3);
    image.SetHeight(2);
    EXPECT_EQ(image.m_pPixels, nullptr);
    ASSERT_NE(image.m_pDisplay, nullptr);
    // Four bytes a pixel are checked, so the fourth byte is 0xff as well in a freshly allocated
    // display.
    for (int i = 0; i < 3 * 2 * 4; i++) EXPECT_EQ(image.m_pDisplay[i], 0xff);
    EXPECT_EQ(image.GetDisplayRow(1), image.m_pDisplay);
    EXPECT_EQ(image.GetDisplayRow(0), image.m_pDisplay + 12);
    EXPECT_FALSE(image.m_bDirty);
}

// Dirty means that the pixels have to be obtained again. Freeing without setting it would leave an
// image that claims to be up to date but has no buffer.
TEST(CImageStoreTest, FreeBuffersMarksDirty) {
    CImage image;
    image.SetWidth(2);
    image.SetHeight(2);
    image.FreeBuffers();
    EXPECT_TRUE(image.m_bDirty);
    EXPECT_EQ(image.m_pDisplay, nullptr);
}

// An empty size is acceptable, a negative one is not. The refused products go beyond 32 bits:
// 100000 x 100000 is 10^10 and (1 << 30) x 2 is 2^31, so a check that multiplied in int would
// overflow and could let them through.
TEST(CImageStoreTest, AcceptableSizes) {
    struct Case { int w, h; bool ok; } cases[] = {
        {0, 0, true}, {1, 1, true}, {40000, 30000, true}, {-1, 5, false},
        {100000, 100000, false}, {1 << 30, 2, false}, {2147483647, 2147483647, false}};
    for (const Case& c : cases) EXPECT_EQ(CImage::IsAcceptableSize(c.w, c.h), c.ok) << c.w << " x " << c.h;
}

namespace {
struct OutOfMemory {};
// The handler leaves by an exception, so the test regains control inside EXPECT_THROW rather than
// in the allocating code.
[[noreturn]] void ThrowOutOfMemory() { throw OutOfMemory(); }
}  // namespace

TEST_F(CImage48Test, AbsurdSizeIsRefusedAsOutOfMemory) {
    auto old = CAllocator::SetOutOfMemoryHandler(&ThrowOutOfMemory);
    CImage* image = m_project.Add(new CImage);
    // The width alone is harmless while the height is still 0; the product of 2^40 pixels arises
    // only when the height is set.
    image->SetWidth(1 << 20);
    EXPECT_THROW(image->SetHeight(1 << 20), OutOfMemory);
    // The handler is process-wide, so it is put back for the tests that follow. EXPECT_THROW does
    // not end the test when it fails, so this line is reached in that case too.
    CAllocator::SetOutOfMemoryHandler(old);
}

// ---------------------------------------------------------------------------
// Sampling

TEST_F(CImage48Test, Sample16) {
    // Pixel centres lie at half coordinates, and the weights are counted in 128ths. For x = 1.8
    // the distance from the centre of column 1 is 0.3, hence 38 / 128, and blue is 1400 + 1000 +
    // 400 x 38 / 128 = 2518.75, cut to 2518. Within half a pixel of an edge the outermost row or
    // column is used alone in that direction.
    struct Case { float x, y; uint16_t blue, green; } cases[] = {
        {1.5f, 1.5f, 3400, 3400},        // centre: the pixel, bit 0 cleared (green 3401)
        {2.0f, 1.0f, 2600, 2600},        // midway between four pixels
        {1.8f, 1.0f, 2518, 2518},        // fx = trunc(0.3 x 128) = 38
        {0.0f, 1.0f, 2000, 2000},        // left band: column 0, between rows 0 and 1
        {4.0f, 1.0f, 3200, 3200},        // right band (x = width, closed)
        {2.0f, 3.0f, 5600, 5600},        // bottom band (y = height)
        {0.0f, 0.0f, 1000, 1000},        // corners
        {4.0f, 3.0f, 6200, 6200},
        {0.5f, 0.5f, 1000, 1000},        // a centre on the edge is still in the band
    };
    for (const Case& c : cases) {
        uint16_t out[3];
        m_pImage->Sample16(c.x, c.y, out);
        EXPECT_EQ(out[0], c.blue) << c.x << ", " << c.y;
        EXPECT_EQ(out[1], c.green) << c.x << ", " << c.y;
        EXPECT_EQ(out[2], 60000) << c.x << ", " << c.y;
    }
}

// The edges themselves belong to the image (4.0 is sampled in the test above), so the points here
// lie just 0.01 beyond each of the four sides.
TEST_F(CImage48Test, Sample16OutsideGivesFlaggedBackground) {
    const float points[][2] = {{-0.01f, 1.0f}, {4.01f, 1.0f}, {1.0f, -0.01f}, {1.0f, 3.01f}};
    for (auto p : points) {
        uint16_t out[3];
        m_pImage->Sample16(p[0], p[1], out);
        for (int k = 0; k < 3; k++) EXPECT_EQ(out[k], 0xffff) << p[0] << ", " << p[1];
    }
    Doc()->m_wBackground = 0;
    uint16_t out[3];
    m_pImage->Sample16(-0.01f, 1.0f, out);
    // Bit 0 is the no-data mark. A background of 0 therefore comes back as 1, which lets a caller
    // tell it from a real black sample; with 0xffff the bit is set already.
    EXPECT_EQ(out[0], 1);
}

TEST(CImageSampleTest, Sample8) {
    CImage image;   // 24-bit: the display is the store
    FillImage8(&image, 4, 3, [](int x, int y, int k) {
        return uint8_t(k == 0 ? 10 + 4 * x + 20 * y : (k == 1 ? 201 : 7));
    });
    // Same geometry as for 16 bits, but the no-data mark is the fourth byte instead of bit 0, so
    // the odd green 201 survives unchanged. At x = 1.8 blue is 10 + 4 + 10 + 4 x 38 / 128 = 25.19,
    // cut to 25.
    struct Case { float x, y; int blue, flag; } cases[] = {
        {1.5f, 1.5f, 34, 0},   // centre: unchanged
        {2.0f, 1.0f, 26, 0},   // ((512 x 64 + 3073 x 128) >> 14)
        {1.8f, 1.0f, 25, 0},
        {0.0f, 1.0f, 20, 0},   // left band
        {4.0f, 3.0f, 62, 0},   // corner
        {-0.01f, 1.0f, 255, 1}};
    for (const Case& c : cases) {
        uint8_t out[4];
        image.Sample8(c.x, c.y, out);
        EXPECT_EQ(out[0], c.blue) << c.x << ", " << c.y;
        EXPECT_EQ(out[1], c.flag ? 255 : 201) << c.x << ", " << c.y;
        EXPECT_EQ(out[3], c.flag) << c.x << ", " << c.y;
    }
}

TEST_F(CImage48Test, Sample8RendersWhatItReads) {
    Doc()->m_colorCorrection.m_bNegative = true;
    Doc()->m_colorCorrection.BuildTables();
    uint8_t out[4];
    m_pImage->Sample8(1.5f, 1.5f, out);
    // Negative: 65535 - 3400 = 62135 -> byte 242; green 65535 - 3400 as well.
    EXPECT_EQ(out[0], 242);
    EXPECT_EQ(out[3], 0);
    // Only the 2 x 2 block that the filter touches is rendered, columns 1 and 2 of rows 1 and 2,
    // even though at a pixel centre the neighbours carry no weight.
    EXPECT_EQ(m_pImage->m_rcDisplayed, (CPixelRect{1, 3, 1, 3}));
}

// ---------------------------------------------------------------------------
// Halving

TEST(CImageDecimateTest, FourByFourSixteenBit) {
    // Rows in memory order; blue = 1000 row + 100 x, green 500, red 65535.
    std::vector<uint16_t> src(4 * 4 * 3);
    for (int r = 0; r < 4; r++)
        for (int x = 0; x < 4; x++) {
            uint16_t* p = &src[(r * 4 + x) * 3];
            p[0] = uint16_t(1000 * r + 100 * x);
            p[1] = 500;
            p[2] = 65535;
        }
    std::vector<uint16_t> dst(4 * 2 * 3, 0xdead);
    CImage image;
    // At the ends the filter weighs three pixels 7, 7, 3 over 17, mirrored at the far end: blue (7
    // x 0 + 7 x 100 + 3 x 200) / 17 = 76 and (3 x 100 + 7 x 200 + 7 x 300) / 17 = 223. Each pass
    // truncates, so the order of the passes is part of the result.
    image.Decimate(src.data(), true, 4, 4, dst.data());
    // First pass (truncated): 76 + 1000 r and 223 + 1000 r; then
    // (7 x 76 + 7 x 1076 + 3 x 2076) / 17 = 840, ...
    const uint16_t blue[2][2] = {{840, 987}, {2311, 2458}};
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(dst[(j * 2 + i) * 3 + 0], blue[j][i]) << j << "," << i;
            EXPECT_EQ(dst[(j * 2 + i) * 3 + 1], 500);
            EXPECT_EQ(dst[(j * 2 + i) * 3 + 2], 65535);
        }
}

TEST(CImageDecimateTest, EightBySixDisplayBytes) {
    // Display layout: blue = 10 x + 30 row, green 255, red = x, flag 1.
    std::vector<uint8_t> src(8 * 6 * 4);
    for (int r = 0; r < 6; r++)
        for (int x = 0; x < 8; x++) {
            uint8_t* p = &src[(r * 8 + x) * 4];
            p[0] = uint8_t(10 * x + 30 * r);
            p[1] = 255;
            p[2] = uint8_t(x);
            p[3] = 1;
        }
    std::vector<uint16_t> dst(4 * 6 * 3);
    CImage image;
    image.m_bProgress = true;
    image.m_nProgressTotal = 1000;
    // With false the source is read as four display bytes a pixel, yet the result is still three
    // 16-bit samples. The byte values are not scaled up: 255 stays 255, and the fourth byte is
    // dropped.
    image.Decimate(src.data(), false, 8, 6, dst.data());
    // Horizontal: 7, 25, 45, 62 (+ 30 row); vertical adds 22, 75, 127.
    const uint16_t blue[3][4] = {{29, 47, 67, 84}, {82, 100, 120, 137}, {134, 152, 172, 189}};
    // Red: (7 x 0 + 7 x 1 + 3 x 2) / 17 = 0, (3 + 14 + 21 + 12) / 20 = 2, 4, 6;
    // constant down the columns (17 / 17 and 20 / 20).
    const uint16_t red[4] = {0, 2, 4, 6};
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(dst[(j * 4 + i) * 3 + 0], blue[j][i]) << j << "," << i;
            EXPECT_EQ(dst[(j * 4 + i) * 3 + 1], 255);
            EXPECT_EQ(dst[(j * 4 + i) * 3 + 2], red[i]) << j << "," << i;
        }
    EXPECT_EQ(image.m_nProgressDone, 6 + 4);   // a unit per row, then per column
}

// Rows of samples up to 255 take the wider units where there are any: the
// same halves as the portable planes, at every width (interior groups and
// what is left at the ends), and rows with a wider sample keep the planes.
TEST(CImageDecimateTest, WideHalvingMatchesThePortableOne) {
    uint32_t seed = 77;
    for (int w : {6, 7, 8, 9, 12, 13, 16, 20, 31, 33, 64, 101})
        for (bool wide : {false, true}) {
            const int h = 5;
            std::vector<uint16_t> src(size_t(w) * h * 3);
            for (uint16_t& v : src) {
                // A fixed seed makes a failure repeatable, and since it runs on from case to case,
                // each width gets different data.
                seed = seed * 1664525u + 1013904223u;
                v = uint16_t(seed >> 24);
            }
            // One sample above 255 in the middle is enough to make the input unfit for a path that
            // relies on byte-sized samples.
            if (wide) src[src.size() / 2] = 300;
            std::vector<uint16_t> fast(size_t(w / 2) * (h / 2) * 3), portable(fast.size());
            CImage image;
            image.Decimate(src.data(), true, w, h, fast.data());
            {
                // Holds only within this block, so the next width runs its first call with the
                // wider units again.
                Simd::CForcePortable portableOnly;
                image.Decimate(src.data(), true, w, h, portable.data());
            }
            EXPECT_EQ(fast, portable) << "width " << w << (wide ? " with a wide sample" : "");
        }
}

TEST(CImageDecimateTest, TwoByTwoStaysInsideItsRows) {
    // Below the filter's width the third tap falls on the last pixel:
    // rows (70 + 140 + 60) / 17 = 15 and (210 + 280 + 120) / 17 = 35, then
    // (7 x 15 + 7 x 35 + 3 x 35) / 17 = 26.
    const uint16_t src[2 * 2 * 3] = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
    uint16_t dst[2 * 1 * 3] = {};
    CImage image;
    image.Decimate(src, true, 2, 2, dst);
    EXPECT_EQ(dst[0], 26);
}

// ---------------------------------------------------------------------------
// Display rendering

TEST_F(CImage48Test, RenderDisplayThroughTheCorrection) {
    CColorCorrection& cc = Doc()->m_colorCorrection;
    m_pImage->RenderDisplayAll();
    // Identity tables: the high byte, flag 0.
    const uint8_t* row = m_pImage->GetDisplayRow(1);
    EXPECT_EQ(row[1 * 4 + 0], 3400 >> 8);
    EXPECT_EQ(row[1 * 4 + 2], 60000 >> 8);
    EXPECT_EQ(row[1 * 4 + 3], 0);

    cc.m_bNegative = true;
    cc.BuildTables();
    const CPixelRect computed = m_pImage->m_rcComputed;
    // The rectangle already covered the whole image, so rendering happens again only because the
    // tables have changed since. An unchanged rectangle is not enough to reuse display bytes.
    m_pImage->RenderDisplayAll();
    row = m_pImage->GetDisplayRow(1);
    EXPECT_EQ(row[1 * 4 + 0], (65535 - 3400) >> 8);
    EXPECT_EQ(row[1 * 4 + 2], (65535 - 60000) >> 8);
    EXPECT_EQ(m_pImage->m_rcDisplayed, (CPixelRect{0, 4, 0, 3}));
    // The samples themselves are untouched.
    EXPECT_EQ(m_pImage->GetPixel16(1, 1)[0], 3400);
    EXPECT_EQ(m_pImage->m_rcComputed, computed);

    cc.m_bNegative = false;
    cc.m_fWhiteLevel = 0.5f;   // samples map to v / 1.5
    cc.BuildTables();
    // Asking for one pixel after a table change shrinks the rendered rectangle to that pixel:
    // everything rendered with the old tables is given up, not merged.
    m_pImage->RenderDisplay(1, 1, 1, 1);
    EXPECT_EQ(m_pImage->m_rcDisplayed, (CPixelRect{1, 2, 1, 2}));
    row = m_pImage->GetDisplayRow(1);
    EXPECT_EQ(row[1 * 4 + 0], int(3400 / 1.5 + 0.5) >> 8);
    EXPECT_EQ(row[1 * 4 + 2], int(60000 / 1.5 + 0.5) >> 8);

    // The returned pointer starts at the requested column, not at column 0: index 0 is the blue of
    // column 1, and index 3 the blue of column 2.
    const uint16_t* corrected = m_pImage->GetCorrectedRow(1, 1, 2);
    ASSERT_NE(corrected, nullptr);
    EXPECT_EQ(corrected[0], 2267);   // trunc(3400 / 65535 / 1.5 x 65535 + 0.5)
    EXPECT_EQ(corrected[3], 2533);   // 3800 / 1.5
}

TEST_F(CImage48Test, RenderDisplayGrowsTheRenderedRectangle) {
    m_pImage->RenderDisplay(1, 1, 1, 1);
    EXPECT_EQ(m_pImage->m_rcDisplayed, (CPixelRect{1, 2, 1, 2}));
    m_pImage->RenderDisplay(-3, 2, 5, 9);   // clipped to (0, 2)-(2, 3)
    // The record is a single rectangle, so the two areas are joined by their bounding box, which
    // also takes in pixel (0, 1) that neither call asked for.
    EXPECT_EQ(m_pImage->m_rcDisplayed, (CPixelRect{0, 2, 1, 3}));
    // An already rendered pixel is not rendered again.
    m_pImage->GetDisplayRow(1)[1 * 4] = 77;
    m_pImage->RenderDisplay(1, 1, 1, 1);
    EXPECT_EQ(m_pImage->GetDisplayRow(1)[1 * 4], 77);
}

// The display holds the only copy of a 24-bit image's pixels, so applying the correction to it
// would destroy them and would add up with each rendering.
TEST(CImageRenderTest, TwentyFourBitRenderingNeverChangesPixels) {
    CTestProject project;
    project.m_pDoc->m_colorCorrection.m_bNegative = true;
    project.m_pDoc->m_colorCorrection.BuildTables();
    CImage* image = project.Add(new CImage);
    image->SetName("trimmed");
    FillImage8(image, 3, 2, [](int x, int y, int k) { return uint8_t(x + 10 * y + 100 * k); });
    std::vector<uint8_t> before(image->m_pDisplay, image->m_pDisplay + 3 * 2 * 4);
    image->RenderDisplayAll();
    EXPECT_EQ(std::memcmp(before.data(), image->m_pDisplay, before.size()), 0);
    const uint16_t* corrected = image->GetCorrectedRow(1, 0, 3);
    // The bytes are widened to 16 bits by a shift, and the negative is not applied here either:
    // green of column 2, row 1 is 112, giving 112 << 8.
    EXPECT_EQ(corrected[3 * 2 + 1], (2 + 10 + 100) << 8);
}

// ---------------------------------------------------------------------------
// Progress and timing

TEST(CImageProgressTest, ColorCorrectionProgressFromHalfAMillionNewPixels) {
    // The limit is taken on the pixels to be rendered: 999 x 500 = 499500 stays silent, 1000 x 500
    // = 500000 shows the title.
    struct Case { int w, h; bool shown; } cases[] = {{999, 500, false}, {1000, 500, true}};
    for (const Case& c : cases) {
        CTestProject project;
        project.m_pDoc->m_bUse45BitPixels = true;
        CImage* image = project.Add(new CImage);
        image->SetWidth(c.w);
        image->SetHeight(c.h);
        image->RenderDisplayAll();
        const auto& titles = project.m_host.m_titles;
        bool shown = std::find(titles.begin(), titles.end(), "Applying color correction") != titles.end();
        EXPECT_EQ(shown, c.shown) << c.w << " x " << c.h;
        EXPECT_FALSE(project.m_host.m_bVisible);
        // Rendering it again costs nothing and shows nothing.
        project.m_host.m_titles.clear();
        image->RenderDisplayAll();
        EXPECT_TRUE(project.m_host.m_titles.empty());
    }
}

namespace {
// Stands in for a derived image whose quality can be improved; the recipe flag is set because
// there must be something to sample from.
class CImprovableImage : public CImage {
public:
    CImprovableImage() { m_bHasRecipe = true; }
    void Sample8(float x, float y, uint8_t out[4]) override {
        // Cutting the coordinates gives back the column and row of the sampled pixel: any x from 2
        // up to but not including 3 yields blue 2.
        out[0] = uint8_t(x);
        out[1] = uint8_t(y);
        out[2] = 9;
        out[3] = 0;
    }
};
}  // namespace

TEST(CImageProgressTest, ImproveQualityTitlesAndTiming) {
    // The numbers appear only when the index lies between 1 and the count; 0 of 0 and 4 of 3 fall
    // back to the plain title.
    struct Case { int index, count; const char* title; } cases[] = {
        {2, 3, "Improving quality of image 2 of 3"}, {1, 1, "Improving quality of image 1 of 1"},
        {0, 0, "Improving quality"}, {4, 3, "Improving quality"}};
    for (const Case& c : cases) {
        CTestProject project;
        CImprovableImage* image = project.Add(new CImprovableImage);
        image->SetWidth(3);
        image->SetHeight(2);
        image->m_nIndex = c.index;
        image->m_nCount = c.count;
        project.m_host.m_dNow = 10.0;
        // The timing record is global and keeps what earlier tests added, so only its growth can
        // be checked. A depth back at 0 shows that the timer's start and stop were paired.
        double before = g_timing.m_dSeconds[CTimingRecord::kHighQuality];
        image->Update(1);
        ASSERT_FALSE(project.m_host.m_titles.empty());
        EXPECT_EQ(project.m_host.m_titles.front(), c.title);
        EXPECT_EQ(g_timing.m_nDepth[CTimingRecord::kHighQuality], 0);
        EXPECT_GE(g_timing.m_dSeconds[CTimingRecord::kHighQuality], before);
        // A 24-bit image: sampled with its own Sample8 into the display.
        EXPECT_EQ(image->GetDisplayRow(1)[2 * 4 + 0], 2);
        EXPECT_EQ(image->GetDisplayRow(1)[2 * 4 + 1], 1);
        EXPECT_EQ(image->m_rcDisplayed, (CPixelRect{0, 3, 0, 2}));
        EXPECT_EQ(image->m_nQuality, 1);
    }
}

TEST(CImageProgressTest, DecimateStepsEveryHundredUnits) {
    CTestProject project;
    CImage image;
    std::vector<uint16_t> src(4 * 150 * 3, 100), dst(2 * 150 * 3);
    project.m_host.ProgressCreate();
    // The test opens and closes the progress itself, so that the position reached inside Decimate
    // can still be read afterwards.
    CVistaloomApp::Get()->BeginProgress(0, "outer");
    image.m_bProgress = true;
    image.m_nProgressTotal = 400;
    image.m_nProgressDone = 50;
    image.Decimate(src.data(), true, 4, 150, dst.data());
    EXPECT_EQ(image.m_nProgressDone, 50 + 150 + 2);
    // Counting starts at 50, and the 150 rows and 2 columns take it to 202. The last multiple of a
    // hundred passed is 200, and 200 / 400 of a scale of 1000 is 500.
    EXPECT_EQ(project.m_host.m_nPos, 500);   // last step at unit 200 of 400
    CVistaloomApp::Get()->EndProgress();
    EXPECT_EQ(dst[0], 100);
    EXPECT_EQ(g_timing.m_nDepth[CTimingRecord::kDecimate], 0);
}

TEST_F(CImage48Test, EnsureDisplayBufferDoesNotAdoptAStaleRendering) {
    m_pImage->RenderDisplayAll();
    Doc()->m_colorCorrection.m_bNegative = true;
    Doc()->m_colorCorrection.BuildTables();
    m_pImage->EnsureDisplayBuffer();
    // Had the old rectangle been kept, the bytes rendered before the change would pass as current
    // and the next call would skip them. Afterwards the first pixel shows (65535 - 1000) >> 8 =
    // 252.
    EXPECT_TRUE(m_pImage->m_rcDisplayed.IsEmpty());
    m_pImage->RenderDisplayAll();
    EXPECT_EQ(m_pImage->GetDisplayRow(0)[0], (65535 - 1000) >> 8);
}

/*
 * Checks an image that cuts, straightens or rescales a region of its source. The region comes from
 * decorations read according to the tool: 0 takes the whole source, 1 a crop rectangle, 2 a
 * rectangle of fixed size, 3 four free corners moved inward by the edges, 4 corners squared to an
 * upright rectangle. ApplyDecorations, or Approve, turns the region into an output size or refuses
 * it; Update then fills the pixels through a projective map from output to source. The later tests
 * cover tool changes, clicks in a view, thumbnails, copies, the stored record and its damaged
 * forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "image/decorations/CCorner.h"
#include "image/decorations/CCropRect.h"
#include "image/decorations/CFixedSizeRect.h"
#include "imageops/CCropImage.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

// Missing regions and unusable ones share this text.
const char kNoRegion[] = "Cannot crop image because crop region is not defined.";

// A sample that tells pixel and channel apart.
uint16_t Pattern16(int x, int y, int k) { return uint16_t(4096 * (x + 1) + 256 * (y + 1) + 2 * k); }
// Distinct for sources up to 6 wide and 4 high, where the largest value is 233. With a fifth row,
// 10 * 4 would equal one step in x, and wider images pass 255 and wrap.
uint8_t Pattern8(int x, int y, int k) { return uint8_t(40 * x + 10 * y + k + 1); }

class CropTest : public ProjectTest {
protected:
    // A plain source image of the project, filled with the pattern of the mode.
    CImage* Source(int w, int h, bool b45) {
        // The mode belongs to the document and is set before filling. At, SourceValue and
        // BackgroundValue read it again later, so sources of both modes cannot be mixed within one
        // test.
        Doc()->m_bUse45BitPixels = b45;
        CImage* s = m_project.Add(new CImage);
        if (b45)
            FillImage16(s, w, h, Pattern16);
        else
            FillImage8(s, w, h, Pattern8);
        return s;
    }
    CCropImage* Crop(CImage* src, int tool, std::vector<CDecoration*> decorations = {}) {
        CCropImage* c = m_project.Add(new CCropImage(src));
        c->SetName("trimmed");
        c->m_nTool = tool;
        // The image takes ownership of the decorations, so the tests do not delete them.
        for (CDecoration* d : decorations) c->m_decorations.push_back(d);
        return c;
    }
    // Sample k of output pixel (x, y) (top-based) in either store.
    int At(CImage* img, int x, int y, int k) {
        // The 16-bit store has three words per pixel and the display four bytes, hence the
        // different factors. The display is rendered first so that the bytes read are current.
        if (Doc()->m_bUse45BitPixels) return img->GetRow16(y)[x * 3 + k];
        img->RenderDisplayAll();
        return img->GetDisplayRow(y)[x * 4 + k];
    }
    int SourceValue(int x, int y, int k) {
        return Doc()->m_bUse45BitPixels ? Pattern16(x, y, k) : Pattern8(x, y, k);
    }
    // In 24-bit mode the background is the low byte of the document's 16-bit value.
    int BackgroundValue() { return Doc()->m_bUse45BitPixels ? Doc()->m_wBackground : Doc()->m_wBackground & 0xff; }
    // The position in the list becomes the corner number: 0 top left, 1 top right, 2 bottom right,
    // 3 bottom left. Passing fewer points leaves the last corners missing.
    std::vector<CDecoration*> Corners(std::vector<CPoint> at) {
        std::vector<CDecoration*> list;
        for (int i = 0; i < int(at.size()); i++) list.push_back(new CCorner(at[i].x, at[i].y, i));
        return list;
    }
};

// Runs a test for both pixel stores; the parameter is true for 45-bit pixels.
class CropModeTest : public CropTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

// ---------------------------------------------------------------------------
// Regions

TEST_F(CropTest, CornersByTool) {
    CImage* src = Source(40, 30, false);
    struct Case {
        const char* name;
        int tool;
        std::vector<CDecoration*> list;
        int edges[4];   // left, right, top, bottom
        CSize size;
        bool result;
        std::vector<CDoublePoint> corners;   // empty: none found
    };
    // With only corner 2 at (50, 40), the right and bottom edges give 47 and 36, and the size 20 x
    // 10 then gives left 27 and top 26. For averaged sides, left is the mean of -1 and -2, which
    // is -1.5 and becomes -2, while right is 11.5 and becomes 12: halves move away from zero.
    std::vector<Case> cases = {
        {"as-is", 0, {}, {}, {}, true, {{0, 0}, {40, 0}, {40, 30}, {0, 30}}},
        {"no rectangle", 1, {}, {}, {}, true, {}},
        {"crop rect", 1, {new CCropRect(CRect{2, 3, 12, 23})}, {}, {}, true, {{2, 3}, {12, 3}, {12, 23}, {2, 23}}},
        {"fixed rect", 2, {new CFixedSizeRect(5, 6, 10, 20)}, {}, {}, true, {{5, 6}, {15, 6}, {15, 26}, {5, 26}}},
        {"corners with edges", 3, Corners({{0, 0}, {40, 0}, {40, 30}, {0, 30}}), {10, 10, 10, 10}, {}, true,
         {{10, 10}, {30, 10}, {30, 20}, {10, 20}}},
        {"three corners", 3, Corners({{0, 0}, {40, 0}, {40, 30}}), {}, {}, false, {}},
        {"squared, fixed size, bottom-right only", 4, {new CCorner(50, 40, 2)}, {0, 3, 0, 4}, {20, 10}, true,
         {{27, 26}, {47, 26}, {47, 36}, {27, 36}}},
        {"squared through averaged sides", 4, Corners({{-1, -2}, {11, -3}, {12, 14}, {-2, 13}}), {}, {}, true,
         {{-2, -3}, {12, -3}, {12, 14}, {-2, 14}}},
        {"squared, no marker", 4, {}, {}, {20, 10}, false, {}},
    };
    for (Case& c : cases) {
        CCropImage* crop = Crop(src, c.tool, c.list);
        crop->SetEdges(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
        crop->SetTrimmedSize(c.size.cx, c.size.cy);
        CDoublePoint p[4];
        bool found[4];
        // The return value alone does not prove there is a region. A missing rectangle returns
        // true with no corner found, so callers must look at found as well; missing corners return
        // false.
        EXPECT_EQ(crop->GetCorners(&crop->m_decorations, p, found), c.result) << c.name;
        if (c.corners.empty()) {
            // With tool 3 some markers do exist, so nothing is demanded of the flags.
            if (c.tool != 3) {
                EXPECT_FALSE(found[0] || found[1] || found[2] || found[3]) << c.name;
            }
            continue;
        }
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(found[i]) << c.name << " " << i;
            EXPECT_EQ(p[i], c.corners[i]) << c.name << " " << i;
        }
    }
}

// A zero in the requested size is filled in from the region. Both zero give the region's own size.
// One zero keeps the proportions, so 0 x 300 on a 400 x 200 region gives 600 x 300. Two given
// numbers are taken as they are, even if that distorts the picture, as with 7 x 9.
TEST_F(CropTest, SizeRules) {
    CImage* src = Source(500, 400, false);
    struct Case {
        CSize requested;
        int w, h;
        CSize stored;
    };
    // A 400 x 200 region.
    const Case cases[] = {
        {{0, 0}, 400, 200, {400, 200}},
        {{0, 300}, 600, 300, {600, 300}},
        {{100, 0}, 100, 50, {100, 50}},
        {{7, 9}, 7, 9, {7, 9}},
    };
    for (const Case& c : cases) {
        CCropImage* crop = Crop(src, 2, {new CFixedSizeRect(10, 10, 400, 200)});
        crop->SetTrimmedSize(c.requested.cx, c.requested.cy);
        EXPECT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
        EXPECT_EQ(crop->GetWidth(), c.w);
        EXPECT_EQ(crop->GetHeight(), c.h);
        // The completed size is written back, so a request of zero is replaced by real numbers
        // after approval.
        EXPECT_EQ(crop->m_sizeTrimmed, c.stored);
    }
    EXPECT_TRUE(m_project.m_host.m_messages.empty());

    // Corners at the photograph's corners with the default edges of 10.
    CCropImage* crop = Crop(src, 3, Corners({{0, 0}, {500, 0}, {500, 400}, {0, 400}}));
    // Edges move the sides inward: 500 - 10 - 10 = 480 and 400 - 10 - 10 = 380.
    crop->SetEdges(10, 10, 10, 10);
    EXPECT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    EXPECT_EQ(crop->GetWidth(), 480);
    EXPECT_EQ(crop->GetHeight(), 380);
}

TEST_F(CropTest, UnusableRegionsAreRefusedWithTheMessage) {
    CImage* src = Source(50, 50, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto rect = [](double x, double y) {
        CCropRect* r = new CCropRect(CRect{0, 0, 10, 10});
        // Overwritten after construction because the integer CRect cannot carry NaN or 1e300.
        r->m_ptCorner[2] = {x, y};
        return r;
    };
    struct Case {
        const char* name;
        int tool;
        std::vector<CDecoration*> list;
        CSize size;
    };
    std::vector<Case> cases = {
        {"no rectangle", 1, {}, {}},
        {"no fixed rectangle", 2, {}, {}},
        {"three corners", 3, Corners({{0, 0}, {10, 0}, {10, 10}}), {}},
        {"zero width", 2, {new CFixedSizeRect(0, 0, 0, 10)}, {0, 5}},
        {"NaN corner", 1, {rect(nan, 10)}, {}},
        {"huge corner", 1, {rect(1e300, 1e300)}, {}},
        {"absurd size", 1, {new CCropRect(CRect{0, 0, 10, 10})}, {2000000000, 2000000000}},
        {"negative size", 1, {new CCropRect(CRect{0, 0, 10, 10})}, {-5, 0}},
    };
    for (Case& c : cases) {
        // The host is shared by the cases, and exactly one message is expected from each.
        m_project.m_host.m_messages.clear();
        CCropImage* crop = Crop(src, c.tool, c.list);
        // The absurd size asks for 4e18 pixels. That count still fits a signed 64-bit integer, but
        // three samples per pixel would not, so the size has to be refused before any byte count
        // is worked out.
        crop->SetTrimmedSize(c.size.cx, c.size.cy);
        EXPECT_FALSE(crop->ApplyDecorations(&crop->m_decorations)) << c.name;
        ASSERT_EQ(m_project.m_host.m_messages.size(), 1u) << c.name;
        EXPECT_EQ(m_project.m_host.m_messages[0].text, kNoRegion);
        EXPECT_EQ(m_project.m_host.m_messages[0].title, "Alert");
        EXPECT_EQ(m_project.m_host.m_messages[0].icon, EMessageIcon::Error);
        // Nothing is allocated for a refused region and the pixels stay defined.
        EXPECT_EQ(crop->GetWidth(), 0) << c.name;
        // Update on a refused image must cope with a size of zero.
        crop->Update(0);
    }
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(CropTest, IdentityTrimSharesTheStore) {
    CImage* src = Source(6, 4, true);
    CCropImage* crop = Crop(src, 0);
    // The size equals the source and tool 0 takes all of it, so no resampling is needed and the
    // 16-bit store can be shared.
    crop->SetTrimmedSize(6, 4);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    crop->Update(0);
    ASSERT_NE(crop->m_pPixels, nullptr);
    EXPECT_EQ(crop->m_pPixels, src->m_pPixels);
    // One reference for the source and one for the cropped image. Writing into the store through
    // either image would change both.
    EXPECT_EQ(src->m_pPixels->m_nRefCount, 2);
    EXPECT_TRUE(m_project.m_host.m_titles.empty());   // no progress window
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(At(crop, x, y, k), Pattern16(x, y, k));
}

TEST_F(CropTest, IdentityTrimCopiesDisplayPixels) {
    CImage* src = Source(5, 3, false);
    CCropImage* crop = Crop(src, 0);
    crop->SetTrimmedSize(5, 3);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    crop->Update(0);
    // Unlike the 16-bit store, the display is not shared: the crop gets its own buffer with equal
    // contents.
    EXPECT_NE(crop->m_pDisplay, src->m_pDisplay);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(At(crop, x, y, k), Pattern8(x, y, k));
}

// A 4 x 3 source turned a quarter: output (i, j) is source (j, 2 - i), and
// samples that would need the source's last row or column are background.
TEST_P(CropModeTest, QuarterTurnedRegion) {
    CImage* src = Source(4, 3, GetParam());
    // Output corner 0 lies on the source's bottom left and corner 1 on its top left. The output
    // width is therefore the source height, 3, and the height is the source width, 4.
    CCropImage* crop = Crop(src, 3, Corners({{0, 3}, {0, 0}, {4, 0}, {4, 3}}));
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    ASSERT_EQ(crop->GetWidth(), 3);
    ASSERT_EQ(crop->GetHeight(), 4);
    // Index and count appear only in the progress title here.
    crop->m_nIndex = 2, crop->m_nCount = 3;
    crop->Update(0);
    EXPECT_EQ(m_project.m_host.m_titles.front(), "Trimming image 2 of 3");
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) {
                // The centre of output (i, j) maps to source x = j + 0.5, y = 2.5 - i, which is
                // pixel (j, 2 - i). Interpolation also reads the next column and row, so j + 1
                // must not pass 3 and 3 - i must not pass 2. That leaves j <= 2 and i >= 1.
                const bool inside = i >= 1 && j <= 2;
                EXPECT_EQ(At(crop, i, j, k), inside ? SourceValue(j, 2 - i, k) : BackgroundValue())
                    << i << "," << j << "," << k;
            }
    // The display's fourth byte must be zero in background pixels too.
    if (!GetParam()) {
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 3; i++) EXPECT_EQ(crop->GetDisplayRow(j)[i * 4 + 3], 0);
    }
}

// A rectangle reaching 2 pixels past the left edge: a plain shift, the
// outside filled with the background.
TEST_P(CropModeTest, RegionPartlyOutside) {
    CImage* src = Source(4, 4, GetParam());
    CCropImage* crop = Crop(src, 1, {new CCropRect(CRect{-2, 0, 2, 4})});
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    ASSERT_EQ(crop->GetWidth(), 4);
    crop->Update(0);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            // Output column i reads source column i - 2, so columns 0 and 1 lie outside. Row 3 is
            // background as well, because it would need a source row 4.
            const bool inside = i >= 2 && j <= 2;
            EXPECT_EQ(At(crop, i, j, 1), inside ? SourceValue(i - 2, j, 1) : BackgroundValue()) << i << "," << j;
        }
    // Sampling maps through the same transform.
    uint16_t s[3], c[3];
    src->Sample16(1.25f, 2.5f, s);
    // The crop starts at -2, so 3.25 in the output is 3.25 - 2 = 1.25 in the source, the point
    // sampled above.
    crop->Sample16(3.25f, 2.5f, c);
    EXPECT_EQ(std::vector<uint16_t>(c, c + 3), std::vector<uint16_t>(s, s + 3));
}

INSTANTIATE_TEST_SUITE_P(Modes, CropModeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pixels45" : "Pixels24"; });

TEST_F(CropTest, InterpolatesBetweenSamples) {
    // Half a pixel to the right: every output sample is the mean of two neighbours.
    CImage* src = Source(4, 3, true);
    CCropImage* crop = Crop(src, 1, {new CCropRect(0.5, 1.5, 3.5, 1.5, 1, 1)});
    crop->SetTrimmedSize(3, 2);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    crop->Update(0);
    // Output (0, 0) centre -> source (1, 1): a = (0, 0)... with fx = 64, fy = 64.
    for (int k = 0; k < 3; k++) {
        const int a = Pattern16(0, 0, k), b = Pattern16(1, 0, k), c = Pattern16(0, 1, k), d = Pattern16(1, 1, k);
        // Fractions count in 128ths of a pixel, so 64 is one half, and the final shift by 14
        // divides by 128 * 128. For k = 0 the samples are 4352, 8448, 4608 and 8704; L is 573440,
        // R is 1097728 and the result 6528, their mean. The 1 added to L rounds only slightly, far
        // less than a half.
        const int L = (c - a) * 64 + 128 * a, R = (d - b) * 64 + 128 * b;
        EXPECT_EQ(At(crop, 0, 0, k), ((R - L) * 64 + 128 * (L + 1)) >> 14);
    }
}

TEST_F(CropTest, DegenerateRegionIsAllBackground) {
    CImage* src = Source(8, 8, true);
    CCropImage* crop = Crop(src, 3, Corners({{3, 3}, {3, 3}, {3, 3}, {3, 3}}));
    // The size must be given, because four equal corners have no extent to take it from and the
    // region would be refused.
    crop->SetTrimmedSize(3, 3);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    crop->Update(0);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) EXPECT_EQ(At(crop, i, j, 0), 0xffff);
    EXPECT_TRUE(m_project.m_host.m_messages.empty());
    CDoublePoint out[4] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, same[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
    double m[3][3];
    // The system has no solution here. The matrix is still filled in, so a caller that goes on
    // with it reads defined numbers.
    EXPECT_FALSE(CCropImage::SolveProjective(out, same, m));
    EXPECT_EQ(m[0][2], 0.0);
    EXPECT_EQ(m[2][2], 1.0);
}

TEST_F(CropTest, SolvesAPerspectiveMapExactlyAtTheCorners) {
    CDoublePoint out[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    CDoublePoint src[4] = {{10, 5}, {120, 15}, {110, 70}, {3, 60}};
    double m[3][3];
    ASSERT_TRUE(CCropImage::SolveProjective(out, src, m));
    for (int i = 0; i < 4; i++) {
        // m[2][2] is fixed at 1, leaving eight unknowns for the eight equations of four corner
        // pairs. Both coordinates are divided by this same denominator, which makes the map a
        // perspective one and not merely affine.
        const double D = m[2][0] * out[i].x + m[2][1] * out[i].y + 1;
        EXPECT_NEAR((m[0][0] * out[i].x + m[0][1] * out[i].y + m[0][2]) / D, src[i].x, 1e-9);
        EXPECT_NEAR((m[1][0] * out[i].x + m[1][1] * out[i].y + m[1][2]) / D, src[i].y, 1e-9);
    }
}

TEST_F(CropTest, NonFiniteCornersGiveBackgroundWithoutUndefinedBehaviour) {
    CImage* src = Source(8, 8, false);
    CCropRect* r = new CCropRect(CRect{0, 0, 4, 4});
    CCropImage* crop = Crop(src, 1, {r});
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    // As if a damaged file had put them there after approval.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300,
                             std::numeric_limits<double>::infinity()};
    for (double v : values) {
        // The size approved earlier stays 4 x 4; only the corner used for the map changes.
        r->m_ptCorner[1] = {v, v};
        // Writing the corner directly does not tell the image anything, so the change has to be
        // announced before Update.
        crop->OnRecipeChanged();
        crop->Update(0);
        for (int i = 0; i < 4; i++) EXPECT_EQ(At(crop, i, 1, 0) >= 0, true);
        uint8_t px[4];
        // Single samples go through the map by their own path and must also survive a position
        // that fits no integer.
        crop->Sample8(1, 1, px);
    }
}

// ---------------------------------------------------------------------------
// Tools and the view

TEST_F(CropTest, SwitchingToTheRectangleCompletesCorners) {
    CImage* src = Source(50, 40, false);
    struct Case {
        const char* name;
        std::vector<int> present;
        bool rect;
    };
    const Case cases[] = {
        {"three", {0, 1, 2}, true},
        {"two opposite", {0, 2}, true},
        {"two adjacent", {0, 1}, false},
    };
    const CPoint at[4] = {{2, 4}, {42, 6}, {44, 36}, {0, 34}};
    for (const Case& c : cases) {
        CFakePanoramaView view;
        // When a view is passed, SetTool reads and replaces the view's decorations and not the
        // image's list.
        for (int i : c.present) view.AddDecoration(new CCorner(at[i].x, at[i].y, i));
        CCropImage* crop = Crop(src, 3);
        crop->SetTool(&view, 1, 0, 0);
        EXPECT_EQ(crop->m_nTool, 1);
        // Two opposite corners fix all four sides. Two adjacent ones say nothing about the
        // opposite side, so the markers go and no rectangle takes their place.
        ASSERT_EQ(view.m_decorations.size(), c.rect ? 1u : 0u) << c.name;
        if (!c.rect) continue;
        CCropRect* r = dynamic_cast<CCropRect*>(view.m_decorations[0]);
        ASSERT_NE(r, nullptr);
        CDoublePoint p[4];
        for (int i = 0; i < 4; i++) p[i] = {double(at[i].x), double(at[i].y)};
        // A missing corner borrows x and y from its neighbours. With three corners p[3] is (2,
        // 36), and averaging the ends of each side gives a rectangle from (2, 5) to (43, 36).
        if (c.present.size() == 3) p[3] = {p[0].x, p[2].y};
        if (c.present.size() == 2) p[1] = {p[2].x, p[0].y}, p[3] = {p[0].x, p[2].y};
        const double left = std::trunc((p[3].x + p[0].x) / 2 + 0.5), top = std::trunc((p[1].y + p[0].y) / 2 + 0.5);
        const double right = std::trunc((p[2].x + p[1].x) / 2 + 0.5), bottom = std::trunc((p[2].y + p[3].y) / 2 + 0.5);
        EXPECT_EQ(r->GetCorner(0), (CDoublePoint{left, top})) << c.name;
        EXPECT_EQ(r->GetCorner(2), (CDoublePoint{right, bottom})) << c.name;
    }
}

TEST_F(CropTest, SwitchingToCornersKeepsTheRegion) {
    CImage* src = Source(80, 80, false);
    CCropImage* crop = Crop(src, 1, {new CCropRect(CRect{10, 20, 50, 60})});
    crop->SetEdges(1, 2, 3, 4);
    crop->m_nNextCorner = 2;
    // Without a view, the image's own decorations are converted.
    crop->SetTool(nullptr, 3, 0, 0);
    EXPECT_EQ(crop->m_nNextCorner, 0);
    ASSERT_EQ(crop->m_decorations.size(), 4u);
    // The markers are set outward by the edges, so that moving inward again gives the old region:
    // left 10 - 1 = 9, right 50 + 2 = 52, top 20 - 3 = 17, bottom 60 + 4 = 64.
    const CPoint expected[4] = {{9, 17}, {52, 17}, {52, 64}, {9, 64}};
    for (CDecoration* d : crop->m_decorations) {
        CCorner* c = dynamic_cast<CCorner*>(d);
        ASSERT_NE(c, nullptr);
        // Looked up by the corner's own number, so the order in the list does not matter.
        EXPECT_EQ(c->GetPosition(), expected[c->GetCorner()]);
    }
    CDoublePoint p[4];
    bool found[4];
    EXPECT_TRUE(crop->GetCorners(&crop->m_decorations, p, found));
    EXPECT_EQ(p[0], (CDoublePoint{10, 20}));
    EXPECT_EQ(p[2], (CDoublePoint{50, 60}));

    // The same tool again changes nothing; the fixed rectangle is renewed.
    crop->SetTool(nullptr, 3, 5, 5);
    EXPECT_EQ(crop->m_decorations.size(), 4u);
    // The rectangle keeps the origin of the old region, (10, 20), and takes its size from the
    // arguments.
    crop->SetTool(nullptr, 2, 30, 20);
    ASSERT_EQ(crop->m_decorations.size(), 1u);
    EXPECT_EQ(crop->m_decorations[0]->GetPosition(), (CPoint{10, 20}));
    EXPECT_EQ(crop->m_decorations[0]->GetSize(), (CSize{30, 20}));
    // Moves the rectangle in place; the trim origin follows it.
    crop->MoveFixedRect(nullptr, 7, 8);
    EXPECT_EQ(crop->m_decorations[0]->GetPosition(), (CPoint{7, 8}));
    EXPECT_EQ(crop->GetTrimOrigin(), (CPoint{7, 8}));
    crop->SetTool(nullptr, 0, 0, 0);
    EXPECT_TRUE(crop->m_decorations.empty());
}

TEST_F(CropTest, TrimOriginWithoutCornerZero) {
    CImage* src = Source(20, 20, false);
    CCropImage* crop = Crop(src, 3, {new CCorner(5, 5, 1)});
    // The origin is the position of corner 0. Another corner does not stand in for it, so the
    // result falls back to (0, 0).
    EXPECT_EQ(crop->GetTrimOrigin(), (CPoint{0, 0}));
    CCropImage* rect = Crop(src, 1, {new CCropRect(CRect{3, 4, 10, 10})});
    EXPECT_EQ(rect->GetTrimOrigin(), (CPoint{3, 4}));
}

// Decides what leaving the view should ask. With nothing changed or nothing placed it returns 1
// without a question. Tool 3 needs all four corners before it offers to crop and otherwise offers
// to discard them; tool 4 is content with one.
TEST_F(CropTest, QueryApplyByTool) {
    CImage* src = Source(20, 20, false);
    struct Case {
        const char* name;
        int tool;
        std::vector<CDecoration*> list;
        bool changed;
        const char* question;   // null: no question, answer 1
    };
    std::vector<Case> cases = {
        {"unchanged", 1, {new CCropRect(CRect{0, 0, 5, 5})}, false, nullptr},
        {"rectangle", 1, {new CCropRect(CRect{0, 0, 5, 5})}, true, "Crop image?"},
        {"no rectangle", 1, {}, true, nullptr},
        {"fixed rectangle", 2, {new CFixedSizeRect(0, 0, 5, 5)}, true, "Crop image?"},
        {"three corners", 3, Corners({{0, 0}, {5, 0}, {5, 5}}), true, "Discard corners?"},
        {"four corners", 3, Corners({{0, 0}, {5, 0}, {5, 5}, {0, 5}}), true, "Crop image?"},
        {"one corner, squared", 4, Corners({{0, 0}}), true, "Crop image?"},
        {"no corner", 3, {}, true, nullptr},
        {"as-is", 0, {}, true, nullptr},
    };
    for (Case& c : cases) {
        CFakePanoramaView view;
        for (CDecoration* d : c.list) view.AddDecorationTail(d);
        view.m_bChanged = c.changed;
        CCropImage* crop = Crop(src, c.tool);
        m_project.m_host.m_messages.clear();
        // The prepared answer differs from 1, so a result of IDNO proves that the user's choice
        // was passed through.
        m_project.m_host.m_answers = {IDNO};
        const int answer = crop->QueryApply(&view);
        if (!c.question) {
            EXPECT_EQ(answer, 1) << c.name;
            EXPECT_TRUE(m_project.m_host.m_messages.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(answer, IDNO) << c.name;
        ASSERT_EQ(m_project.m_host.m_messages.size(), 1u) << c.name;
        const auto& m = m_project.m_host.m_messages[0];
        EXPECT_EQ(m.text, c.question);
        EXPECT_EQ(m.title, "Alert");
        EXPECT_EQ(m.icon, EMessageIcon::Warning);
        EXPECT_EQ(m.buttons, std::string(c.question) == "Discard corners?" ? EMessageButtons::OKCancel
                                                                           : EMessageButtons::YesNoCancel);
    }
}

TEST_F(CropTest, ClicksKeysAndCursors) {
    CImage* src = Source(20, 20, false);
    CFakePanoramaView view;
    CCropImage* crop = Crop(src, 3);
    EXPECT_EQ(crop->OnViewMouseMove(&view, 0, {}), kCursorCornerTopLeft);
    // The new decoration is returned and not added to the view. That is left to the caller, as the
    // next lines do.
    CDecoration* d = crop->OnViewLButtonDown(&view, 0, 3, 4);
    ASSERT_NE(dynamic_cast<CCorner*>(d), nullptr);
    EXPECT_EQ(static_cast<CCorner*>(d)->GetCorner(), 0);
    view.AddDecoration(d);
    const CursorId byIndex[4] = {kCursorCornerTopLeft, kCursorCornerTopRight, kCursorCornerBottomRight,
                                 kCursorCornerBottomLeft};
    EXPECT_EQ(crop->OnViewMouseMove(&view, 0, {}), byIndex[1]);
    // The space bar, key 32, steps through the corners and wraps: i = 2 and 3 give cursors 2 and
    // 3, and i = 4 returns to corner 0.
    for (int i = 2; i < 5; i++) EXPECT_EQ(crop->OnViewKeyDown(&view, 32, 1, 0, {}), byIndex[i % 4]);
    EXPECT_EQ(crop->m_nNextCorner, 0);
    EXPECT_EQ(crop->OnViewKeyDown(&view, 'A', 1, 0, {}), kNoCursor);
    // Corner 0 exists: the click moves it.
    EXPECT_EQ(crop->OnViewLButtonDown(&view, 0, 9, 9), d);
    EXPECT_EQ(d->GetPosition(), (CPoint{9, 9}));

    CCropImage* rect = Crop(src, 1);
    CFakePanoramaView view1;
    EXPECT_EQ(rect->OnViewMouseMove(&view1, 0, {}), kCursorCropRect);
    CDecoration* r = rect->OnViewLButtonDown(&view1, 0, 5, 6);
    ASSERT_NE(dynamic_cast<CCropRect*>(r), nullptr);
    view1.AddDecoration(r);
    // Only one rectangle may exist. The second click creates nothing, and the placing cursor is
    // gone too.
    EXPECT_EQ(rect->OnViewLButtonDown(&view1, 0, 5, 6), nullptr);
    EXPECT_EQ(rect->OnViewMouseMove(&view1, 0, {}), kNoCursor);
    EXPECT_EQ(rect->OnViewKeyDown(&view1, 32, 1, 0, {}), kNoCursor);

    CCropImage* fixed = Crop(src, 2);
    // A click places a rectangle of this size with its top left at the point, so no dragging is
    // needed.
    fixed->m_sizeFixedRect = {8, 6};
    CFakePanoramaView view2;
    EXPECT_EQ(fixed->OnViewMouseMove(&view2, 0, {}), kCursorFixedRect);
    CDecoration* f = fixed->OnViewLButtonDown(&view2, 0, 1, 2);
    ASSERT_NE(dynamic_cast<CFixedSizeRect*>(f), nullptr);
    EXPECT_EQ(f->GetSize(), (CSize{8, 6}));
    // Not handed to a view or an image, so the test has to delete it.
    delete f;
}

// ---------------------------------------------------------------------------
// Thumbnails, copies, record, entry points

TEST_F(CropTest, ThumbnailOfSquaredCornersIsARectangleImage) {
    CImage* src = Source(400, 300, false);
    CCropImage* crop = Crop(src, 4, Corners({{10, 10}, {390, 10}, {390, 290}, {10, 290}}));
    // Zero in both directions takes the region's own size, 380 x 280. That exceeds the 100 x 100
    // box, so a separate thumbnail image is needed.
    crop->SetTrimmedSize(0, 0);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    CCropImage* t = dynamic_cast<CCropImage*>(crop->GetThumbnail(100, 100, 0));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t, crop);
    // The squared corners are turned into one rectangle, so the thumbnail uses tool 1 although its
    // parent uses tool 4.
    EXPECT_EQ(t->m_nTool, 1);
    EXPECT_EQ(t->GetName(), "trimmed thumbnail");
    EXPECT_FALSE(t->m_bFlagA);
    EXPECT_FALSE(t->m_bFlagB);
    ASSERT_EQ(t->m_decorations.size(), 1u);
    EXPECT_NE(dynamic_cast<CCropRect*>(t->m_decorations[0]), nullptr);
    EXPECT_EQ(t->GetWidth(), crop->ThumbnailWidth(100, 100, 0));
    EXPECT_EQ(t->m_sizeTrimmed, (CSize{t->GetWidth(), t->GetHeight()}));
    // The second request returns the same object, so callers must not treat the result as a fresh
    // copy.
    EXPECT_EQ(crop->GetThumbnail(100, 100, 0), t);   // kept while it fits
    // A recipe change empties its decorations: the next request makes a new one.
    crop->PropagateRecipeChange();
    EXPECT_TRUE(t->m_decorations.empty());
    // An image that fits the box is its own thumbnail.
    CCropImage* small = Crop(src, 0);
    small->SetTrimmedSize(40, 30);
    ASSERT_TRUE(small->ApplyDecorations(&small->m_decorations));
    EXPECT_EQ(small->GetThumbnail(100, 100, 0), small);
}

TEST_F(CropTest, RecordRoundTripAndDamagedValues) {
    CImage* src = Source(40, 30, false);
    CCropImage* crop = Crop(src, 3, Corners({{0, 0}, {40, 0}, {40, 30}, {0, 30}}));
    crop->SetEdges(1, 2, 3, 4);
    crop->SetTrimmedSize(37, 23);
    crop->m_nNextCorner = 2;
    crop->m_sizeFixedRect = {5, 6};
    crop->SetFlagB(false);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));

    CArchive out(CArchive::store);
    out.m_pDocument = Doc();
    out.WriteObject(crop);
    const std::vector<uint8_t> bytes = out.GetBuffer();
    // The own record ends the image's: flag, size, flag, tool, next corner, fixed size, edges.
    const uint8_t* end = bytes.data() + bytes.size();
    // Reads a little-endian 32-bit value by its distance from the end, which spares the test from
    // knowing the length of the image's part. The edges sit at 16, 12, 8 and 4, the fixed size at
    // 24 and 20, the next corner at 28, the tool at 32, one flag at 36 and the trimmed size at 44
    // and 40.
    auto intAt = [&](int fromEnd) {
        const uint8_t* p = end - fromEnd;
        // The top byte is widened to unsigned first, since shifting it as an int could reach the
        // sign bit.
        return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    };
    EXPECT_EQ(intAt(16), 1);
    EXPECT_EQ(intAt(4), 4);
    EXPECT_EQ(intAt(32), 3);
    EXPECT_EQ(intAt(36), 0);   // flag B
    EXPECT_EQ(intAt(40), 23);

    CArchive in(CArchive::load, bytes);
    in.m_pDocument = Doc();
    CCropImage* back = dynamic_cast<CCropImage*>(in.ReadObject(RUNTIME_CLASS(CCropImage)));
    ASSERT_NE(back, nullptr);
    m_project.Add(back);
    // The source is written along with the crop and read back as an object of its own, which needs
    // an owner as well.
    if (back->m_pSource != src) m_project.Add(back->m_pSource);   // read with it
    EXPECT_EQ(back->m_sizeTrimmed, (CSize{37, 23}));
    EXPECT_EQ(back->m_nTool, 3);
    EXPECT_EQ(back->m_nNextCorner, 2);
    EXPECT_EQ(back->m_sizeFixedRect, (CSize{5, 6}));
    EXPECT_EQ(back->m_nEdgeBottom, 4);
    EXPECT_FALSE(back->m_bFlagB);
    EXPECT_TRUE(back->m_bDirty);

    // A damaged tool, size or next corner.
    struct Patch {
        int fromEnd;
        int32_t value;
        bool refused;
    };
    // A tool outside 0 to 4 or a negative size stops the load. A wrong next corner is harmless and
    // is set to 0 instead.
    const Patch patches[] = {{32, 9, true}, {32, -1, true}, {44, -3, true}, {24, -7, true}, {28, 77, false}};
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = bytes;
        uint8_t* at = bad.data() + bad.size() - p.fromEnd;
        for (int i = 0; i < 4; i++) at[i] = uint8_t(uint32_t(p.value) >> (8 * i));
        CArchive load(CArchive::load, bad);
        load.m_pDocument = Doc();
        if (p.refused) {
            EXPECT_THROW(load.ReadObject(RUNTIME_CLASS(CCropImage)), CArchiveException);
            // The image owns the decorations read with it.
            std::vector<CImage*> images;
            // Images are collected first and deleted afterwards. Deleting one also destroys its
            // decorations, which may stand in the same list, and a dynamic_cast on a destroyed
            // object is undefined.
            for (CObject* o : load.GetLoadedObjects())
                if (CImage* i = dynamic_cast<CImage*>(o)) images.push_back(i);
            for (CImage* i : images) delete i;
        } else {
            CCropImage* c = dynamic_cast<CCropImage*>(load.ReadObject(RUNTIME_CLASS(CCropImage)));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->m_nNextCorner, 0);
            // These two were not added to the project, so the test deletes them itself; the source
            // pointer must be read before the crop goes.
            delete c->m_pSource;
            delete c;
        }
    }
}

TEST_F(CropTest, CopiesKeepTheRecipe) {
    CImage* src = Source(40, 30, false);
    CCropImage* crop = Crop(src, 2, {new CFixedSizeRect(1, 2, 10, 10)});
    crop->SetEdges(5, 6, 7, 8);
    crop->SetTrimmedSize(10, 10);
    CCropImage* copy = dynamic_cast<CCropImage*>(crop->Clone());
    ASSERT_NE(copy, nullptr);
    // The copy is a separate image and needs its own place in the project.
    m_project.Add(copy);
    EXPECT_EQ(copy->m_nTool, 2);
    EXPECT_EQ(copy->m_nEdgeTop, 7);
    EXPECT_EQ(copy->m_sizeTrimmed, (CSize{10, 10}));
    EXPECT_EQ(copy->m_decorations.size(), 1u);
}

TEST_F(CropTest, EntryPointsWithoutAView) {
    CImage* photo = Source(60, 40, true);
    photo->SetName("imported");
    Doc()->m_nTrimLeft = Doc()->m_nTrimRight = Doc()->m_nTrimTop = Doc()->m_nTrimBottom = 10;

    CCropImage* asIs = m_project.Add(CCropImage::CreateTrimmed(Doc(), photo, 0));
    EXPECT_EQ(asIs->GetName(), "trimmed");
    ASSERT_TRUE(asIs->Approve());
    EXPECT_EQ(asIs->GetWidth(), 60);
    EXPECT_EQ(asIs->GetRow16(5)[3 * 7 + 1], Pattern16(7, 5, 1));
    // Taking the photograph as it is shares its 16-bit store and copies nothing.
    EXPECT_EQ(asIs->m_pPixels, photo->m_pPixels);

    // Zero asks for the region's own size: 60 - 20 = 40 by 40 - 20 = 20.
    Doc()->m_nTrimWidth = Doc()->m_nTrimHeight = 0;
    CCropImage* corners = m_project.Add(CCropImage::CreateTrimmed(Doc(), photo, 3));
    ASSERT_TRUE(corners->Approve());
    EXPECT_EQ(corners->GetWidth(), 40);
    EXPECT_EQ(corners->GetHeight(), 20);
    EXPECT_EQ(corners->GetRow16(0)[1], Pattern16(10, 10, 1));   // (10.5, 10.5): exactly a sample

    // A crop of a crop: its coordinates refer to asIs, which here matches the photograph pixel for
    // pixel.
    CCropImage* cropped = m_project.Add(CCropImage::CreateCropped(Doc(), asIs, CRect{5, 6, 25, 16}));
    EXPECT_EQ(cropped->GetName(), "cropped");
    ASSERT_TRUE(cropped->Approve());
    EXPECT_EQ(cropped->GetWidth(), 20);
    EXPECT_EQ(cropped->GetHeight(), 10);
    // Output (3, 2) plus the origin (5, 6) is source (8, 8).
    EXPECT_EQ(cropped->GetRow16(2)[3 * 3], Pattern16(8, 8, 0));
    EXPECT_TRUE(m_project.m_host.m_messages.empty());
}

TEST_F(CropTest, ImprovedQualitySamplesThroughTheMap) {
    CImage* src = Source(4, 4, true);
    CCropImage* crop = Crop(src, 1, {new CCropRect(CRect{1, 0, 3, 4})});
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    // Quality 1 takes another path than Update(0). It must also deliver the last source row, which
    // the quick pass replaces with background.
    crop->Update(1);
    EXPECT_EQ(crop->m_nQuality, 1);
    EXPECT_EQ(m_project.m_host.m_titles.front(), "Improving quality");
    // Every output centre maps onto a source centre, the last row included.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 2; x++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(At(crop, x, y, k), Pattern16(x + 1, y, k)) << x << "," << y;
}

// An imported photograph keeps 16-bit samples while the colour tool is on;
// a 24-bit trimmed image of it takes its rendered display, not its store.
TEST_F(CropTest, IdentityTrimOfA16BitPhotographIn24BitMode) {
    Doc()->m_bUse45BitPixels = false;
    Doc()->m_bColorToolDisabled = false;
    CImage* photo = m_project.Add(new CImage);
    photo->SetName("imported");
    FillImage16(photo, 5, 3, Pattern16);
    // Confirms the starting point: the photograph keeps 16-bit samples although the document is in
    // 24-bit mode.
    ASSERT_TRUE(photo->Uses48BitStore());
    CCropImage* crop = Crop(photo, 0);
    crop->SetTrimmedSize(5, 3);
    ASSERT_TRUE(crop->ApplyDecorations(&crop->m_decorations));
    crop->Update(0);
    EXPECT_EQ(crop->m_pPixels, nullptr);
    ASSERT_NE(crop->m_pDisplay, nullptr);
    photo->RenderDisplayAll();
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5 * 4; x++) EXPECT_EQ(crop->GetDisplayRow(y)[x], photo->GetDisplayRow(y)[x]);
}

// Regions from a damaged file turned into another tool's decorations: the
// new decorations keep coordinates whose sums still fit an int.
TEST_F(CropTest, ConvertingADamagedRegionStaysDefined) {
    CImage* src = Source(20, 20, false);
    // 3e9 is the subtle case: finite and ordinary as a double, but above the int limit of
    // 2147483647.
    const double values[] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 3e9};
    for (double v : values) {
        CCropRect* r = new CCropRect(CRect{0, 0, 10, 10});
        for (CDoublePoint& p : r->m_ptCorner) p = {v, -v};
        CCropImage* crop = Crop(src, 1, {r});
        // Going to corners moves the markers outward by the edges, so a coordinate clamped right
        // at the int limit would overflow here.
        crop->SetEdges(100, 100, 100, 100);
        // Each change converts what the one before produced, so the limits must hold through the
        // whole chain of corners, rectangle and fixed rectangle.
        crop->SetTool(nullptr, 3, 0, 0);
        crop->SetTool(nullptr, 1, 0, 0);
        crop->SetTool(nullptr, 2, 50, 50);
        const CPoint origin = crop->GetTrimOrigin();
        // Two values of this size add up to 2000000000, which still fits an int.
        EXPECT_LE(std::abs(origin.x), 1000000000);
        // Called for its arithmetic alone, since the bounds add positions and sizes.
        for (CDecoration* d : crop->m_decorations) d->GetBounds();
    }
}

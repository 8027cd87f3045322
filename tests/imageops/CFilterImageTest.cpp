/*
 * Checks the image filter by running small images with computable pixels through it and comparing
 * single output pixels with values worked out by hand. The fixture builds a source in 24-bit or
 * 45-bit mode, hangs a filter on it, sets type, kernel and normalisation, and applies the
 * decorations before a pixel is read. The pixel mode lives in the shared document, so Source must
 * run before the filter is made and At must read in the same mode. Further tests call the static
 * weight and sharpen functions directly, and cover partial computation, the archive record and the
 * document defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imageops/CFilterImage.h"
#include "platform/CArchive.h"
#include "support/TestProject.h"

namespace {

// The value tells position and channel apart, so a tap taken from the wrong place shows up. It
// wraps at 16 bits: x = 66, y = 0, k = 0 gives 66004, stored as 468. Expected values must
// therefore come from this function and not from the unwrapped formula.
uint16_t Pattern16(int x, int y, int k) { return uint16_t(1000 * x + 100 * y + 10 * k + 4); }
uint8_t Pattern8(int x, int y, int k) { return uint8_t(30 * x + 7 * y + k + 1); }

class FilterTest : public ProjectTest {
protected:
    // A grey of 0 selects the position pattern, so a uniformly black source cannot be requested
    // this way. Setting the document's pixel mode here also decides how At and S behave until the
    // next call.
    CImage* Source(int w, int h, bool b45, uint16_t grey = 0) {
        Doc()->m_bUse45BitPixels = b45;
        CImage* s = m_project.Add(new CImage);
        if (b45)
            FillImage16(s, w, h, [&](int x, int y, int k) { return grey ? grey : Pattern16(x, y, k); });
        else
            FillImage8(s, w, h, [&](int x, int y, int k) { return uint8_t(grey ? grey : Pattern8(x, y, k)); });
        return s;
    }
    // With a null kernel the filter keeps the weights its constructor gave it. Type, kernel and
    // normalisation are set before ApplyDecorations, and a failure there is reported without
    // stopping the test.
    CFilterImage* Filter(CImage* src, int type, const double kernel[5][5], bool normalize = true) {
        CFilterImage* f = m_project.Add(new CFilterImage(src));
        f->SetName("enhanced");
        f->SetFilterType(type);
        if (kernel) f->SetKernel(&kernel[0][0]);
        f->SetNormalize(normalize);
        EXPECT_TRUE(f->ApplyDecorations(&f->m_decorations));
        return f;
    }
    // 45-bit rows hold three 16-bit values per pixel and are read directly. In the other mode the
    // display rows hold four bytes per pixel, and they are rendered first so that the byte read is
    // up to date.
    int At(CImage* img, int x, int y, int k) {
        if (Doc()->m_bUse45BitPixels) return img->GetRow16(y)[x * 3 + k];
        img->RenderDisplayAll();
        return img->GetDisplayRow(y)[x * 4 + k];
    }
    int S(int x, int y, int k) { return Doc()->m_bUse45BitPixels ? Pattern16(x, y, k) : Pattern8(x, y, k); }
};

// The parameter is passed to Source as b45, so each test of this suite runs once per pixel mode.
class FilterModeTest : public FilterTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_P(FilterModeTest, DefaultKernelKeepsUniformGrey) {
    const uint16_t grey = GetParam() ? 0x8642 : 0x80;
    CImage* src = Source(7, 6, GetParam(), grey);
    // The loops below include the border pixels, so a uniform image must also keep its grey where
    // part of the kernel lies outside.
    CFilterImage* f = Filter(src, 2, nullptr);
    f->Update(0);
    EXPECT_EQ(m_project.m_host.m_titles.front(), "Enhancing");
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(At(f, x, y, k), grey) << x << "," << y;
}

// A single weight at K[0][0] of a 5 x 5 kernel: the interior moves two
// pixels down and to the right; at the border the in-image weight is 1 where
// the tap is inside, and 0 (result 0) where it is outside.
TEST_P(FilterModeTest, ShiftedFiveByFiveKernel) {
    CImage* src = Source(7, 6, GetParam());
    double k[5][5] = {};
    k[0][0] = 1;
    // Type 1 uses all 25 weights, which the corner weight needs. The weights add up to 1, so
    // normalisation changes nothing: in 45-bit mode pixel (4, 3), channel 0, must equal source
    // pixel (2, 1), which is 2104.
    CFilterImage* f = Filter(src, 1, k);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(At(f, x, y, c), x >= 2 && y >= 2 ? S(x - 2, y - 2, c) : 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Modes, FilterModeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pixels45" : "Pixels24"; });

TEST_F(FilterTest, NormalisationAndBorderDivision) {
    // Weights 2 at the pixel and 2 at its left neighbour: their sum is 4.
    double k[5][5] = {};
    // The first index is the row and the second the column, so [2][1] is the tap one pixel to the
    // left of the centre.
    k[2][1] = 2, k[2][2] = 2;
    struct Case {
        bool normalize;
        int x, y;
        int expected;   // channel 0, from the 8-bit pattern 30 x + 7 y + 1
    };
    // Interior (3, 2): taps 75 and 105; top border (3, 0): taps 61 and 91,
    // divided by their weight; left border (0, 2): only the own tap, 15.
    const Case cases[] = {
        {true, 3, 2, 90}, {false, 3, 2, 255}, {true, 3, 0, 76},
        {false, 3, 0, 76}, {true, 0, 2, 15}, {false, 0, 2, 15},
    };
    // Unnormalised, the interior gives 2 * 75 + 2 * 105 = 360, clamped to 255; divided by 4 it is
    // 90. At the top border (2 * 61 + 2 * 91) / 4 = 76 with either setting, because border pixels
    // are divided by their in-image weight regardless of the flag.
    for (const Case& c : cases) {
        CImage* src = Source(6, 5, false);
        CFilterImage* f = Filter(src, 0, k, c.normalize);
        EXPECT_EQ(At(f, c.x, c.y, 0), c.expected) << c.normalize << " " << c.x << "," << c.y;
    }
    // Normalised, the 16-bit result is the kernel divided by 4.
    CImage* src = Source(6, 5, true);
    CFilterImage* f = Filter(src, 0, k, true);
    // The two taps are 3214 and 2214, so the expected value is 2714.
    EXPECT_EQ(At(f, 3, 2, 1), int(std::floor((Pattern16(3, 2, 1) + Pattern16(2, 2, 1)) / 2.0 + 0.5)));
}

TEST_F(FilterTest, KernelRangeAndWeights) {
    double k[5][5];
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) k[r][c] = 1;
    struct Case {
        int type;
        bool normalize;
        double inner, outer;
    };
    // Types 0 and 2 use only the inner 3 x 3 weights and zero the outer ring, so the sum is 9.
    // Type 1 uses the full kernel with a sum of 25.
    const Case cases[] = {{0, true, 1 / 9.0, 0}, {2, true, 1 / 9.0, 0}, {1, true, 1 / 25.0, 1 / 25.0},
                          {1, false, 1, 1}, {0, false, 1, 0}};
    for (const Case& c : cases) {
        double w[5][5];
        CFilterImage::Weights(k, c.type, c.normalize, w);
        EXPECT_DOUBLE_EQ(w[2][2], c.inner);
        EXPECT_DOUBLE_EQ(w[1][3], c.inner);
        EXPECT_DOUBLE_EQ(w[0][4], c.outer);
        EXPECT_DOUBLE_EQ(w[2][0], c.outer);
    }
    // A used sum of 0 or less is not normalised.
    double z[5][5] = {};
    // The 5 lies outside the 3 x 3 range of type 0, so the used sum is 1 - 1 = 0. Counting it
    // would give a sum of 5 and scale the weights.
    z[2][2] = 1, z[2][1] = -1, z[0][0] = 5;
    double w[5][5];
    CFilterImage::Weights(z, 0, true, w);
    EXPECT_EQ(w[2][2], 1);
    EXPECT_EQ(w[2][1], -1);
    EXPECT_EQ(w[0][0], 0);
}

TEST_F(FilterTest, SharpenKernel) {
    double k[5][5] = {};
    // Amount 0 must give the identity kernel.
    ASSERT_TRUE(CFilterImage::MakeSharpen(k, 0, true));
    EXPECT_EQ(k[2][2], 1);
    EXPECT_EQ(k[1][1], 0);
    EXPECT_EQ(k[2][1], 0);
    ASSERT_TRUE(CFilterImage::MakeSharpen(k, 3, true));
    // The centre is 1 + amount. Edge neighbours get -amount / (4 + 2 * sqrt(2)) and corners that
    // value divided by sqrt(2), so for amount 3 the neighbours add up to -3 and the total stays 1.
    EXPECT_EQ(k[2][2], 4);
    EXPECT_NEAR(k[1][2], -0.43934, 1e-5);
    EXPECT_NEAR(k[3][3], -0.31066, 1e-5);
    double sum = 0;
    for (int r = 1; r <= 3; r++)
        for (int c = 1; c <= 3; c++) sum += k[r][c];
    EXPECT_NEAR(sum, 1, 1e-12);
    EXPECT_NEAR(k[1][1] / k[1][2], 1 / std::sqrt(2.0), 1e-12);
    // The changed centre serves as a marker: a negative amount must be refused without touching
    // the kernel.
    k[2][2] = 9;
    EXPECT_FALSE(CFilterImage::MakeSharpen(k, -1, true));
    EXPECT_EQ(k[2][2], 9);
    // The default kernel is the one for amount 1 to three decimals.
    CFilterImage f;
    ASSERT_TRUE(CFilterImage::MakeSharpen(k, 1, true));
    for (int i = 0; i < 25; i++) EXPECT_NEAR(f.GetKernel()[i], (&k[0][0])[i], 0.0005);
}

TEST_F(FilterTest, PartialRectangleIsFilteredWithoutProgress) {
    CImage* src = Source(20, 10, false);
    double k[5][5] = {};
    k[2][2] = 1;
    CFilterImage* f = Filter(src, 0, k);
    f->Update(0);
    // The full update above may have set progress titles; clearing them leaves only those of the
    // partial computation.
    m_project.m_host.m_titles.clear();
    f->SetKernel(&k[0][0]);   // forgets what was computed
    EXPECT_TRUE(f->m_rcComputed.IsEmpty());
    f->EnsureRect(3, 2, 4, 3);
    EXPECT_TRUE(m_project.m_host.m_titles.empty());
    // The rectangle is stored as left, right, top, bottom: x = 3 with width 4 ends at 7, and y = 2
    // with height 3 ends at 5, both ends exclusive.
    EXPECT_EQ(f->m_rcComputed, (CPixelRect{3, 7, 2, 5}));
    EXPECT_EQ(f->GetDisplayRow(3)[4 * 4], Pattern8(4, 3, 0));
    // A rectangle reaching outside is clipped.
    f->ComputeRect(-5, -5, 8, 7);
    EXPECT_EQ(f->GetDisplayRow(0)[0], Pattern8(0, 0, 0));
}

TEST_F(FilterTest, DamagedKernelValuesAreClamped) {
    CImage* src = Source(6, 6, true);
    double k[5][5] = {};
    k[2][2] = std::numeric_limits<double>::quiet_NaN();
    // This weight is finite, but the smallest source value is 4, so each product with a pixel
    // already exceeds the range of a double.
    k[2][1] = 1e308;
    k[1][2] = -std::numeric_limits<double>::infinity();
    CFilterImage* f = Filter(src, 0, k, false);
    f->Update(0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) EXPECT_GE(At(f, x, y, 0), 0);
}

TEST_F(FilterTest, RecordRoundTrip) {
    CImage* src = Source(4, 4, false);
    double k[5][5];
    // Multiples of 0.25 are exact in binary, so the weights can be compared for equality after the
    // round trip.
    for (int i = 0; i < 25; i++) (&k[0][0])[i] = i * 0.25 - 3;
    CFilterImage* f = Filter(src, 1, k, false);
    f->SetHorizontalSymmetry(false);
    f->SetSeparable(true);
    f->SetAmount(1.5);

    CArchive out(CArchive::store);
    out.m_pDocument = Doc();
    out.WriteObject(f);
    const std::vector<uint8_t>& bytes = out.GetBuffer();
    // Five flags, the type, the amount and 25 weights end the record.
    const uint8_t* own = bytes.data() + bytes.size() - (5 * 4 + 4 + 8 + 200);
    const int32_t flags[5] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; i++) {
        int32_t v;
        // Copying avoids reading an int32_t through a pointer that may not be aligned for it.
        std::memcpy(&v, own + 4 * i, 4);
        EXPECT_EQ(v, flags[i]) << i;
    }
    double last;
    std::memcpy(&last, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(last, k[4][4]);

    CArchive in(CArchive::load, bytes);
    in.m_pDocument = Doc();
    CFilterImage* back = dynamic_cast<CFilterImage*>(in.ReadObject(RUNTIME_CLASS(CFilterImage)));
    ASSERT_NE(back, nullptr);
    m_project.Add(back);
    // The source travels with the filter and may come back as a separate object, which then has to
    // be added to the project as well.
    if (back->m_pSource != src) m_project.Add(back->m_pSource);
    EXPECT_TRUE(back->m_bDirty);
    EXPECT_EQ(back->GetFilterType(), 1);
    EXPECT_FALSE(back->GetNormalize());
    EXPECT_FALSE(back->GetHorizontalSymmetry());
    EXPECT_TRUE(back->GetSeparable());
    EXPECT_EQ(back->GetAmount(), 1.5);
    EXPECT_EQ(std::vector<double>(back->GetKernel(), back->GetKernel() + 25),
              std::vector<double>(&k[0][0], &k[0][0] + 25));
}

TEST_F(FilterTest, EntryPointWithProjectDefaults) {
    CImage* shown = Source(9, 8, false, 0x40);
    // These values differ from what is set on the filter later, so the test sees both directions:
    // CreateEnhanced reads them from the document and StoreDefaults writes the changed ones back.
    Doc()->m_nFilterType = 0;
    Doc()->m_dFilterAmount = 2.5;
    Doc()->m_bFilterSeparable = true;
    CFilterImage* e = m_project.Add(CFilterImage::CreateEnhanced(Doc(), shown));
    EXPECT_EQ(e->GetName(), "enhanced");
    EXPECT_EQ(e->GetFilterType(), 0);
    EXPECT_EQ(e->GetAmount(), 2.5);
    EXPECT_TRUE(e->GetSeparable());
    ASSERT_TRUE(e->Approve());
    EXPECT_EQ(e->GetWidth(), 9);
    EXPECT_EQ(At(e, 4, 4, 2), 0x40);
    e->SetAmount(0.5);
    e->SetFilterType(1);
    e->StoreDefaults(Doc());
    EXPECT_EQ(Doc()->m_dFilterAmount, 0.5);
    EXPECT_EQ(Doc()->m_nFilterType, 1);
    CFilterImage* copy = dynamic_cast<CFilterImage*>(e->Clone());
    ASSERT_NE(copy, nullptr);
    m_project.Add(copy);
    EXPECT_EQ(copy->GetFilterType(), 1);
    EXPECT_EQ(copy->GetAmount(), 0.5);
}

// The interior goes through a faster path than the border: both must give
// the plain correlation (taps row by row, column by column) there.
TEST_F(FilterTest, InteriorMatchesThePlainSum) {
    struct Size { int w, h; };
    for (Size size : {Size{13, 9}, Size{300, 5}})   // the wide one spans several chunks
    for (int type : {0, 1}) {
        const int W = size.w, H = size.h;
        CImage* src = Source(W, H, true);
        double k[5][5];
        // The weights are multiples of 1/16 between -0.3125 and 0.3125, so the sums are exact and
        // do not depend on the order of addition. Mixed signs also produce negative sums, which
        // must end at 0.
        for (int i = 0; i < 25; i++) (&k[0][0])[i] = ((i * 37) % 11 - 5) * 0.0625;
        CFilterImage* f = Filter(src, type, k, false);
        // The margin is the kernel's reach, and the loops below skip that many pixels on each
        // side. In the image of height 5, type 1 leaves only row 2.
        const int m = CFilterImage::Margin(type);
        for (int y = m; y < H - m; y++)
            for (int x = m; x < W - m; x++)
                for (int c = 0; c < 3; c++) {
                    double v = 0;
                    for (int r = 2 - m; r <= 2 + m; r++)
                        for (int col = 2 - m; col <= 2 + m; col++) v += k[r][col] * Pattern16(x + col - 2, y + r - 2, c);
                    const double t = std::floor(v + 0.5);
                    EXPECT_EQ(At(f, x, y, c), t < 0 ? 0 : t > 65535 ? 65535 : int(t)) << type << " " << x << "," << y;
                }
    }
}

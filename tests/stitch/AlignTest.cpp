/*
 * Builds pairs of overlapping windows cut from one photograph, so the true offset and brightness
 * ratio of each pair are known, and checks what alignment, gain measurement and fine tuning find.
 * A test makes two elements, ties the second to the first as its reference, and then calls Align,
 * ComputeGain or FineTune on the second. Offsets and gains land in the second element, while
 * fine-tuning rectangles land in the reference's decoration list, from which BuildGrid makes the
 * second element's grid. The last suite instead feeds extreme offsets and elements without pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PhotoPairs.h"
#include "image/decorations/CAlignRect.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

class AlignTest : public ProjectTest, public ::testing::WithParamInterface<bool> {
protected:
    // A failed ASSERT here also skips the test body, so no test runs on an empty photograph. The
    // pixel form has to be set before an element is filled, because Element fills its pixels in
    // the same form.
    void SetUp() override {
        ASSERT_FALSE(CPhoto::Rose().rgb.empty());
        Doc()->m_bUse45BitPixels = GetParam();
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
    // A curved-film element over a window of the photograph.
    CAlignableFullFilterImage* Element(int x0, int y0, int w, int h, double gain = 1.0,
                                       int (*shift)(int, int) = nullptr) {
        CImage* pSource = m_project.Add(new CImage);
        pSource->SetName("trimmed");
        FillWindow(pSource, GetParam(), x0, y0, w, h, gain, shift);
        // Source and element are both handed to the project, and no test here deletes them.
        auto* p = m_project.Add(new CAlignableFullFilterImage(pSource));
        p->SetName("alignable");
        return p;
    }
    // The reference is the fixed image: offsets are stored in pImg and count from pRef's top left
    // corner.
    void Pair(CAlignableFullFilterImage* pRef, CAlignableFullFilterImage* pImg, bool autoExposure) {
        pImg->SetReference(pRef);
        pImg->m_bAutoExposure = autoExposure;
        pImg->m_bCenterWeighted = false;
    }
};

TEST_P(AlignTest, CurvedFilmPairsAlignExactly) {
    struct Case { int ox, oy; double gain; bool autoExposure; };
    // The offset equals the difference of the window origins: with {45, 3} the element starts at
    // (45, 12) and the reference at (0, 9), so element pixel (0, 0) shows reference pixel (45, 3).
    // The base row 9 leaves room for negative values, since -4 still starts at row 5.
    const Case cases[] = {{60, 0, 1.0, false}, {45, 3, 1.0, false}, {52, -4, 1.0, true}, {40, 2, 0.75, true}};
    for (const Case& c : cases) {
        auto* pRef = Element(0, 9, 150, 120);
        auto* pImg = Element(c.ox, 9 + c.oy, 150, 120, c.gain);
        Pair(pRef, pImg, c.autoExposure);
        pImg->Align();
        EXPECT_EQ(pImg->m_nOffsetX, c.ox) << c.ox << "," << c.oy;
        EXPECT_EQ(pImg->m_nOffsetY, c.oy) << c.ox << "," << c.oy;
        // Reference / element brightness: about 1 / gain where the pair is matched.
        EXPECT_NEAR(pImg->m_fGainRatio, 1.0 / c.gain, 0.03) << c.gain;
        // The whole correction goes to the element: at gain 0.75 the ratio is about 1.33, m_fGain
        // takes it and the reference stays at 1. This holds with automatic exposure on or off.
        EXPECT_EQ(pImg->m_fReferenceGain, 1.0f);
        EXPECT_EQ(pImg->m_fGain, pImg->m_fGainRatio);
    }
}

TEST_P(AlignTest, FlatFilmPairsAlignWithinAPixelAtTheRightFocalLength) {
    const double f = 90;
    struct Case { double shift, dy; };
    for (Case c : {Case{40, 0}, Case{47, 0}, Case{36, 2}}) {
        CImage* pa = m_project.Add(new CImage);
        CImage* pb = m_project.Add(new CImage);
        pa->SetName("trimmed");
        pb->SetName("trimmed");
        FillPerspective(pa, GetParam(), 100, 100, f, 70, 69);
        FillPerspective(pb, GetParam(), 100, 100, f, 70 + c.shift, 69 + c.dy);
        auto* pRef = m_project.Add(new CAlignableFlatSourceImage(pa));
        auto* pImg = m_project.Add(new CAlignableFlatSourceImage(pb));
        // Both elements get the focal length the pictures were drawn with, so their curvature
        // agrees.
        pRef->m_fFocalLength = pImg->m_fFocalLength = float(f);
        Pair(pRef, pImg, true);
        pImg->Align();
        // A width of 100 at focal length 90 spans 2 * 90 * atan(50 / 90) = 91.3 pixels along the
        // arc, so 91 is the width of the curved form rather than of the flat source.
        EXPECT_EQ(pImg->m_nWidth, 91);
        EXPECT_NEAR(pImg->m_nOffsetX, c.shift, 1) << c.shift;
        EXPECT_NEAR(pImg->m_nOffsetY, c.dy, 1) << c.shift;
    }
}

TEST_P(AlignTest, CancelOrInterruptKeepsThePreviousOffsetAndGains) {
    // Both nonzero request values have to leave the element untouched.
    for (int request : {1, 2}) {
        auto* pRef = Element(0, 9, 150, 120);
        auto* pImg = Element(60, 9, 150, 120);
        Pair(pRef, pImg, true);
        // These values differ from the true answer (60, 0 and a ratio near 1), so a partial result
        // written before the stop would show.
        pImg->m_nOffsetX = 11;
        pImg->m_nOffsetY = -1;
        pImg->m_fGainRatio = 1.5f;
        pImg->m_fReferenceGain = 0.5f;
        pImg->m_fGain = 2.0f;
        CVistaloomApp::Get()->m_nAbortRequest = request;
        pImg->Align();
        // The request lives on the application object, not the project, so it is cleared before
        // the checks; the AlignRobustness suite has no SetUp to do it.
        CVistaloomApp::Get()->m_nAbortRequest = 0;
        EXPECT_EQ(pImg->m_nOffsetX, 11) << request;
        EXPECT_EQ(pImg->m_nOffsetY, -1);
        EXPECT_EQ(pImg->m_fGainRatio, 1.5f);
        EXPECT_EQ(pImg->m_fReferenceGain, 0.5f);
        EXPECT_EQ(pImg->m_fGain, 2.0f);
    }
}

// The middle element is aligned first and then serves as reference. Unchanged buffer addresses
// after the second Align show that its full-size and half-size copies were kept.
TEST_P(AlignTest, ReferenceCopiesAreReused) {
    auto* pA = Element(0, 9, 150, 120);
    auto* pB = Element(30, 9, 150, 120);
    auto* pC = Element(60, 9, 150, 120);
    Pair(pA, pB, false);
    Pair(pB, pC, false);
    pB->Align();
    ASSERT_NE(pB->m_ppPyramid, nullptr);
    EXPECT_EQ(pB->m_nPyramidSize, 128);
    uint16_t* base = pB->m_ppPyramid[0];
    uint16_t* half = pB->m_ppPyramid[1];
    ASSERT_NE(half, nullptr);
    pC->Align();
    EXPECT_EQ(pB->m_ppPyramid[0], base);
    EXPECT_EQ(pB->m_ppPyramid[1], half);
    // The offset is relative to pB, not pA: 60 - 30 = 30.
    EXPECT_EQ(pC->m_nOffsetX, 30);
    EXPECT_EQ(pC->m_nOffsetY, 0);
}

TEST_P(AlignTest, GainWithoutGridMeasuresTheExposureRatio) {
    auto* pRef = Element(0, 9, 150, 120);
    auto* pImg = Element(60, 9, 150, 120, 0.8);
    Pair(pRef, pImg, true);
    // A negative ratio means not yet measured, so ComputeGain has to compare the pixels: 1 / 0.8 =
    // 1.25.
    pImg->m_fGainRatio = -1;
    pImg->ComputeGain(60, 0);
    EXPECT_NEAR(pImg->m_fGainRatio, 1.25, 0.02);
    EXPECT_EQ(pImg->m_ppGrid, nullptr);
    // A measured ratio is reused as it is.
    pImg->m_fGainRatio = 1.7f;
    // The offset (0, 0) is wrong for this pair, so a new measurement here would be unlikely to
    // give 1.7.
    pImg->ComputeGain(0, 0);
    EXPECT_EQ(pImg->m_fGain, 1.7f);
    EXPECT_EQ(pImg->m_fReferenceGain, 1.0f);
}

TEST_P(AlignTest, GainWithGridMeasuresTheExposureRatio) {
    auto* pRef = Element(0, 9, 150, 120);
    auto* pImg = Element(60, 9, 150, 120, 0.8);
    Pair(pRef, pImg, true);
    // ComputeGain is given the offset as arguments, but BuildGrid takes none, so the member is set
    // too.
    pImg->m_nOffsetX = 60;
    // Rectangle coordinates are those of the reference, where the overlap starts at column 60;
    // columns 70 to 120 lie inside it.
    auto* pRect = new CAlignRect(CRect{70, 20, 120, 90});   // no displacement
    pRef->m_decorations.push_back(pRect);
    pImg->m_fGainRatio = -1;
    pImg->ComputeGain(60, 0);
    ASSERT_NE(pImg->m_ppGrid, nullptr);   // built from the rectangle on the way
    EXPECT_NEAR(pImg->m_fGainRatio, 1.25, 0.02);
    EXPECT_EQ(pImg->m_fReferenceGain, 1.0f);
}

TEST_P(AlignTest, ProgressTitlesNameThePair) {
    auto* pRef = Element(0, 9, 150, 120);
    auto* pImg = Element(60, 9, 150, 120);
    Pair(pRef, pImg, false);
    // m_nIndex is the one-based position of the second image, so 2 of 3 gives the pair 1 and 2.
    pImg->m_nIndex = 2;
    pImg->m_nCount = 3;
    pImg->Align();
    Doc()->m_nTileMode = 1;
    Doc()->m_nTiles = 30;
    pImg->FineTune(nullptr);
    const auto& titles = m_project.m_host.m_titles;
    // Titles are compared as whole strings, so the double space in the second one counts.
    for (const char* t : {"Aligning images 1 and 2 of 3", "Fine tuning images 1 and  2 of 3"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), t), titles.end()) << t;
}

// Element rows from 60 down are taken 2 pixels further right in the photograph.
int LowerHalfShift(int, int y) { return y >= 60 ? 2 : 0; }

TEST_P(AlignTest, FineTuneFindsALocalDisplacement) {
    Doc()->m_nTileMode = 1;
    Doc()->m_nTiles = 30;
    auto* pRef = Element(0, 9, 150, 120);
    auto* pImg = Element(60, 9, 150, 120, 1.0, LowerHalfShift);
    Pair(pRef, pImg, false);
    pImg->m_nOffsetX = 60;
    pImg->m_nOffsetY = 0;
    // Deliberately not the pair's true ratio of 1, so that the check after FineTune can tell a
    // restored value from a measured one.
    pImg->m_fGainRatio = 1.25f;
    CFakePanoramaView view;
    pImg->FineTune(&view);
    // Overlap 90 x 120: 3 x 4 tiles of 30 x 30.
    int upper = 0, lower = 0;
    for (CDecoration* d : pRef->m_decorations) {
        auto* r = dynamic_cast<CAlignRect*>(d);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_cx, 27);   // from (x + 1) to (x + tw - 2)
        // The overlap starts at reference column 60 and each rectangle is inset by one, so the
        // left edges are 61, 91 and 121.
        EXPECT_EQ((r->m_x - 61) % 30, 0);
        EXPECT_EQ(r->m_nDy, 0);
        // Tile rows start at 0, 30, 60 and 90, so the shift at row 60 falls on a tile border and
        // no tile mixes both displacements. With the inset, the lower tiles begin at 61.
        if (r->m_y >= 61) {
            EXPECT_EQ(r->m_nDx, -2) << r->m_x << "," << r->m_y;
            lower++;
        } else {
            EXPECT_EQ(r->m_nDx, 0) << r->m_x << "," << r->m_y;
            upper++;
        }
    }
    // Each half has 3 x 2 = 6 tiles; up to two may go without a rectangle.
    EXPECT_GE(upper, 4);
    EXPECT_GE(lower, 4);
    EXPECT_EQ(view.GetDecorations()->size(), pRef->m_decorations.size());
    EXPECT_TRUE(view.m_bChanged);
    EXPECT_EQ(pImg->m_fGainRatio, 1.25f);   // restored after the searches

    // The grid carries the matched offsets (the negated displacements).
    pImg->BuildGrid();
    ASSERT_NE(pImg->m_ppGrid, nullptr);
    // The last grid row lies in the shifted half and row 0 in the unshifted one.
    EXPECT_NEAR(pImg->m_ppGrid[pImg->m_nGridRows - 1][4].dx, 2, 0.3);
    EXPECT_NEAR(pImg->m_ppGrid[0][4].dx, 0, 0.3);
    // Discards the restored 1.25 so that the ratio is measured again, now with the grid in place;
    // the element was filled at gain 1.
    pImg->m_fGainRatio = -1;
    pImg->ComputeGain(60, 0);
    EXPECT_NEAR(pImg->m_fGainRatio, 1.0, 0.02);

    pImg->ClearFineTune(&view);
    EXPECT_TRUE(pRef->m_decorations.empty());
    EXPECT_TRUE(view.GetDecorations()->empty());
    // Without rectangles a rebuild also drops the grid made earlier.
    pImg->BuildGrid();
    EXPECT_EQ(pImg->m_ppGrid, nullptr);
}

TEST_P(AlignTest, FineTuneWithoutViewAndTilesTooLarge) {
    Doc()->m_nTileMode = 1;
    Doc()->m_nTiles = 1000;   // limited to the shorter side (120): 90 / 120 > 0.5 still tiles
    auto* pRef = Element(0, 9, 150, 120);
    auto* pImg = Element(120, 9, 150, 120);
    Pair(pRef, pImg, false);
    pImg->m_nOffsetX = 120;   // overlap 30 x 120: 30 / 120 is not above 0.5
    pImg->FineTune(nullptr);
    EXPECT_TRUE(pRef->m_decorations.empty());
}

// Runs each AlignTest case twice; the parameter sets both the document's pixel form and the form
// the windows are filled in.
INSTANTIATE_TEST_SUITE_P(PixelForms, AlignTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "48bit" : "24bit"; });

}  // namespace

namespace {

// Offsets from a damaged project file and images without pixels.
TEST(AlignRobustness, AbsurdOffsetsAndEmptyImages) {
    CTestProject project;
    CAlignableFullFilterImage* pRef = project.Add(new CAlignableFullFilterImage);
    CAlignableFullFilterImage* pImg = project.Add(new CAlignableFullFilterImage);
    pImg->SetReference(pRef);
    pRef->m_nWidth = pImg->m_nWidth = 100;
    pRef->m_nHeight = pImg->m_nHeight = 50;
    // Adding the width of 100 to INT32_MAX overflows an int, while 1 << 30 survives that but not
    // doubling. Overlap sizes must still come out as zero or less.
    for (int offset : {INT32_MAX, INT32_MIN, 1 << 30}) {
        pImg->m_nOffsetX = pImg->m_nOffsetY = offset;
        EXPECT_LE(pImg->GetOverlapWidth(), 0);
        EXPECT_LE(pImg->GetOverlapHeight(), 0);
        pImg->BuildGrid();
        pImg->FineTune(nullptr);
        // Asks for a measurement that has no overlap to work on; the gain then falls back to 1.
        pImg->m_fGainRatio = -1;
        pImg->ComputeGain(offset, offset);
        EXPECT_EQ(pImg->m_fGain, 1.0f);
    }
    // No pixels at all: alignment leaves the offset alone.
    pImg->m_nOffsetX = 7;
    pImg->m_nOffsetY = 0;
    // At offset (7, 0) the sizes alone would give an overlap of 93 x 50, so it is the lack of
    // pixels that is tested here.
    pImg->Align();
    EXPECT_EQ(pImg->m_nOffsetX, 7);
}

}  // namespace

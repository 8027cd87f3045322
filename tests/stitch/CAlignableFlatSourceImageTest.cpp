/*
 * Checks an image element that resamples a flat source picture so that equal steps in the output
 * are equal steps of angle, with the step set by the focal length. The fixture builds a source and
 * an element over it in 48-bit or 24-bit mode; tests then set fields, call Update and read rows
 * back, or sample single points. Update computes again when the focal length differs from the one
 * last used. The abort request lives in the global application object, so tests put it back to 0
 * after use.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/TestProject.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/WarpExpectations.h"

namespace {

using namespace WarpExpectations;

class WarpTest : public ProjectTest {
protected:
    void Make(bool b48) {
        // The mode goes in before any pixels, so that the fill and the later Update work in the
        // same format.
        Doc()->m_bUse45BitPixels = b48;
        m_pSource = m_project.Add(new CImage);
        m_pSource->SetName("trimmed");
        if (b48) FillImage16(m_pSource, kWidth, kHeight, P16);
        else FillImage8(m_pSource, kWidth, kHeight, P8);
        m_pWarped = m_project.Add(new CAlignableFlatSourceImage(m_pSource));
        m_pWarped->SetName("warped");
        m_pWarped->m_fFocalLength = kFocal;
    }
    CImage* m_pSource = nullptr;
    CAlignableFlatSourceImage* m_pWarped = nullptr;
};

TEST_F(WarpTest, ConstructionState) {
    Make(true);
    EXPECT_TRUE(m_pWarped->m_bMaskNoData);
    EXPECT_TRUE(m_pWarped->m_bHasRecipe);
    EXPECT_TRUE(m_pWarped->m_bDirty);
    EXPECT_EQ(m_pWarped->m_fWarpedFocalLength, -1.0f);
    EXPECT_EQ(m_pWarped->m_nMaxDimension, 11);
    EXPECT_EQ(m_pWarped->GetOutputWidth(), kWarpedWidth);
    EXPECT_EQ(m_pWarped->GetOutputHeight(), kHeight);
    m_pWarped->m_fFocalLength = 0;
    // A focal length of 0 turns the warp off, so the width is the source's 10 again rather than 9,
    // without an Update in between.
    EXPECT_EQ(m_pWarped->GetOutputWidth(), kWidth);
}

TEST_F(WarpTest, Warps48BitPixels) {
    Make(true);
    m_pWarped->Update(0);
    ASSERT_EQ(m_pWarped->m_nWidth, kWarpedWidth);
    ASSERT_EQ(m_pWarped->m_nHeight, kHeight);
    EXPECT_FALSE(m_pWarped->m_bDirty);
    EXPECT_EQ(m_pWarped->m_fWarpedFocalLength, kFocal);
    EXPECT_EQ(m_pWarped->m_rcComputed, (CPixelRect{0, kWarpedWidth, 0, kHeight}));
    EXPECT_EQ(m_pWarped->m_nMaxDimension, 11);
    for (int j = 0; j < kHeight; j++) {
        const uint16_t* row = m_pWarped->GetRow16(j);
        for (int i = 0; i < kWarpedWidth; i++) {
            // A negative table entry stands for a pixel with no source data. The middle sample is
            // compared, clear of the no-data mark, which sits in bit 0 of the outer samples.
            if (kExpected16[j][i] < 0) EXPECT_EQ(row[i * 3 + 1], 0xffff) << j << "," << i;
            else EXPECT_EQ(row[i * 3 + 1], kExpected16[j][i]) << j << "," << i;
        }
    }
    EXPECT_EQ(m_project.m_host.m_strTitle, "Warping");
}

TEST_F(WarpTest, Warps24BitPixels) {
    Make(false);
    m_pSource->m_nIndex = 2;
    m_pSource->m_nCount = 3;
    m_pWarped->Update(0);
    for (int j = 0; j < kHeight; j++) {
        const uint8_t* row = m_pWarped->GetDisplayRow(j);
        for (int i = 0; i < kWarpedWidth; i++) {
            if (kExpected8[j][i] < 0) {
                EXPECT_EQ(row[i * 4 + 2], 0xff);
                // Here the mark has a byte of its own: 1 for a pixel the warp found no source for,
                // 0 for data.
                EXPECT_EQ(row[i * 4 + 3], 1) << j << "," << i;
            } else {
                EXPECT_EQ(row[i * 4 + 2], kExpected8[j][i]) << j << "," << i;
                EXPECT_EQ(row[i * 4 + 3], 0);
            }
        }
    }
    const auto& titles = m_project.m_host.m_titles;
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Warping image 2 of 3"), titles.end());
}

TEST_F(WarpTest, NewFocalLengthWarpsAgain) {
    Make(true);
    m_pWarped->Update(0);
    const uint16_t* before = m_pWarped->GetRow16(5);
    // The value is copied now because the second warp may replace the pixel memory that before
    // points into.
    const uint16_t first = before[3 * 4 + 1];
    // Unchanged focal length and clean pixels: nothing is recomputed.
    m_pWarped->Update(0);
    EXPECT_EQ(m_pWarped->GetRow16(5), before);
    m_pWarped->m_fFocalLength = 5;   // 2 * 5 * atan(1) + 0.5 -> 8 columns
    m_pWarped->Update(0);
    EXPECT_EQ(m_pWarped->m_nWidth, 8);
    EXPECT_EQ(m_pWarped->m_fWarpedFocalLength, 5.0f);
    EXPECT_NE(m_pWarped->GetRow16(5)[3 * 4 + 1], first);
}

TEST_F(WarpTest, CancelStopsBetweenRows) {
    Make(true);
    CVistaloomApp::Get()->m_nAbortRequest = 2;
    m_pWarped->Update(0);
    CVistaloomApp::Get()->m_nAbortRequest = 0;
    // The rows keep the allocation's fill.
    EXPECT_EQ(m_pWarped->GetRow16(5)[3 * 4 + 1], 0xffff);
}

TEST_F(WarpTest, CancelledWarpLeavesEveryUnreachedPixelBackground) {
    // The warp skips the allocation's fill, so it must fill what it does not
    // reach itself, whatever memory the allocation reused.
    for (bool b48 : {true, false}) {
        Make(b48);
        CVistaloomApp::Get()->m_nAbortRequest = 2;
        m_pWarped->Update(0);
        CVistaloomApp::Get()->m_nAbortRequest = 0;
        for (int y = 0; y < kHeight; y++)
            for (int s = 0; s < kWarpedWidth * (b48 ? 3 : 4); s++) {
                // All samples are checked, the fourth byte included. It is 0xff in an unreached
                // pixel, against 1 where a finished warp has no source data.
                const int v = b48 ? m_pWarped->GetRow16(y)[s] : m_pWarped->GetDisplayRow(y)[s];
                ASSERT_EQ(v, b48 ? 0xffff : 0xff) << b48 << " " << y << " " << s;
            }
    }
}

TEST_F(WarpTest, PointSampler) {
    Make(true);
    uint16_t out[3], expect[3];
    // Outside (bounds inclusive): background with the mark.
    for (auto [x, y] : {std::pair{-0.01f, 5.f}, {9.01f, 5.f}, {4.f, -0.01f}, {4.f, 11.01f}}) {
        m_pWarped->Sample16(x, y, out);
        EXPECT_EQ(out[1], 0xffff) << x << "," << y;
    }
    // The centre maps to the source's centre.
    m_pWarped->Sample16(4.5f, 5.5f, out);
    // The widths differ, 9 against 10, so the centre moves from 4.5 to 5.0; both heights are 11,
    // so y stays 5.5.
    m_pSource->Sample16(5.0f, 5.5f, expect);
    EXPECT_EQ(out[1], expect[1]);
    // A point at x = W' is still mapped: t = f tan((9 - 4.5) / f).
    const double f = kFocal, t = f * std::tan(4.5 / f);
    // The row is an angle too: 2.5 rows above the centre is the angle 2.5 / f, projected at the
    // slant distance sqrt(f * f + t * t) of that column, so rows bend more towards the sides.
    const double sy = std::sqrt(f * f + t * t) * std::tan((3.0 - 5.5) / f) + 5.5;
    m_pWarped->Sample16(9.0f, 3.0f, out);
    m_pSource->Sample16(float(t + 5.0), float(sy), expect);
    EXPECT_EQ(out[1], expect[1]);
    // Without a focal length the point goes straight to the source.
    m_pWarped->m_fFocalLength = 0;
    m_pWarped->Sample16(2.25f, 7.75f, out);
    m_pSource->Sample16(2.25f, 7.75f, expect);
    EXPECT_EQ(out[1], expect[1]);
}

}  // namespace

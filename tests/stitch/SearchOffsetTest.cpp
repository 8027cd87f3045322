#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "project/CPanoramaDoc.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignKernels.h"
#include "stitch/CAlignableFullFilterImage.h"

namespace {

// A reduced copy: a x b pixels of three 16-bit samples, rows top-down.
using Buffer = std::vector<uint16_t>;

uint32_t Next(uint32_t& s) { return s = s * 1664525u + 1013904223u; }

// Smooth random texture (even samples: no marks).
Buffer Texture(int a, int b, uint32_t seed) {
    Buffer t(size_t(a) * b * 3);
    for (auto& v : t) v = uint16_t((Next(seed) >> 16) & 0xfffe);
    Buffer s(t.size());
    for (int y = 0; y < b; y++)
        for (int x = 0; x < a; x++)
            for (int c = 0; c < 3; c++) {
                int sum = 0, n = 0;
                for (int k = -1; k <= 1; k++)
                    if (x + k >= 0 && x + k < a) { sum += t[(size_t(y) * a + x + k) * 3 + c]; n++; }
                s[(size_t(y) * a + x) * 3 + c] = uint16_t((sum / n) & 0xfffe);
            }
    return s;
}

// B(x, y) = gain * A(x + sx, y + sy) where that lies inside A, else other texture.
Buffer Shifted(const Buffer& A, int a, int b, int sx, int sy, double gain) {
    Buffer B = Texture(a, b, 99);
    for (int y = 0; y < b; y++)
        for (int x = 0; x < a; x++) {
            int ax = x + sx, ay = y + sy;
            if (ax < 0 || ay < 0 || ax >= a || ay >= b) continue;
            for (int c = 0; c < 3; c++)
                B[(size_t(y) * a + x) * 3 + c] = uint16_t(int(A[(size_t(ay) * a + ax) * 3 + c] * gain) & 0xfffe);
        }
    return B;
}

class SearchOffsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_img.m_pDoc = &m_doc;
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
    void TearDown() override { m_img.m_pDoc = nullptr; }

    // One level (f >= a): returns the offset found.
    std::pair<int, int> Search(Buffer& A, Buffer& B, int a, int b, bool d, int h, int l, bool m) {
        uint16_t* pa[2] = {A.data(), nullptr};
        uint16_t* pb[2] = {B.data(), nullptr};
        int dx = 0, dy = 0;
        m_img.SearchOffset(pa, pb, a, b, dx, dy, d, true, a, a, h, l, m);
        return {dx, dy};
    }

    CPanoramaDoc m_doc;
    CAlignableFullFilterImage m_img;
};

TEST_F(SearchOffsetTest, FindsKnownShifts) {
    struct Case { int sx, sy; double gain; bool autoExposure; bool centre; };
    const Case cases[] = {
        {5, 1, 1.0, false, true}, {9, -2, 1.0, false, false}, {3, 0, 1.0, true, true},
        {7, 2, 0.7, true, true},  {12, -1, 0.8, true, false},
    };
    const int a = 24, b = 24;
    for (const Case& c : cases) {
        Buffer A = Texture(a, b, 7);
        Buffer B = Shifted(A, a, b, c.sx, c.sy, c.gain);
        m_img.m_bAutoExposure = c.autoExposure;
        EXPECT_EQ(Search(A, B, a, b, c.centre, 10, 90, true), std::make_pair(c.sx, c.sy))
            << c.sx << "," << c.sy << " gain " << c.gain;
    }
}

TEST_F(SearchOffsetTest, EqualMeasuresKeepTheEarlierCandidate) {
    // Flat buffers: every candidate measures 0, so the first one tried wins:
    // the smallest dy, then the smallest dx that the skip rules let through.
    const int a = 16, b = 16;
    Buffer A(a * b * 3, 20000), B(a * b * 3, 20000);
    // Rightward: dx starts at 16 - 14 = 2 with dy in -2..2; dx = 1 overlaps 15 > 14 columns.
    EXPECT_EQ(Search(A, B, a, b, true, 10, 90, true), std::make_pair(2, -2));
    // Both ways: ranges are min(g, f - 1) = 15 around (2, 0); dx = -13 overlaps 3 columns.
    EXPECT_EQ(Search(A, B, a, b, true, 10, 90, false), std::make_pair(-13, -15));
}

TEST_F(SearchOffsetTest, SkipRules) {
    const int a = 24, b = 24;
    Buffer A = Texture(a, b, 3);
    Buffer same = A;
    // Identical buffers: offset 0 is found when allowed...
    EXPECT_EQ(Search(A, same, a, b, false, 0, 100, false), std::make_pair(0, 0));
    // ...but a rightward search never chooses dx <= 0,
    EXPECT_GE(Search(A, same, a, b, false, 0, 100, true).first, 1);
    // and an overlap above the maximum (24 > 21 columns) is not a candidate.
    EXPECT_NE(Search(A, same, a, b, false, 0, 90, false), std::make_pair(0, 0));
    // A true shift whose overlap is below the minimum is not found.
    Buffer B = Shifted(A, a, b, 20, 0, 1.0);
    EXPECT_EQ(Search(A, B, a, b, false, 10, 100, true), std::make_pair(20, 0));
    EXPECT_NE(Search(A, B, a, b, false, 25, 100, true).first, 20);
}

TEST_F(SearchOffsetTest, CoarsestLevelStartFollowsTheMaximumOverlap) {
    // Nothing can be measured (a 2 x 2 buffer with a search range of 0 at the
    // coarsest level), so the start is returned: a - trunc(a * l / 100).
    struct Case { int l; int expected; };
    for (Case c : {Case{100, 0}, Case{50, 1}}) {
        Buffer A(2 * 2 * 3, 1), B(2 * 2 * 3, 1);  // every pixel marked
        uint16_t* pa[2] = {A.data(), nullptr};
        uint16_t* pb[2] = {B.data(), nullptr};
        int dx = 99, dy = 99;
        m_img.SearchOffset(pa, pb, 2, 2, dx, dy, false, true, 2, 2, 0, c.l, false);
        EXPECT_EQ(dx, c.expected);
        EXPECT_EQ(dy, 0);
    }
}

TEST_F(SearchOffsetTest, CancelStopsBetweenCandidates) {
    const int a = 24, b = 24;
    Buffer A = Texture(a, b, 7);
    Buffer B = Shifted(A, a, b, 5, 1, 1.0);
    CVistaloomApp::Get()->m_nAbortRequest = 2;
    // No candidate is measured: the coarsest start (24 - 21, 0) comes back.
    EXPECT_EQ(Search(A, B, a, b, true, 10, 90, true), std::make_pair(3, 0));
    CVistaloomApp::Get()->m_nAbortRequest = 0;
}

TEST(AlignKernels, MarkedPairsAndWeights) {
    // Two pixels per row; the second own pixel is marked (bit 0 of the third sample).
    uint16_t ref[6] = {10, 10, 10, 50, 50, 50};
    uint16_t own[6] = {12, 12, 12, 0, 0, 1};
    const uint16_t* rr[1] = {ref};
    const uint16_t* ro[1] = {own};
    AlignKernels::COverlap o = AlignKernels::Overlap(2, 1, 2, 1, 0, 0);
    float w[2] = {0.5f, 1.0f};
    double P = 0, R = 0;
    AlignKernels::Measure<uint16_t, 3, 2>(rr, ro, o, w, false, true, 1.0, 1.0, P, R);
    EXPECT_DOUBLE_EQ(P, 0.5 * 3 * 4);   // only the first pair: 3 samples, (10 - 12)^2
    EXPECT_DOUBLE_EQ(R, 1.5);
    P = R = 0;
    AlignKernels::Measure<uint16_t, 3, 2>(rr, ro, o, w, false, false, 1.0, 1.0, P, R);
    EXPECT_DOUBLE_EQ(P, 6 + 50 * 50 * 2 + 49 * 49);
    EXPECT_DOUBLE_EQ(R, 4.5);
}

TEST(AlignKernels, OverlapPairsRowsAndColumns) {
    struct Case { int j, i; int rows, cols, refRow0, ownRow0, refCol0, ownCol0; };
    const Case cases[] = {{3, 2, 8, 7, 2, 0, 3, 0}, {-4, -1, 9, 6, 0, 1, 0, 4}, {0, 0, 10, 10, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        AlignKernels::COverlap o = AlignKernels::Overlap(10, 10, 10, 10, c.j, c.i);
        EXPECT_EQ(o.rows, c.rows);
        EXPECT_EQ(o.cols, c.cols);
        EXPECT_EQ(o.refRow0, c.refRow0);
        EXPECT_EQ(o.ownRow0, c.ownRow0);
        EXPECT_EQ(o.refCol0, c.refCol0);
        EXPECT_EQ(o.ownCol0, c.ownCol0);
    }
    // Row tent over 3 rows, centred between whole rows.
    EXPECT_FLOAT_EQ(AlignKernels::RowTent(0, 3), 1.0f / 3);
    EXPECT_FLOAT_EQ(AlignKernels::RowTent(1, 3), 1.0f);
    EXPECT_FLOAT_EQ(AlignKernels::RowTent(2, 3), 1.0f / 3);
}

}  // namespace

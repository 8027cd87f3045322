#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "project/CVistaloomApp.h"
#include "image/CImage.h"
#include "stitch/AlignKernels.h"
#include "stitch/CCandidateBatch.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "support/TestProject.h"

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
    // Two pixels in one row; the second own pixel is marked (bit 0 of the third sample).
    const uint16_t ref[6] = {10, 10, 10, 50, 50, 50};
    const uint16_t own[6] = {12, 12, 12, 0, 0, 1};
    const int js[1] = {0};
    CCandidateBatch batch;
    batch.Gather(ref, own, 2, 1, 0, js, 1, false, true);
    const float w[2] = {0.5f, 1.0f};
    double P = 0, R = 0;
    batch.Measure(0, w, 1.0, 1.0, P, R);
    EXPECT_DOUBLE_EQ(P, 0.5 * 3 * 4);   // only the first pair: 3 samples, (10 - 12)^2
    EXPECT_DOUBLE_EQ(R, 1.5);
    batch.Measure(0, w, 2.0, 0.5, P, R);
    EXPECT_DOUBLE_EQ(P, 0.5 * 3 * 14 * 14);   // (2 * 10 - 0.5 * 12)^2
    EXPECT_DOUBLE_EQ(R, 1.5);
    // The brightness sums take every pair, marked or not.
    double SA = 0, SB = 0, S = 0;
    batch.Brightness(0, w, SA, SB, S);
    EXPECT_DOUBLE_EQ(SA, 1 + 3 * (0.5 * 10 + 1.0 * 50));
    EXPECT_DOUBLE_EQ(SB, 1 + 3 * (0.5 * 12 + 1.0 * 0));
    EXPECT_DOUBLE_EQ(S, 3 * 1.5);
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
}

TEST(AlignKernels, RowTentIsCentredBetweenWholeRows) {
    // One column of 3 rows, every pair differing by 2 in each sample: the
    // tent weighs the rows 1/3, 1, 1/3.
    const uint16_t ref[9] = {10, 10, 10, 10, 10, 10, 10, 10, 10};
    const uint16_t own[9] = {12, 12, 12, 12, 12, 12, 12, 12, 12};
    const int js[1] = {0};
    CCandidateBatch batch;
    batch.Gather(ref, own, 1, 3, 0, js, 1, true, true);
    const float w[1] = {1.0f};
    double P = 0, R = 0;
    batch.Measure(0, w, 1.0, 1.0, P, R);
    EXPECT_DOUBLE_EQ(P, 12 * (1.0 / 3 + 1 + 1.0 / 3));
    EXPECT_DOUBLE_EQ(R, 3 * (1.0 / 3 + 1 + 1.0 / 3));
}

// ---- base copies ------------------------------------------------------------

class BaseCopyTest : public ProjectTest {
protected:
    // An element over a w x h source whose three samples are f(x, y) (8-bit
    // values in 24-bit mode); returns its m x m base copy (freed by the caller).
    std::vector<uint16_t> BaseCopy(bool b48, int w, int h, int m, const std::function<int(int, int)>& f) {
        Doc()->m_bUse45BitPixels = b48;
        CImage* pSource = m_project.Add(new CImage);
        if (b48)
            FillImage16(pSource, w, h, [&](int x, int y, int) { return uint16_t(f(x, y)); });
        else
            FillImage8(pSource, w, h, [&](int x, int y, int) { return uint8_t(f(x, y)); });
        auto* p = m_project.Add(new CAlignableFullFilterImage(pSource));
        p->Update(0);
        uint16_t* copy = p->MakeBaseCopy(m);
        std::vector<uint16_t> out(copy, copy + size_t(m) * m * 3);
        CAllocator::Free(copy);
        return out;
    }
};

// Position of output k of m over n source pixels, 7 fraction bits; -1: an edge pixel repeated.
std::pair<int, int> Tap(int k, int n, int m) {
    const int64_t p = (int64_t(k) * n * 128 + int64_t(n) * 64) / m - 64;
    if (p < 0) return {0, -1};
    if ((p >> 7) >= n - 1) return {n - 1, -1};
    return {int(p >> 7), int(p & 127)};
}

// The 7-bit bilinear steps one output sample at a time.
int PlainSample(const std::function<int(int, int)>& f, int w, int h, int m, int kx, int ky) {
    const auto [x, fx] = Tap(kx, w, m);
    const auto [y, fy] = Tap(ky, h, m);
    if (fx >= 0 && fy >= 0) {
        const int v0 = (f(x, y + 1) - f(x, y)) * fy + f(x, y) * 128;
        const int v1 = (f(x + 1, y + 1) - f(x + 1, y)) * fy + f(x + 1, y) * 128;
        return ((v1 - v0) * fx + (v0 + 1) * 128) >> 14;
    }
    if (fx >= 0) return ((f(x + 1, y) - f(x, y)) * fx + f(x, y) * 128 + 64) >> 7;
    if (fy >= 0) return ((f(x, y + 1) - f(x, y)) * fy + f(x, y) * 128 + 64) >> 7;
    return f(x, y);
}

TEST_F(BaseCopyTest, HandComputedSteps) {
    // 3 x 2 pixels to 4 x 4: edge columns 0 and 3 (positions -16, 272), taps
    // (0, 80/128), (1, 48/128); edge rows 0 and 3, taps (0, 32/128), (0, 96/128).
    const int src[2][3] = {{0, 100, 200}, {1000, 1100, 1300}};
    const int want[4][4] = {{0, 63, 138, 200}, {250, 312, 396, 475}, {750, 812, 915, 1025}, {1000, 1063, 1175, 1300}};
    const std::vector<uint16_t> copy = BaseCopy(true, 3, 2, 4, [&](int x, int y) { return src[y][x]; });
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            for (int c = 0; c < 3; c++) EXPECT_EQ(copy[(size_t(y) * 4 + x) * 3 + c], want[y][x]) << x << "," << y;
}

TEST_F(BaseCopyTest, EveryOutputSampleFollowsTheSteps) {
    // Shrinking and enlarging, odd sizes, both pixel forms (8-bit values on
    // the 16-bit path too), every lane count of the 8-bit rows.
    struct Case { int w, h, m; bool b48; int maxValue; };
    const Case cases[] = {{37, 23, 32, false, 255}, {37, 23, 32, true, 65534}, {50, 9, 64, false, 255},
                          {50, 9, 64, true, 255},   {129, 70, 128, true, 65534}, {41, 13, 30, false, 255}};
    for (int lanes : {1, 4, 8})
    for (const Case& c : cases) {
        const int before = AlignKernels::UseVectorLanes(lanes);
        std::vector<int> values(size_t(c.w) * c.h);
        uint32_t seed = uint32_t(c.w * 31 + c.m);
        for (int& v : values) v = int((seed = seed * 1664525u + 1013904223u) >> 8) % (c.maxValue + 1);
        auto f = [&](int x, int y) { return values[size_t(y) * c.w + x]; };
        const std::vector<uint16_t> copy = BaseCopy(c.b48, c.w, c.h, c.m, f);
        int wrong = 0;
        for (int y = 0; y < c.m; y++)
            for (int x = 0; x < c.m; x++)
                for (int ch = 0; ch < 3; ch++)
                    wrong += copy[(size_t(y) * c.m + x) * 3 + ch] != PlainSample(f, c.w, c.h, c.m, x, y);
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " to " << c.m << (c.b48 ? " 48-bit" : " 24-bit") << ", "
                            << lanes << " lanes";
        AlignKernels::UseVectorLanes(before);
    }
}

// Halving one line of samples with the taps (3, 7, 7, 3) / 20, (7, 7, 3) / 17 first
// and (3, 7, 7) / 17 last, integer division.
std::vector<int> PlainHalve(const std::vector<int>& in) {
    const int m = int(in.size()) / 2;
    std::vector<int> out(m);
    auto at = [&](int k) { return in[std::min(k, int(in.size()) - 1)]; };
    for (int k = 0; k < m; k++) {
        if (k == 0) out[k] = (7 * at(0) + 7 * at(1) + 3 * at(2)) / 17;
        else if (k == m - 1) out[k] = (3 * at(2 * k - 1) + 7 * at(2 * k) + 7 * at(2 * k + 1)) / 17;
        else out[k] = (3 * at(2 * k - 1) + 7 * at(2 * k) + 7 * at(2 * k + 1) + 3 * at(2 * k + 2)) / 20;
    }
    return out;
}

TEST(HalvingTest, WideCopiesFollowTheTapsAlongRowsThenColumns) {
    // Rows of 16-bit values, of 8-bit values (narrower sums), or the two mixed.
    enum { kWide, kSmall, kMixed };
    struct Case { int w, h, values; };
    for (Case c : {Case{37, 9, kWide}, Case{64, 33, kWide}, Case{6, 7, kWide}, Case{131, 4, kWide},
                   Case{64, 33, kSmall}, Case{37, 20, kMixed}}) {
        Buffer src(size_t(c.w) * c.h * 3);
        uint32_t seed = uint32_t(c.w * 7 + c.h);
        for (size_t e = 0; e < src.size(); e++) {
            const int row = int(e / (size_t(c.w) * 3));
            const bool small = c.values == kSmall || (c.values == kMixed && row % 3 != 0);
            src[e] = uint16_t(Next(seed) >> (small ? 24 : 16));
        }
        const int m = c.w / 2, mh = c.h / 2;
        Buffer dst(size_t(m) * c.h * 3);
        CImage().Decimate(src.data(), true, c.w, c.h, dst.data());
        int wrong = 0;
        for (int ch = 0; ch < 3; ch++) {
            std::vector<std::vector<int>> rows(c.h);
            for (int y = 0; y < c.h; y++) {
                std::vector<int> line(c.w);
                for (int x = 0; x < c.w; x++) line[x] = src[(size_t(y) * c.w + x) * 3 + ch];
                rows[y] = PlainHalve(line);
            }
            for (int x = 0; x < m; x++) {
                std::vector<int> column(c.h);
                for (int y = 0; y < c.h; y++) column[y] = rows[y][x];
                const std::vector<int> out = PlainHalve(column);
                for (int y = 0; y < mh; y++) wrong += dst[(size_t(y) * m + x) * 3 + ch] != out[y];
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
        // In place (the result at the start of the buffer, as resizing uses it).
        Buffer inPlace = src;
        CImage().Decimate(inPlace.data(), true, c.w, c.h, inPlace.data());
        EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + size_t(m) * mh * 3, inPlace.begin())) << c.w << "x" << c.h;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "project/CPanoramaDoc.h"
#include "project/CVistaloomApp.h"
#include "stitch/AlignKernels.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CCandidateBatch.h"
#include "stitch/CandidateSearches.h"

// The reduced-copy search measures most candidates over a sample of their
// rows and rules them out by a bound; it must choose exactly what measuring
// every candidate in full, in order, chooses.

namespace {

using Buffer = std::vector<uint16_t>;

uint32_t Next(uint32_t& s) { return s = s * 1664525u + 1013904223u; }

// a x b pixels of 8-bit samples, smooth along rows; the third sample even
// (unmarked) unless marked, which a pixel is with probability `marked` / 256.
Buffer Picture(int a, int b, uint32_t seed, int marked) {
    Buffer raw(size_t(a) * b * 3);
    for (auto& v : raw) v = uint16_t((Next(seed) >> 20) & 0xff);
    Buffer p(raw.size());
    for (int y = 0; y < b; y++)
        for (int x = 0; x < a; x++)
            for (int c = 0; c < 3; c++) {
                const size_t e = (size_t(y) * a + x) * 3 + c;
                const size_t f = x + 1 < a ? e + 3 : e;
                p[e] = uint16_t((raw[e] + raw[f]) / 2);
            }
    for (size_t e = 2; e < p.size(); e += 3) p[e] = uint16_t((p[e] & 0xfe) | ((Next(seed) >> 24) < uint32_t(marked)));
    return p;
}

// B(x, y) = gain A(x + sx, y + sy) where that lies in A, marks kept; B's own
// picture elsewhere.
Buffer Shifted(const Buffer& A, const Buffer& other, int a, int b, int sx, int sy, double gain) {
    Buffer B = other;
    for (int y = 0; y < b; y++)
        for (int x = 0; x < a; x++) {
            const int ax = x + sx, ay = y + sy;
            if (ax < 0 || ay < 0 || ax >= a || ay >= b) continue;
            for (int c = 0; c < 3; c++) {
                const uint16_t v = A[(size_t(ay) * a + ax) * 3 + c];
                const int g = std::min(255, int(v * gain));
                B[(size_t(y) * a + x) * 3 + c] = uint16_t(c == 2 ? (g & 0xfe) | (v & 1) : g);
            }
        }
    return B;
}

struct CResult {
    int dx, dy;
    float refGain, gain;
    int progress;
    bool operator==(const CResult& o) const {
        return dx == o.dx && dy == o.dy && refGain == o.refGain && gain == o.gain && progress == o.progress;
    }
};

std::ostream& operator<<(std::ostream& os, const CResult& r) {
    return os << "(" << r.dx << ", " << r.dy << ") gains " << r.refGain << " " << r.gain << " rows " << r.progress;
}

class BoundedSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_img.m_pDoc = &m_doc;
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
    void TearDown() override {
        m_img.m_pDoc = nullptr;
        CCandidateBatch::s_bInOrderOnly = false;
    }

    // A search of the levels down to f (f >= a: one level, a window of
    // +-g around (a - a l / 100, 0)); inOrder: every candidate in full.
    CResult Search(Buffer& A, Buffer& B, int a, int b, bool centre, int f, int g, int h, int l, bool m,
                   bool inOrder) {
        CCandidateBatch::s_bInOrderOnly = inOrder;
        std::vector<uint16_t*> pa(CAlignableFullFilterImage::kMaxLevels + 1, nullptr), pb = pa;
        std::vector<Buffer> halves;
        halves.reserve(2 * CAlignableFullFilterImage::kMaxLevels);
        for (int w = a, r = b, k = 1; f < w && f < r && k < CAlignableFullFilterImage::kMaxLevels; k++) {
            w /= 2;
            r /= 2;
            halves.emplace_back(size_t(w) * r * 3);
            pa[k] = halves.back().data();
            halves.emplace_back(size_t(w) * r * 3);
            pb[k] = halves.back().data();
        }
        pa[0] = A.data();
        pb[0] = B.data();
        m_img.m_fReferenceGain = m_img.m_fGain = -1;
        m_img.m_bProgress = true;
        m_img.m_nProgressTotal = 1 << 30;
        m_img.m_nProgressDone = 0;
        int dx = 0, dy = 0;
        m_img.SearchOffset(pa.data(), pb.data(), a, b, dx, dy, centre, false, f, g, h, l, m);
        m_img.m_bProgress = false;
        CCandidateBatch::s_bInOrderOnly = false;
        return {dx, dy, m_img.m_fReferenceGain, m_img.m_fGain, m_img.m_nProgressDone};
    }

    CPanoramaDoc m_doc;
    CAlignableFullFilterImage m_img;
};

TEST_F(BoundedSearchTest, ChoosesWhatTheInOrderSearchChooses) {
    // One level (f = a) of candidates within 2 of (a - a l / 100, 0): with
    // l = 100 the 25 around (0, 0). 160 rows: five chunks of rows.
    struct Case {
        const char* what;
        int sx, sy;
        double gain;
        int marked;        // of 256
        bool flat, autoExposure, centre;
        int f, h, l;
        bool m;
        bool scramble = false;   // own rows 32..63 and 96..127 (outside the sample) match nothing
    };
    const Case cases[] = {
        {"clear match", 1, 1, 1.0, 0, false, false, true, 64, 10, 100, false},
        {"clear match, gain", -1, -1, 0.8, 0, false, true, true, 64, 10, 100, false},
        {"no centre weights", 0, 1, 0.9, 0, false, true, false, 64, 10, 100, false},
        {"marked pixels", 1, 0, 1.0, 128, false, true, true, 64, 10, 100, false},
        {"mostly marked", -1, 1, 1.0, 240, false, false, false, 64, 10, 100, false},
        {"flat: ties", 0, 0, 1.0, 0, true, true, true, 64, 10, 100, false},
        {"flat, marked: ties", 0, 0, 1.0, 128, true, false, false, 64, 10, 100, false},
        {"winner at a corner", 2, -2, 1.0, 64, false, true, true, 64, 10, 100, false},
        {"winner at the other corner", -2, 2, 1.0, 64, false, true, false, 64, 10, 100, false},
        {"winner outside", 6, 5, 1.0, 64, false, true, true, 64, 10, 100, false},
        {"minimum overlap excludes", 2, 0, 1.0, 0, false, true, true, 64, 99, 100, false},
        {"maximum overlap excludes", 1, 0, 1.0, 0, false, true, true, 64, 10, 98, false},
        {"rightward only", 0, 1, 1.0, 0, false, true, true, 64, 0, 100, true},
        {"three levels", 30, 2, 1.0, 96, false, true, true, 16, 10, 60, false},
        {"a sample that misleads", 1, 1, 1.0, 0, false, true, true, 64, 10, 100, false, true},
        {"a sample that misleads, marked", -1, 0, 1.0, 128, false, false, false, 64, 10, 100, false, true},
    };
    const int a = 64, b = 160;
    for (const Case& c : cases) {
        Buffer A = c.flat ? Buffer(size_t(a) * b * 3, 120) : Picture(a, b, 7, c.marked);
        Buffer other = c.flat ? A : Picture(a, b, 11, c.marked);
        if (c.flat && c.marked)
            for (size_t e = 2; e < A.size(); e += 3) A[e] = other[e] = uint16_t(120 | ((e / 3) % 3 == 0));
        Buffer B = c.flat ? other : Shifted(A, other, a, b, c.sx, c.sy, c.gain);
        for (int y : {32, 96})
            if (c.scramble) std::copy(&other[size_t(y) * a * 3], &other[size_t(y + 32) * a * 3], &B[size_t(y) * a * 3]);
        m_img.m_bAutoExposure = c.autoExposure;
        const CResult inOrder = Search(A, B, a, b, c.centre, c.f, 2, c.h, c.l, c.m, true);
        EXPECT_EQ(Search(A, B, a, b, c.centre, c.f, 2, c.h, c.l, c.m, false), inOrder) << c.what;
        if (std::string(c.what).rfind("clear", 0) == 0 || std::string(c.what).rfind("winner at", 0) == 0) {
            EXPECT_EQ(std::make_pair(inOrder.dx, inOrder.dy), std::make_pair(c.sx, c.sy)) << c.what;
        }
    }
}

TEST_F(BoundedSearchTest, AWinnerTheSampleHidesIsStillFound) {
    // Own rows 32..63, 96..127 (outside the sample) and 128..151 show the
    // reference at (-1, 1), the other 72 at (1, 0): (1, 0) has the least
    // estimate from the sample, (-1, 1) is the least measure (72 rows differ
    // against 88) but only a third of the sample's rows show it.
    const int a = 64, b = 160;
    Buffer A = Picture(a, b, 21, 0), other = Picture(a, b, 22, 0);
    Buffer B = Shifted(A, other, a, b, 1, 0, 1.0), hidden = Shifted(A, other, a, b, -1, 1, 1.0);
    for (int y = 0; y < b; y++)
        if ((y >= 32 && y < 64) || (y >= 96 && y < 152))
            std::copy(&hidden[size_t(y) * a * 3], &hidden[size_t(y + 1) * a * 3], &B[size_t(y) * a * 3]);
    m_img.m_bAutoExposure = true;
    const CResult inOrder = Search(A, B, a, b, false, 64, 2, 10, 100, false, true);
    EXPECT_EQ(std::make_pair(inOrder.dx, inOrder.dy), std::make_pair(-1, 1));
    EXPECT_EQ(Search(A, B, a, b, false, 64, 2, 10, 100, false, false), inOrder);
}

TEST_F(BoundedSearchTest, WideSamplesOutsideTheSampleFallBackToTheInOrderSearch) {
    // A sample above 255 in rows the sample's pass only sums (the second
    // chunk of rows): the 16-bit sums take over and the choice is the same.
    const int a = 64, b = 160;
    Buffer A = Picture(a, b, 5, 32), B = Shifted(A, Picture(a, b, 9, 32), a, b, 1, 1, 1.0);
    A[(size_t(40) * a + 30) * 3] = 300;
    m_img.m_bAutoExposure = true;
    const CResult inOrder = Search(A, B, a, b, true, 64, 2, 10, 100, false, true);
    EXPECT_EQ(Search(A, B, a, b, true, 64, 2, 10, 100, false, false), inOrder);
}

TEST_F(BoundedSearchTest, CancelBeforeTheFirstPassKeepsTheStart) {
    const int a = 64, b = 160;
    Buffer A = Picture(a, b, 5, 0), B = Shifted(A, Picture(a, b, 9, 0), a, b, 21, 1, 1.0);
    CVistaloomApp::Get()->m_nAbortRequest = 2;
    const CResult r = Search(A, B, a, b, true, 64, 2, 10, 60, false, false);
    CVistaloomApp::Get()->m_nAbortRequest = 0;
    EXPECT_EQ(std::make_pair(r.dx, r.dy), std::make_pair(64 - 38, 0));
}

// The two searches of one level, driven directly on the same candidates:
// the same choice, gains and progress; a sample above 255 leaves the
// bounded one to the in-order one, having chosen nothing.
TEST_F(BoundedSearchTest, TheSearchesOfOneLevelLeaveTheSameResults) {
    const int a = 64, b = 160;
    std::vector<std::pair<int, int>> order;
    for (int i = -2; i <= 2; i++)
        for (int j = -2; j <= 2; j++) order.emplace_back(j, i);
    struct Case {
        bool centre;
        int wideSample;   // 0: none
    };
    for (const Case& c : {Case{true, 0}, Case{false, 0}, Case{true, 300}}) {
        Buffer A = Picture(a, b, 3, 64), B = Shifted(A, Picture(a, b, 4, 64), a, b, 1, -1, 0.9);
        if (c.wideSample) A[(size_t(40) * a + 30) * 3] = uint16_t(c.wideSample);
        m_img.m_bAutoExposure = true;
        auto run = [&](bool bounded, bool& ran) {
            CCandidateBatch batch;
            batch.Reserve(a, 4);
            m_img.m_bProgress = true;
            m_img.m_nProgressTotal = 1 << 30;
            m_img.m_nProgressDone = 0;
            m_img.m_fReferenceGain = m_img.m_fGain = -1;
            int bx = 99, by = 99;
            ran = bounded ? CBoundedSearch(batch, m_img, A.data(), B.data(), a, b, c.centre, order).Run(bx, by)
                          : CInOrderSearch(batch, m_img, A.data(), B.data(), a, b, c.centre, order)
                                .Run(-2, 2, -2, 2, bx, by);
            m_img.m_bProgress = false;
            return CResult{bx, by, m_img.m_fReferenceGain, m_img.m_fGain, m_img.m_nProgressDone};
        };
        bool ran;
        const CResult inOrder = run(false, ran);
        EXPECT_TRUE(ran);
        EXPECT_EQ(std::make_pair(inOrder.dx, inOrder.dy), std::make_pair(1, -1));
        const CResult bounded = run(true, ran);
        EXPECT_EQ(ran, c.wideSample == 0);
        if (ran) EXPECT_EQ(bounded, inOrder);
        else EXPECT_EQ(bounded, (CResult{99, 99, -1, -1, 0}));
    }
}

// The sample's sums completed equal those of one pass over all rows, and the
// sample's bound never exceeds the measure's square, in either kernel form.
TEST(BoundedSearchKernels, SampleCompletesExactlyAndBoundsTheMeasure) {
    const int a = 80, b = 150;
    const Buffer A = Picture(a, b, 3, 100);
    const Buffer B = Shifted(A, Picture(a, b, 4, 100), a, b, 30, 2, 0.9);
    const int is[] = {-3, 2, 2, 0, 5}, js[] = {28, 30, -12, 31, 40};
    const int n = 5;
    std::vector<float> colW(a);
    for (int x = 0; x < a; x++) colW[x] = 0.25f + float(x % 7) / 8;   // blocks of 64 weigh their largest
    for (int lanes : {1, 4, 8}) {
        const int before = AlignKernels::UseVectorLanes(lanes);
        for (bool centre : {true, false})
            for (int every : {2, 3}) {
                CCandidateBatch full, part;
                full.Gather(A.data(), B.data(), a, b, is, js, n, centre, true);
                ASSERT_TRUE(part.GatherSample(A.data(), B.data(), a, b, is, js, n, centre, 1, every));
                const double K = 1 / 120.0, L = 1 / 110.0;
                std::vector<double> bounds(n);
                for (int k = 0; k < n; k++) {
                    EXPECT_FALSE(part.Whole(k));
                    double SA, SB, S, sa, sb, s;
                    full.Brightness(k, colW.data(), SA, SB, S);
                    part.Brightness(k, colW.data(), sa, sb, s);
                    EXPECT_EQ(sa, SA);
                    EXPECT_EQ(sb, SB);
                    EXPECT_EQ(s, S);
                    double P, R;
                    part.Measure(k, colW.data(), K, L, P, R);
                    bounds[k] = P / (R + part.RestPairs(k, colW.data()));
                }
                const int ks[] = {4, 1, 0, 3, 2};
                part.Complete(A.data(), B.data(), a, b, ks, 2);
                part.Complete(A.data(), B.data(), a, b, ks + 2, 3);
                for (int k = 0; k < n; k++) {
                    double P, R, p, r;
                    full.Measure(k, colW.data(), K, L, P, R);
                    part.Measure(k, colW.data(), K, L, p, r);
                    EXPECT_EQ(p, P) << k;
                    EXPECT_EQ(r, R) << k;
                    EXPECT_TRUE(part.Whole(k));
                    EXPECT_LE(bounds[k], P / R) << k;
                }
            }
        AlignKernels::UseVectorLanes(before);
    }
}

}  // namespace

namespace {

// Keep bits and first-sample sums of rows a pass only sums: both kernel
// forms, against the pixels.
TEST(BoundedSearchKernels, SumKeepRowsFollowsThePixels) {
    const int rows = 3, pitch = 140;
    const Buffer p = Picture(pitch, rows, 8, 128);
    for (int n : {5, 64, 71, 140})
        for (int lanes : {1, 4, 8}) {
            const int before = AlignKernels::UseVectorLanes(lanes);
            std::vector<uint32_t> sum(n, 7);
            std::vector<uint64_t> keep(rows * 4, ~uint64_t(0));
            const uint32_t bits = AlignKernels::SumKeepRows(p.data(), size_t(pitch) * 3, rows, n, sum.data(), 1,
                                                            keep.data(), 4);
            AlignKernels::UseVectorLanes(before);
            uint32_t all = 0;
            for (int x = 0; x < n; x++) {
                uint32_t expected = 7;
                for (int t = 0; t < rows; t++) {
                    const uint16_t* px = &p[(size_t(t) * pitch + x) * 3];
                    all |= px[0] | px[1] | px[2];
                    if (t >= 1) expected += px[0];
                    EXPECT_EQ((keep[t * 4 + x / 64] >> (x % 64)) & 1, uint64_t(~px[2] & 1)) << n << " " << x;
                }
                EXPECT_EQ(sum[x], expected) << n << " " << x;
            }
            EXPECT_EQ(bits, all);
            for (int t = 0; t < rows && n % 64; t++) {   // nothing beyond n
                EXPECT_EQ(keep[t * 4 + n / 64] >> (n % 64), 0u) << n;
            }
        }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "PhotoPairs.h"
#include "project/CVistaloomApp.h"
#include "platform/Simd.h"
#include "stitch/AlignKernels.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CRefineSums.h"
#include "support/TestProject.h"

using AlignKernels::COverlap;

namespace {

// A small pair of images with samples that hit the ratio's edges (0, equal,
// exactly half or double) as well as random values, and some marked pixels.
template <class T, int S>
struct CPair {
    int w, h;
    std::vector<T> A, B;
    CRowsOf<T> ra, rb;
    CPair(uint32_t seed, int w_, int h_, int maxValue, bool extremes = false)
        : w(w_), h(h_), A(size_t(w_) * h_ * S), B(A.size()) {
        std::mt19937 rng(seed);
        const int edges[] = {0, 1, 2, 3, 4, 6, 8, 127, 128, 254, 255};
        auto value = [&] {
            return T(rng() % 3 == 0 ? edges[rng() % 11] * (maxValue / 255) : rng() % (maxValue + 1));
        };
        for (size_t i = 0; i < A.size(); i++) {
            A[i] = value();
            // Mostly near the reference, so that many ratios count.
            B[i] = rng() % 2 ? T(std::clamp<int64_t>(A[i] + int(rng() % 41) - 20, 0, maxValue)) : value();
        }
        // Black against white: the largest moments, which the partial sums
        // must hold exactly.
        if (extremes)
            for (size_t i = 0; i < A.size(); i++) {
                A[i] = T(i % 2 ? maxValue : 0);
                B[i] = T(maxValue - A[i]);
            }
        ra = {CPixelRows::TopDown(A.data(), w, h, S * sizeof(T))};
        rb = {CPixelRows::TopDown(B.data(), w, h, S * sizeof(T))};
    }
};

// The plain per-pixel sums: exact integers per column, and the measure with
// the row tent 1 - |(k - F/2 + 0.5) / (F/2)| in double.
struct CPlain {
    std::vector<int64_t> count, ratio, pixels, d2, db, b2;
    double P = 0, R = 0;
    double K = 1, L = 1;   // the ratio sums, pixel by pixel
};

template <class T, int S>
CPlain Plain(const CPair<T, S>& p, const COverlap& o, bool mask24, bool centre, const float* colW, double Km,
             double Lm) {
    CPlain r;
    for (auto* v : {&r.count, &r.ratio, &r.pixels, &r.d2, &r.db, &r.b2}) v->assign(o.cols, 0);
    for (int k = 0; k < o.rows; k++) {
        const int64_t n = centre ? o.rows - std::abs(2 * k + 1 - o.rows) : 1;
        const double rw = centre ? 1 - std::fabs((k - o.rows / 2.0 + 0.5) / (o.rows / 2.0)) : 1;
        for (int x = 0; x < o.cols; x++) {
            const T* a = p.ra[o.refRow0 + k] + (o.refCol0 + x) * S;
            const T* b = p.rb[o.ownRow0 + k] + (o.ownCol0 + x) * S;
            const bool marked24 = S == 4 && mask24 && ((a[3] | b[3]) & 1);
            for (int c = 0; c < 3 && !marked24; c++) {
                if (S == 3 && ((a[c] | b[c]) & 1)) continue;
                if (b[c] == 0) continue;
                const float q = float(a[c]) / float(b[c]);
                if (!(q > 0.5 && q < 2)) continue;
                r.count[x]++;
                r.ratio[x] += int64_t(q * 16777216.0f);
                r.K += colW[x];
                r.L += colW[x] * double(q);
            }
            const bool marked = S == 4 ? marked24 : ((a[2] | b[2]) & 1);
            if (marked) continue;
            r.pixels[x] += n;
            double term = 0;
            for (int c = 0; c < 3; c++) {
                const int64_t d = int64_t(a[c]) - b[c];
                r.d2[x] += n * d * d;
                r.db[x] += n * d * b[c];
                r.b2[x] += n * int64_t(b[c]) * b[c];
                const double e = Km * a[c] - Lm * b[c];
                term += e * e;
            }
            r.P += rw * colW[x] * term;
            r.R += 3 * rw * colW[x];
        }
    }
    return r;
}

struct CCase {
    int w, h, j, i;
    bool mask, centre, extremes = false;
};

// Overlaps of both signs, odd and even row counts, more rows than a block
// of partial sums, a single row and a single column.
const CCase kCases[] = {
    {37, 77, 5, 3, false, false},  {37, 77, -4, -9, true, true},  {45, 70, 0, 0, true, false},
    {45, 70, 11, -2, false, true}, {29, 66, -20, 30, true, true}, {29, 66, 28, -65, false, true},
    {8, 33, -3, 1, true, true},    {31, 100, 2, -1, true, true},  {16, 300, 1, 0, false, true, true},
    {16, 300, 0, 1, false, false, true},
};

template <class T, int S>
void CheckCase(const CCase& c, uint32_t seed, int maxValue) {
    CPair<T, S> p(seed, c.w, c.h, maxValue, c.extremes);
    const COverlap o = AlignKernels::Overlap(c.w, c.h, c.w, c.h, c.j, c.i);
    ASSERT_GT(o.rows, 0);
    ASSERT_GT(o.cols, 0);
    std::vector<float> colW(o.cols);
    for (int x = 0; x < o.cols; x++) {
        const float h = o.cols * 0.5f;
        colW[x] = std::max(0.0f, 1 - std::fabs((x + 0.5f - h) / h));
    }
    CRefineSums sums;
    if constexpr (S == 4) sums.Run8(p.ra, p.rb, o, c.mask, c.centre);
    else sums.Run16(p.ra, p.rb, o, c.centre);
    const float ratio = sums.GainRatio(colW.data());
    const double Km = 1, Lm = ratio;
    const CPlain r = Plain(p, o, c.mask, c.centre, colW.data(), Km, Lm);

    const std::vector<int64_t>* exact[] = {&r.count, &r.pixels, &r.d2, &r.db, &r.b2};
    const int which[] = {CRefineSums::kCount, CRefineSums::kPixels, CRefineSums::kD2, CRefineSums::kDB,
                         CRefineSums::kB2};
    for (int m = 0; m < 5; m++)
        for (int x = 0; x < o.cols; x++)
            ASSERT_EQ(sums.Totals(which[m])[x], double((*exact[m])[x])) << "total " << which[m] << " column " << x;
    for (int x = 0; x < o.cols; x++) ASSERT_EQ(sums.Totals(CRefineSums::kRatio)[x], double(r.ratio[x])) << x;

    // The ratio is the pixel-by-pixel one up to the rounding of its sums.
    EXPECT_NEAR(ratio, float(r.L / r.K), 1e-6 * ratio);
    double P, R;
    // Nothing takes part when every pair of a tiny overlap is marked.
    ASSERT_EQ(sums.Measure(colW.data(), Km, Lm, P, R), r.R > 0);
    if (r.R <= 0) return;
    // Both scaled by the same row factor (F with centre weighting).
    const double scale = c.centre ? o.rows : 1;
    EXPECT_NEAR(P / R, r.P / r.R, 1e-9 * (r.P / r.R) + 1e-12);
    EXPECT_NEAR(R, scale * r.R, 1e-9 * R);
}

}  // namespace

TEST(RefineKernelsTest, SumsOf24BitPixelsMatchThePixelByPixelOnes) {
    uint32_t seed = 1;
    for (const CCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.j << "," << c.i);
        CheckCase<uint8_t, 4>(c, seed++, 255);
    }
}

// The portable loops give the same sums where the wider units are used by default.
TEST(RefineKernelsTest, PortableSumsOf24BitPixelsMatchThePixelByPixelOnes) {
    Simd::CForcePortable portableOnly;
    uint32_t seed = 1;
    for (const CCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.j << "," << c.i);
        CheckCase<uint8_t, 4>(c, seed++, 255);
    }
}

// A batch of candidates of one row offset, of both signs and widths that end
// inside and at the edges of the groups of columns the wide loop takes at once,
// gives each candidate the sums it has alone.
TEST(RefineKernelsTest, BatchedCandidatesHaveTheSumsOfSingleOnes) {
    for (bool mask : {false, true}) {
        CPair<uint8_t, 4> p(mask ? 11 : 12, 75, 70, 255);
        for (size_t i = 3; i < p.A.size(); i += 28) p.A[i] |= 1;
        for (size_t i = 7; i < p.B.size(); i += 36) p.B[i] |= 1;
        const int js[] = {-9, -8, -1, 0, 1, 7, 33, 41};
        COverlap o[8];
        CRefineSums batch[8], single[8];
        CRefineSums* ps[8];
        for (int c = 0; c < 8; c++) {
            o[c] = AlignKernels::Overlap(p.w, p.h, p.w, p.h, js[c], -3);
            ps[c] = &batch[c];
            single[c].Run8(p.ra, p.rb, o[c], mask, false);
        }
        CRefineSums::Run8(ps, o, 8, p.ra, p.rb, mask, false);
        for (int c = 0; c < 8; c++)
            for (int m = 0; m < CRefineSums::kTotals; m++)
                for (int x = 0; x < o[c].cols; x++)
                    ASSERT_EQ(batch[c].Totals(m)[x], single[c].Totals(m)[x]) << js[c] << " " << m << " " << x;
    }
}

// Samples of the rows summed in separate calls, with other candidates each
// time (so other rows spanned), add up to the moments of their union: the
// blocks do not depend on the call, and the totals are exact.
TEST(RefineKernelsTest, SamplesAddUpToTheirUnion) {
    for (bool b48 : {false, true})
        for (bool centre : {false, true}) {
            if (!b48 && centre) continue;   // 24-bit moments have no row weights
            SCOPED_TRACE(testing::Message() << (b48 ? "48-bit" : "24-bit") << (centre ? " centre" : ""));
            CPair<uint8_t, 4> p8(51, 30, 300, 255);
            CPair<uint16_t, 3> p16(52, 30, 300, 65535);
            const COverlap wanted = AlignKernels::Overlap(30, 300, 30, 300, 2, -37);
            const COverlap other = AlignKernels::Overlap(30, 300, 30, 300, -3, 45);
            auto run = [&](CRefineSums* s, const COverlap* o, int count, unsigned blocks, bool add) {
                CRefineSums* ps[2] = {s, s + 1};
                if (b48) {
                    CRefineSums::RunMoments16(ps, o, count, p16.ra, p16.rb, centre, blocks, add);
                    return true;
                }
                return CRefineSums::SampleMoments8(ps, o, count, p8.ra, p8.rb, true, blocks, add);
            };
            auto expectSame = [&](const CRefineSums& a, const CRefineSums& b) {
                for (int m : {CRefineSums::kPixels, CRefineSums::kD2, CRefineSums::kDB, CRefineSums::kB2})
                    for (int x = 0; x < wanted.cols; x++) ASSERT_EQ(a.Totals(m)[x], b.Totals(m)[x]) << m << " " << x;
            };
            CRefineSums pieces[2], half[2], all[2];
            const COverlap both[2] = {wanted, other};
            if (!run(pieces, both, 2, 0x11, false)) GTEST_SKIP() << "no wider units here";
            ASSERT_TRUE(run(pieces, &wanted, 1, 0x44, true));
            ASSERT_TRUE(run(half, &wanted, 1, 0x55, false));
            expectSame(pieces[0], half[0]);
            ASSERT_TRUE(run(pieces, &wanted, 1, 0xaa, true));
            ASSERT_TRUE(run(all, &wanted, 1, CRefineSums::kAllBlocks, false));
            expectSame(pieces[0], all[0]);
            EXPECT_LT(half[0].Totals(CRefineSums::kPixels)[0], all[0].Totals(CRefineSums::kPixels)[0]);
        }
}

// The bound from the moments (of all rows, or of a sample of them) never
// exceeds the squared measure the refinement would compute with the pair's
// ratio, and without auto exposure the bound from all rows is that measure.
TEST(RefineKernelsTest, LowerBoundNeverExceedsTheMeasure) {
    struct CBoundCase {
        bool b48, centre, mask;
        int j, i;
    };
    const CBoundCase cases[] = {{false, false, false, 5, 3},  {false, false, true, -7, -20}, {true, false, false, 3, 9},
                                {true, true, false, -2, -11}, {true, true, false, 0, 30}};
    uint32_t seed = 300;
    for (const CBoundCase& c : cases)
        for (bool sampled : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.j << "," << c.i << (c.b48 ? " 48-bit" : " 24-bit")
                                            << (c.centre ? " centre" : "") << (sampled ? " sampled" : ""));
            CPair<uint8_t, 4> p8(seed, 41, 150, 255);
            CPair<uint16_t, 3> p16(seed++, 41, 150, 65535);
            if (c.mask)
                for (size_t k = 3; k < p8.A.size(); k += 44) p8.A[k] |= 1;
            const COverlap o = AlignKernels::Overlap(41, 150, 41, 150, c.j, c.i);
            std::vector<float> colW(o.cols);
            for (int x = 0; x < o.cols; x++) colW[x] = std::max(0.0f, 1 - std::fabs((x + 0.5f - o.cols * 0.5f) / (o.cols * 0.5f)));
            CRefineSums full, moments;
            CRefineSums* pm = &moments;
            bool haveSample = true;
            if (c.b48) {
                full.Run16(p16.ra, p16.rb, o, c.centre);
                CRefineSums::RunMoments16(&pm, &o, 1, p16.ra, p16.rb, c.centre,
                                          sampled ? 0x55 : CRefineSums::kAllBlocks);
            } else {
                full.Run8(p8.ra, p8.rb, o, c.mask, false);
                if (sampled) haveSample = CRefineSums::SampleMoments8(&pm, &o, 1, p8.ra, p8.rb, c.mask, 0x55);
                else CRefineSums::RunMoments8(&pm, &o, 1, p8.ra, p8.rb, c.mask);
            }
            if (!haveSample) continue;   // no wider units here
            for (bool autoExposure : {true, false}) {
                const double L = autoExposure ? full.GainRatio(colW.data()) : 1.0;
                double P, R, bound, margin;
                ASSERT_TRUE(full.Measure(colW.data(), 1, L, P, R));
                ASSERT_TRUE(moments.LowerBound(colW.data(), autoExposure, sampled, c.centre, o.rows, bound, margin));
                EXPECT_LE(bound, P / R + margin) << autoExposure;
                if (!sampled && !autoExposure) {
                    EXPECT_NEAR(bound, P / R, 1e-9 * P / R);
                } else {
                    EXPECT_GT(bound, 0);
                }
            }
        }
}

TEST(RefineKernelsTest, SumsOf48BitPixelsMatchThePixelByPixelOnes) {
    uint32_t seed = 100;
    for (const CCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.j << "," << c.i);
        CheckCase<uint16_t, 3>(c, seed++, 65535);
    }
}

// The ratio test 0.5 < a / b < 2 on floats is done on integers: equal for
// every pair of 8-bit values, and r * 2^24 is the exact scaled ratio.
TEST(RefineKernelsTest, RatioOfEveryPairOf8BitSamples) {
    std::vector<uint8_t> A(256 * 256 * 4, 0), B(A.size(), 0);
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            A[(a * 256 + b) * 4] = uint8_t(a);
            B[(a * 256 + b) * 4] = uint8_t(b);
        }
    const CRowsOf<uint8_t> ra{CPixelRows::TopDown(A.data(), 256, 256, 4)}, rb{CPixelRows::TopDown(B.data(), 256, 256, 4)};
    COverlap o = AlignKernels::Overlap(256, 256, 256, 256, 0, 0);
    CRefineSums sums;
    sums.Run8(ra, rb, o, false, false);
    for (int b = 0; b < 256; b++) {
        int64_t count = 0, scaled = 0;
        for (int a = 0; a < 256; a++) {
            const float q = b ? float(a) / float(b) : 0;
            if (b && q > 0.5 && q < 2) {
                count++;
                scaled += int64_t(q * 16777216.0f);
            }
        }
        ASSERT_EQ(sums.Totals(CRefineSums::kCount)[b], double(count)) << b;
        ASSERT_EQ(sums.Totals(CRefineSums::kRatio)[b], double(scaled)) << b;
    }
}

TEST(RefineKernelsTest, NothingCountsWhenEveryPixelIsMarked) {
    CPair<uint8_t, 4> p(7, 20, 40, 255);
    for (size_t i = 3; i < p.A.size(); i += 4) p.A[i] |= 1;
    COverlap o = AlignKernels::Overlap(20, 40, 20, 40, 3, -5);
    std::vector<float> colW(o.cols, 1.0f);
    CRefineSums sums;
    sums.Run8(p.ra, p.rb, o, true, true);
    EXPECT_EQ(sums.GainRatio(colW.data()), 1.0f);
    double P, R;
    EXPECT_FALSE(sums.Measure(colW.data(), 1, 1, P, R));
    // Unmasked, the same pair counts.
    sums.Run8(p.ra, p.rb, o, false, true);
    EXPECT_TRUE(sums.Measure(colW.data(), 1, 1, P, R));
}

// Through the image: the ratio the refinement stores for its best offset is
// the one ComputeGain measures there, for both pixel forms and weightings.
class RefineRatioTest : public ProjectTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ASSERT_FALSE(CPhoto::Rose().rgb.empty());
        Doc()->m_bUse45BitPixels = GetParam();
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
    CAlignableFullFilterImage* Element(int x0, int y0, double gain) {
        CImage* pSource = m_project.Add(new CImage);
        pSource->SetName("trimmed");
        FillWindow(pSource, GetParam(), x0, y0, 150, 120, gain);
        auto* p = m_project.Add(new CAlignableFullFilterImage(pSource));
        p->SetName("alignable");
        return p;
    }
};

TEST_P(RefineRatioTest, StoredRatioIsTheOneComputeGainMeasures) {
    for (bool centre : {false, true}) {
        auto* pRef = Element(0, 9, 1.0);
        auto* pImg = Element(47, 11, 0.8);
        pImg->SetReference(pRef);
        pImg->m_bAutoExposure = true;
        pImg->m_bCenterWeighted = centre;
        pImg->Align();
        EXPECT_EQ(pImg->m_nOffsetX, 47);
        EXPECT_EQ(pImg->m_nOffsetY, 2);
        const float stored = pImg->m_fGainRatio;
        pImg->m_fGainRatio = -1;
        pImg->ComputeGain(pImg->m_nOffsetX, pImg->m_nOffsetY);
        EXPECT_EQ(pImg->m_fGainRatio, stored) << centre;
        EXPECT_EQ(pImg->m_fGain, stored);
    }
}

INSTANTIATE_TEST_SUITE_P(PixelForms, RefineRatioTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "48bit" : "24bit"; });

namespace {

// Reaches the refinement itself, and measures every candidate in full and in
// order as the plain form of it.
class CRefineProbe : public CAlignableFullFilterImage {
public:
    using CAlignableFullFilterImage::CAlignableFullFilterImage;
    bool RunRefine(int dx, int dy, int g, int& bx, int& by, float& ratio) {
        float refGain, gain;
        return Refine(dx, dy, g, bx, by, ratio, refGain, gain);
    }
    void Exhaustive(int dx, int dy, int g, int& bx, int& by, float& ratio) {
        const CPixelRows ref = m_pReference->PreparedRows(Is48Bit()), own = PreparedRows(Is48Bit());
        double best = 1.0e10;
        for (int i = dy - g; i <= dy + g; i++)
            for (int j = dx - g; j <= dx + g; j++) {
                const COverlap o = AlignKernels::Overlap(m_nWidth, m_nHeight, m_pReference->m_nWidth,
                                                         m_pReference->m_nHeight, j, i);
                if (o.rows <= 0 || o.cols <= 0) continue;
                Simd::CForcePortable portableOnly;
                CRefineSums sums;
                if (Is48Bit()) sums.Run16({ref}, {own}, o, m_bCenterWeighted);
                else sums.Run8({ref}, {own}, o, m_bMaskNoData, m_bCenterWeighted);
                double m;
                if (MeasureFull(j, i, sums, m) && m < best) {
                    best = m;
                    bx = j;
                    by = i;
                    ratio = m_fGainRatio;
                }
            }
    }
};

class RefineChoiceTest : public ProjectTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(CPhoto::Rose().rgb.empty());
        Doc()->m_bUse45BitPixels = false;
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
    // flat: 0 = the photograph, 1 = one grey, 2 = grey with a faint sparse
    // pattern (measures close together, ordered otherwise than their bounds).
    CRefineProbe* Element(int x0, int y0, double gain, int flat) {
        CImage* pSource = m_project.Add(new CImage);
        pSource->SetName("trimmed");
        FillWindow(pSource, Doc()->m_bUse45BitPixels, x0, y0, 150, 120, gain);
        if (flat)
            for (int r = 0; r < pSource->m_nHeight; r++) {
                uint8_t* p = pSource->GetDisplayRow(r);
                for (int x = 0; x < pSource->m_nWidth; x++) {
                    const int X = x + x0, Y = r + y0;
                    const int v = flat == 2 && (X * X + 3 * Y * Y + X * Y) % 13 == 0 ? 91 + (X + Y) % 3 : 90;
                    for (int c = 0; c < 3; c++) p[4 * x + c] = uint8_t(c == 1 && flat == 2 ? 180 - v : v);
                }
            }
        auto* p = m_project.Add(new CRefineProbe(pSource));
        p->SetName("alignable");
        return p;
    }
};

}  // namespace

// Bounding candidates by their moments must never change the choice: the same
// offset and ratio as measuring every candidate in order, with the winner
// inside or at the edge of the range, with and without auto exposure and
// marked pixels, in 48-bit mode also with row weights, and ties (a flat
// picture measures the same everywhere) going to the earliest candidate.
TEST_F(RefineChoiceTest, BoundsChooseAsMeasuringEveryCandidate) {
    struct CChoice {
        int ox, oy;
        bool autoExposure, mask;
        int flat;
        bool b48 = false, centre = false;
    };
    const CChoice cases[] = {{47, 2, true, false, 0},        {47, 2, false, false, 0},
                             {40, -3, true, true, 0},        {52, 4, true, false, 1},
                             {45, 1, true, false, 2},        {45, 1, false, true, 2},
                             {47, 2, true, false, 0, true},  {40, -3, true, false, 0, true, true},
                             {44, 3, false, false, 0, true, true}};
    for (const CChoice& c : cases) {
        Doc()->m_bUse45BitPixels = c.b48;
        auto* pRef = Element(0, 9, 1.0, c.flat);
        auto* pImg = Element(c.ox, 9 + c.oy, 0.8, c.flat);
        pImg->SetReference(pRef);
        pImg->m_bAutoExposure = c.autoExposure;
        pImg->m_bCenterWeighted = c.centre;
        pImg->Align();   // brings both images' pixels in
        if (c.mask)
            for (CRefineProbe* p : {pRef, pImg})
                for (int r = 0; r < p->m_nHeight; r += 3) p->GetDisplayRow(r)[4 * ((r * 7) % 150) + 3] |= 1;
        pImg->m_bMaskNoData = c.mask;
        for (int g : {2, 3})
            for (int shift : {0, 3}) {
                SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy << " range " << g << " shift " << shift);
                int bx = -99, by = -99, ex = -99, ey = -99;
                float ratio = 0, expected = 0;
                ASSERT_TRUE(pImg->RunRefine(c.ox + shift, c.oy - shift, g, bx, by, ratio));
                pImg->Exhaustive(c.ox + shift, c.oy - shift, g, ex, ey, expected);
                EXPECT_EQ(bx, ex);
                EXPECT_EQ(by, ey);
                EXPECT_EQ(ratio, expected);
                if (c.flat == 1) {
                    EXPECT_EQ(bx, c.ox + shift - g);
                    EXPECT_EQ(by, c.oy - shift - g);
                }
            }
    }
}

// Escape at any poll of an alignment inside an abortable section (as the
// stitch opens it), also among the refinement's passes over bounds and
// candidates at the end, keeps the previous offset and ratio; without Escape
// the pair aligns.
TEST_F(RefineChoiceTest, EscapeDuringTheRefinementKeepsThePreviousOffset) {
    CVistaloomApp* pApp = CVistaloomApp::Get();
    CScriptedHost& host = m_project.m_host;
    struct CResult {
        int x, y;
        float ratio;
        bool cancelled;
    };
    auto run = [&](int escapeAt, int& polls) {
        auto* pRef = Element(0, 9, 1.0, 0);
        auto* pImg = Element(47, 11, 0.8, 0);
        pImg->SetReference(pRef);
        pImg->m_bAutoExposure = true;
        pImg->m_bCenterWeighted = false;
        pImg->m_nOffsetX = 11;
        pImg->m_nOffsetY = -1;
        pImg->m_fGainRatio = 1.5f;
        const int before = host.m_nPolls;
        host.m_nEscapeAfterPolls = escapeAt < 0 ? -1 : before + escapeAt;
        pApp->BeginProgress(0, "Stitching", 2, "stitching");
        pImg->Align();
        pApp->EndProgress();
        polls = host.m_nPolls - before;
        host.m_nEscapeAfterPolls = -1;
        host.m_keys.clear();
        const CResult r{pImg->m_nOffsetX, pImg->m_nOffsetY, pImg->m_fGainRatio, pApp->m_nAbortRequest != 0};
        pApp->m_nAbortRequest = 0;
        return r;
    };
    int total = 0, polls = 0;
    const CResult whole = run(-1, total);
    ASSERT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.x, 47);
    EXPECT_EQ(whole.y, 2);
    ASSERT_GT(total, 30);
    // An Escape seen only while the last candidate is measured comes too late
    // to stop it (the controller is asked between candidates): the pair
    // aligns; at any earlier poll nothing changes. Never anything between.
    int kept = 0;
    for (int at = total - 1; at >= 0; at -= at > total - 16 ? 1 : 13) {
        const CResult r = run(at, polls);
        ASSERT_TRUE(r.cancelled) << at << " of " << total;
        const bool old = r.x == 11 && r.y == -1 && r.ratio == 1.5f;
        const bool aligned = r.x == whole.x && r.y == whole.y && r.ratio == whole.ratio;
        EXPECT_TRUE(old || aligned) << at << " of " << total;
        if (old) kept++;
        else EXPECT_GT(at, total - 4) << "aligned after an Escape at " << at << " of " << total;
    }
    EXPECT_GT(kept, 12);
}

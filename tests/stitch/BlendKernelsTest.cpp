#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CAllocator.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "platform/Simd.h"
#include "stitch/BlendKernels.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"
#include "support/TestProject.h"

// Drawing and blending of chain elements into the canvas, on one-row images
// whose expected pixels were worked out by hand from the 7-bit rules.

namespace {

class BlendTest : public ProjectTest {
protected:
    // One-row image of the given values (all three channels); flagged
    // columns carry the no-data mark.
    void Fill(CImage* p, const std::vector<int>& v, const std::vector<int>& flagged = {}, bool b48 = false) {
        p->SetDocument(Doc());
        auto isFlagged = [&](int x) { return std::find(flagged.begin(), flagged.end(), x) != flagged.end(); };
        if (b48)
            FillImage16(p, int(v.size()), 1, [&](int x, int, int k) {
                return uint16_t((v[x] << 8) | (k == 0 || k == 2 ? (isFlagged(x) ? 1 : 0) : 0));
            });
        else
            FillImage8(p, int(v.size()), 1, [&](int x, int, int) { return uint8_t(v[x]); });
        if (!b48)
            for (int x = 0; x < int(v.size()); x++) p->GetDisplayRow(0)[4 * x + 3] = isFlagged(x) ? 1 : 0;
    }
    void Canvas(int width, bool b48 = false) {
        Doc()->m_bUse45BitPixels = b48;
        m_pano.SetDocument(Doc());
        m_pano.m_nWidth = width;
        m_pano.SetHeight(1);
    }
    // The canvas row: 8-bit values (16-bit ones shifted down), -1 for an
    // untouched (background) pixel.
    std::vector<int> Row(bool b48 = false) {
        std::vector<int> out;
        for (int x = 0; x < m_pano.GetWidth(); x++) {
            if (b48) {
                const uint16_t* p = m_pano.m_pPixels->m_pData + 3 * x;
                out.push_back(p[0] == 0xffff ? -1 : p[0] >> 8);
            } else {
                const uint8_t* p = m_pano.m_pDisplay + 4 * x;
                out.push_back(p[3] == 0xff ? -1 : p[0]);
            }
        }
        return out;
    }
    // Reference of six columns at the canvas origin, element of six
    // columns two to the right: overlap columns 0..3 are canvas 2..5.
    void Pair(int ref, int elem, std::vector<int> refFlags = {}, std::vector<int> elemFlags = {}, bool b48 = false) {
        Canvas(8, b48);
        Fill(&m_ref, std::vector<int>(6, ref), refFlags, b48);
        Fill(&m_elem, std::vector<int>(6, elem), elemFlags, b48);
        m_elem.m_pReference = &m_ref;
        m_elem.m_nOffsetX = 2;
    }

    CPanoramaImage m_pano;
    CAlignableFullFilterImage m_ref, m_elem;
};

TEST_F(BlendTest, DrawIntoCopiesOwnColumnsBetweenTheSeams) {
    struct Case { int leftX, leftW, rightX; bool autoExposure; float gain; std::vector<int> row; };
    const Case cases[] = {
        // No seams: every column, gains off.
        {-1, 0, -1, false, 0.5f, {-1, -1, -1, 10, 20, 30, 40, -1}},
        // Gain 0.5 is trunc(64) / 128.
        {-1, 0, -1, true, 0.5f, {-1, -1, -1, 5, 10, 15, 20, -1}},
        {-1, 0, -1, true, 0.3f, {-1, -1, -1, 2, 5, 8, 11, -1}},
        // Left seam ends at canvas 5 (column 2), right seam starts at 6 (column 3).
        {2, 3, 6, false, 1, {-1, -1, -1, -1, -1, 30, -1, -1}},
        // A left seam reaching beyond the overlap is cut to it (4 columns).
        {0, 20, -1, false, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        Canvas(8);
        Fill(&m_elem, {10, 20, 30, 40});
        m_elem.m_bAutoExposure = c.autoExposure;
        m_elem.m_fGain = c.gain;
        CSeam left(c.leftX, 0, c.leftW, 1), right(c.rightX, 0, 1, 1);
        m_elem.DrawInto(&m_pano, 3, 0, c.leftX >= 0 ? &left : nullptr, c.rightX >= 0 ? &right : nullptr);
        EXPECT_EQ(Row(), c.row) << c.leftX << " " << c.rightX << " " << c.gain;
    }
}

TEST_F(BlendTest, DrawIntoKeepsHolesWhenMasking) {
    for (bool b48 : {false, true}) {
        Canvas(4, b48);
        Fill(&m_elem, {100, 100, 100, 100}, {1}, b48);
        m_elem.m_bMaskNoData = true;
        m_elem.m_bAutoExposure = true;
        m_elem.m_fGain = 0.5f;
        m_elem.DrawInto(&m_pano, 0, 0, nullptr, nullptr);
        EXPECT_EQ(Row(b48), (std::vector<int>{50, 100, 50, 50})) << b48;
        if (b48) {
            EXPECT_EQ(m_pano.m_pPixels->m_pData[3 + 2] & 1, 1);   // the hole keeps its mark
            EXPECT_EQ(m_pano.m_pPixels->m_pData[0] & 1, 0);       // scaled data never gets one
        } else {
            EXPECT_EQ(m_pano.m_pDisplay[4 + 3], 1);
            EXPECT_EQ(m_pano.m_pDisplay[3], 0);
        }
    }
}

TEST_F(BlendTest, BlendIntoCrossFadesTheBand) {
    // Ramps over the 4 overlap columns: rising 16, 48, 80, 112 (the element,
    // right of the band), falling 112, 80, 48, 16; output (E wE + R wR) >> 14.
    struct Case { int seamX, seamW; bool autoExposure; float gE, gR; std::vector<int> row; };
    const Case cases[] = {
        {-1, 0, false, 0.5f, 0.5f, {-1, -1, 187, 162, 137, 112, -1, -1}},
        // Gains: the element's trunc(64), the reference's trunc(128).
        {-1, 0, true, 0.5f, 1.0f, {-1, -1, 181, 143, 106, 68, -1, -1}},
        // A band reaching beyond the overlap is cut to columns 1..3: ramps
        // over (1, 4) are 21/106, 64/64, 106/21.
        {3, 10, false, 1, 1, {-1, -1, -1, 182, 150, 115, -1, -1}},
        // A band of no width blends nothing.
        {4, 0, false, 1, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (bool b48 : {false, true}) {
        for (const Case& c : cases) {
            Pair(200, 100, {}, {}, b48);
            m_elem.m_bAutoExposure = c.autoExposure;
            m_elem.m_fGain = c.gE;
            m_elem.m_fReferenceGain = c.gR;
            CSeam seam(c.seamX, 0, c.seamW, 1);
            m_elem.BlendInto(&m_pano, 2, 0, c.seamX >= 0 ? &seam : nullptr);
            EXPECT_EQ(Row(b48), c.row) << c.seamX << " " << c.gE << " 48-bit " << b48;
        }
    }
}

TEST_F(BlendTest, BlendIntoLeavesNoDataToTheOtherSide) {
    for (bool b48 : {false, true}) {
        // Reference holes at its columns 4, 5 (overlap 2, 3); element holes
        // at its columns 1, 3 (overlap 1, 3). Gains 0.5 = 64 / 128.
        Pair(200, 100, {4, 5}, {1, 3}, b48);
        m_elem.m_bMaskNoData = true;
        m_elem.m_bAutoExposure = true;
        m_elem.m_fGain = m_elem.m_fReferenceGain = 0.5f;
        m_elem.BlendInto(&m_pano, 2, 0, nullptr);
        // 0: both (100 * 16 * 64 + 200 * 112 * 64) >> 14 = 93; 1: reference
        // alone 200 * 64 >> 7; 2: element alone; 3: both holes, the element's pixel.
        EXPECT_EQ(Row(b48), (std::vector<int>{-1, -1, 93, 100, 50, 100, -1, -1})) << b48;
        if (b48) EXPECT_EQ(m_pano.m_pPixels->m_pData[3 * 5] & 1, 1);
        else EXPECT_EQ(m_pano.m_pDisplay[4 * 5 + 3], 1);
    }
}

TEST_F(BlendTest, GridBlendIsUndisplacedAtTheBandEdges) {
    // Reference 10 x (pixel), element 10 x + 7; a uniform grid displacement
    // of (-1, 0). With the float ramps r = 0.125 .. 0.875 the reference is
    // read at c + 2 - r and the element at c + (1 - r): hand-computed
    // bilinear samples 19/16, 26/23, 34/31, 41/38 give the row below.
    Canvas(8);
    Fill(&m_ref, {0, 10, 20, 30, 40, 50});
    Fill(&m_elem, {7, 17, 27, 37, 47, 57});
    m_elem.m_pReference = &m_ref;
    m_elem.m_nOffsetX = 2;
    m_elem.m_nGridSpacing = 10;
    m_elem.m_nGridColumns = m_elem.m_nGridRows = 2;
    m_elem.m_ppGrid = static_cast<CGridNode**>(CAllocator::Allocate(sizeof(CGridNode*) * 2));
    for (int r = 0; r < 2; r++) {
        m_elem.m_ppGrid[r] = static_cast<CGridNode*>(CAllocator::Allocate(sizeof(CGridNode) * 2));
        for (int c = 0; c < 2; c++) m_elem.m_ppGrid[r][c] = CGridNode{-1, 0};
    }
    m_elem.BlendInto(&m_pano, 2, 0, nullptr);
    EXPECT_EQ(Row(), (std::vector<int>{-1, -1, 18, 24, 32, 38, -1, -1}));
    // Without auto exposure the gains are 1 whatever they hold.
    m_elem.m_fGain = 0.25f;
    m_elem.BlendInto(&m_pano, 2, 0, nullptr);
    EXPECT_EQ(Row(), (std::vector<int>{-1, -1, 18, 24, 32, 38, -1, -1}));
}

TEST_F(BlendTest, SampledBlendFollowsTheSeam) {
    // Element origin (2, 0); band u = 3 .. v = 5 on the canvas.
    Pair(200, 100);
    m_elem.m_bAutoExposure = true;
    m_elem.m_fReferenceGain = 1.0f;
    m_elem.m_fGain = 0.5f;
    CSeam seam(3, 0, 2, 1);
    struct Case { float x; int v; };
    // Left of the band the reference, right of it the element (gain 0.5);
    // inside, w = (x - 4) / 2 + 0.5: 0.25 at 3.5 gives 0.25 * 50 + 0.75 * 200.
    for (Case c : {Case{1.5f, 200}, Case{6.5f, 50}, Case{3.5f, 162}, Case{4.0f, 125}}) {
        uint8_t out8[4];
        m_elem.SampleBlended8(c.x, 0.5f, out8, 2, 0, &seam);
        EXPECT_EQ(out8[0], c.v) << c.x;
        EXPECT_EQ(out8[3], 0);
        uint16_t out16[3];
        m_elem.SampleBlended16(c.x, 0.5f, out16, 2, 0, &seam);
        EXPECT_NEAR(out16[0] >> 8, c.v, 1) << c.x;
    }
    // Outside both pictures: the background pixel, marked.
    uint8_t out8[4];
    m_elem.SampleBlended8(1.5f, 5.5f, out8, 2, 0, &seam);
    EXPECT_EQ(out8[3], 1);
    uint16_t out16[3];
    m_elem.SampleBlended16(12.5f, 0.5f, out16, 2, 0, &seam);
    EXPECT_EQ(out16[0] & 1, 1);
}

TEST(BlendRows, DataSamplesAreClampedAndUnmarked) {
    EXPECT_EQ(BlendRows::Data<3>(70000), 65534);
    EXPECT_EQ(BlendRows::Data<3>(12345), 12344);
    EXPECT_EQ(BlendRows::Data<3>(-5), 0);
    EXPECT_EQ(BlendRows::Data<4>(300), 255);
    EXPECT_EQ(BlendRows::Data<4>(77), 77);
}

// The row kernels against the rules written out pixel by pixel, on random
// rows whose flags (bit 0 of the fourth byte / of the marked sample) and
// other bits vary.
template <class T>
std::vector<T> RandomRow(int samples, uint32_t seed) {
    std::vector<T> row(samples);
    for (T& v : row) {
        seed = seed * 1664525u + 1013904223u;
        v = T(seed >> (sizeof(T) == 1 ? 24 : 16));
    }
    return row;
}

template <class T, int N>
std::vector<T> DrawReference(const std::vector<T>& s, int g, bool mask) {
    std::vector<T> d(s.size());
    for (size_t i = 0; i < s.size(); i += N) {
        if (mask && (s[i + (N == 3 ? 2 : 3)] & 1)) {
            std::copy(&s[i], &s[i] + N, &d[i]);
            continue;
        }
        for (int k = 0; k < 3; k++) d[i + k] = T(BlendRows::Data<N>((int64_t(s[i + k]) * g) >> 7));
        if (N == 4) d[i + 3] = 0;
    }
    return d;
}

template <class T, int N>
std::vector<T> BlendReference(const std::vector<T>& E, const std::vector<T>& R, const std::vector<int>& wE,
                              const std::vector<int>& wR, int gE, int gR, bool mask) {
    std::vector<T> P(E.size());
    const int flag = N == 3 ? 0 : 3;
    for (size_t i = 0; i < E.size() / N; i++) {
        const T* e = &E[i * N];
        const T* r = &R[i * N];
        const bool mE = mask && (e[flag] & 1), mR = mask && (r[flag] & 1);
        for (int k = 0; k < 3; k++) {
            int64_t v;
            if (mE && mR) {
                P[i * N + k] = e[k];
                continue;
            }
            if (!mE && !mR) v = (int64_t(e[k]) * wE[i] + int64_t(r[k]) * wR[i]) >> 14;
            else if (!mE) v = (int64_t(e[k]) * gE) >> 7;
            else v = (int64_t(r[k]) * gR) >> 7;
            P[i * N + k] = T(BlendRows::Data<N>(v));
        }
        if (N == 4) P[i * N + 3] = mE && mR ? e[3] : 0;
    }
    return P;
}

template <class T, int N>
void ExpectRowKernelsMatchRules(int n, int g, int gR, bool mask, int weightScale) {
    const auto E = RandomRow<T>(n * N, 7 + n), R = RandomRow<T>(n * N, 99 + n);
    std::vector<int> wE(n), wR(n);
    for (int i = 0; i < n; i++) {
        const int ramp = n > 1 ? 128 * i / (n - 1) : 64;
        wE[i] = ramp * g * weightScale;
        wR[i] = (128 - ramp) * gR * weightScale;
    }
    std::vector<T> out(E.size());
    const std::string what = "n " + std::to_string(n) + " g " + std::to_string(g) + " gR " + std::to_string(gR) +
                             " mask " + std::to_string(mask) + " scale " + std::to_string(weightScale);
    if constexpr (N == 3) BlendRows::DrawRow16(E.data(), out.data(), n, g, mask);
    else BlendRows::DrawRow8(E.data(), out.data(), n, g, mask);
    EXPECT_EQ(out, (DrawReference<T, N>(E, g, mask))) << "draw " << what;
    if constexpr (N == 3) BlendRows::BlendRow16(E.data(), R.data(), out.data(), n, wE.data(), wR.data(), g, gR, mask);
    else BlendRows::BlendRow8(E.data(), R.data(), out.data(), n, wE.data(), wR.data(), g, gR, mask);
    EXPECT_EQ(out, (BlendReference<T, N>(E, R, wE, wR, g, gR, mask))) << "blend " << what;
}

TEST(BlendRows, RowKernelsFollowTheRulesPixelByPixel) {
    struct Case { int n, g, gR, weightScale; };
    const Case cases[] = {
        {0, 128, 128, 1}, {1, 128, 128, 1}, {37, 128, 128, 1},   // gain one: colours copied
        {100, 64, 170, 1}, {65, 300, 0, 1}, {33, -5, 128, 1},     // scaled, clamped at both ends
        {40, 1 << 20, 128, 1},                                    // products beyond 32 bits
        {40, 128, 128, 1 << 12},                                  // band weights beyond 32 bits
    };
    for (const Case& c : cases)
        for (bool mask : {true, false}) {
            ExpectRowKernelsMatchRules<uint8_t, 4>(c.n, c.g, c.gR, mask, c.weightScale);
            ExpectRowKernelsMatchRules<uint16_t, 3>(c.n, c.g, c.gR, mask, c.weightScale);
            // The portable kernels too, where wider units would take their place.
            Simd::CForcePortable portableOnly;
            ExpectRowKernelsMatchRules<uint8_t, 4>(c.n, c.g, c.gR, mask, c.weightScale);
        }
}

}  // namespace

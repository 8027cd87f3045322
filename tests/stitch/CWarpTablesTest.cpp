#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Simd.h"
#include "stitch/CWarpTables.h"
#include "stitch/WarpExpectations.h"

namespace {

using namespace WarpExpectations;

TEST(CWarpTables, WarpedWidth) {
    struct Case { float f; int w; int expected; };
    // 2 f atan(W / 2f) + 0.5, truncated.
    const Case cases[] = {{0, 8, 8}, {5, 8, 7}, {6.5f, 10, 9}, {10, 8, 8}, {1000, 1200, 1081}};
    for (const Case& c : cases) EXPECT_EQ(CWarpTables::WarpedWidth(c.f, c.w), c.expected) << c.f;
}

TEST(CWarpTables, ColumnTablesWithoutClamping) {
    CWarpTables t;
    t.Build(5, 8, 6, 7);
    EXPECT_EQ(t.m_X, (std::vector<int>{-437, -270, -129, 0, 129, 270, 437}));
    EXPECT_EQ(t.m_R, (std::vector<int>{775, 694, 653, 640, 653, 694, 775}));
    EXPECT_EQ(t.SourceX(0), 11);
    EXPECT_EQ(t.SourceX(6), 885);
}

TEST(CWarpTables, EdgeColumnsRepeatTheNearestInsideColumn) {
    // Unclamped: X = -588 .. 588, so column 0 samples at x < 0 and column 8's
    // right neighbour leaves the 10-pixel source.
    CWarpTables t;
    t.Build(6.5f, 10, 11, 9);
    EXPECT_EQ(t.m_X, (std::vector<int>{-413, -413, -264, -129, 0, 129, 264, 413, 413}));
    EXPECT_EQ(t.m_R, (std::vector<int>{929, 929, 873, 841, 832, 841, 873, 929, 929}));
}

// A focal length of about a pixel (a damaged project):
// columns near the pole stay representable and come out as no-data.
TEST(CWarpTables, TinyFocalLengthKeepsColumnsInRange) {
    // 0.95492965f puts the first of four columns within 1e-7 of the pole.
    for (float f : {0.95492965f, 1.0f, 0.0f}) {
        CWarpTables t;
        t.Build(f, 100, 80, 4);
        ASSERT_EQ(t.m_X.size(), 4u);
        for (int i = 0; i < 4; i++) {
            EXPECT_LE(std::abs(t.m_X[i]), 1 << 28) << i;
            EXPECT_GT(t.m_R[i], 0) << i;
        }
    }
}

TEST(CWarpTables, RowTangentIsRoundedToFloat) {
    EXPECT_EQ(CWarpTables::RowTan(6.5f, 11, 1), -0.7069641351699829f);
    EXPECT_EQ(CWarpTables::RowTan(6.5f, 11, 5), 0.0f);
    EXPECT_EQ(CWarpTables::RowTan(6.5f, 11, 9), 0.7069641351699829f);
}

TEST(CWarpTables, WarpedPixels48Bit) {
    const int W = 10, H = 11, Wp = 9;
    std::vector<uint16_t> src(W * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) src[(y * W + x) * 3 + c] = P16(x, y, c);
    const CPixelRows rows = CPixelRows::TopDown(src.data(), W, H, 6);
    CWarpTables t;
    t.Build(6.5f, W, H, Wp);
    std::vector<uint16_t> out(Wp * 3);
    for (int j = 0; j < H; j++) {
        t.WarpRow16(rows, CWarpTables::RowTan(6.5f, H, j), out.data(), 0xfffe);
        for (int i = 0; i < Wp; i++) {
            if (kExpected16[j][i] < 0) {
                // Corners and top and bottom rows: background with the mark.
                for (int c = 0; c < 3; c++) EXPECT_EQ(out[i * 3 + c], 0xffff) << j << "," << i;
            } else {
                EXPECT_EQ(out[i * 3 + 1], kExpected16[j][i]) << j << "," << i;
                EXPECT_EQ(out[i * 3] & 1, 0);
            }
        }
    }
}

TEST(CWarpTables, WarpedPixels24Bit) {
    const int W = 10, H = 11, Wp = 9;
    std::vector<uint8_t> src(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            for (int c = 0; c < 3; c++) src[(y * W + x) * 4 + c] = P8(x, y, c);
            src[(y * W + x) * 4 + 3] = 0;
        }
    const CPixelRows rows = CPixelRows::TopDown(src.data(), W, H, 4);
    CWarpTables t;
    t.Build(6.5f, W, H, Wp);
    std::vector<uint8_t> out(Wp * 4);
    for (int j = 0; j < H; j++) {
        t.WarpRow8(rows, CWarpTables::RowTan(6.5f, H, j), out.data(), 0x12ff);
        for (int i = 0; i < Wp; i++) {
            if (kExpected8[j][i] < 0) {
                EXPECT_EQ(out[i * 4], 0xff);
                EXPECT_EQ(out[i * 4 + 3], 1) << j << "," << i;
            } else {
                EXPECT_EQ(out[i * 4 + 2], kExpected8[j][i]) << j << "," << i;
                EXPECT_EQ(out[i * 4 + 3], 0);
            }
        }
    }
}

TEST(CWarpTables, BottomSourceRowIsNeverAnUpperNeighbour) {
    // Row 9, column 0: sy = 1296, so y0 = 10 = H - 1 and the pixel is no-data,
    // while column 2 (sy = 1257, y0 = 9) still interpolates rows 9 and 10.
    CWarpTables t;
    t.Build(6.5f, 10, 11, 9);
    const float tanY = CWarpTables::RowTan(6.5f, 11, 9);
    EXPECT_EQ(t.SourceY(0, tanY), 1296);
    EXPECT_EQ(t.SourceY(2, tanY), 1257);
    EXPECT_EQ(kExpected16[9][0], -1);
    EXPECT_GT(kExpected16[9][2], 0);
}

// The row kernels work columns in chunks (inside, outside, on an edge); each
// output pixel must equal the per-pixel formula on the column tables.
struct CReferenceCase { float f; int w, h; };

// How the source rows are stored: top-down or, as a store, bottom-up.
enum ERowForm { kStrideDown, kStrideUp };

template <class T, int N>
void ExpectRowsMatchPerPixelFormula(const CReferenceCase& c, ERowForm form = kStrideDown) {
    const int Wp = CWarpTables::WarpedWidth(c.f, c.w);
    std::vector<T> src(size_t(c.w) * c.h * N);
    uint32_t seed = 12345;
    for (T& v : src) {
        seed = seed * 1664525u + 1013904223u;
        v = T(N == 3 ? (seed >> 8) & 0xfffe : seed >> 24);   // 24-bit: fourth bytes vary too
    }
    const int depth = N * int(sizeof(T));
    const CPixelRows view = form == kStrideUp ? CPixelRows::BottomUp(src.data(), c.w, c.h, depth)
                                              : CPixelRows::TopDown(src.data(), c.w, c.h, depth);
    const CRowsOf<T> rows{view};
    CWarpTables t;
    t.Build(c.f, c.w, c.h, Wp);
    const uint16_t background = 0x3456;
    std::vector<float> tans;
    for (int j = 0; j < c.h; j++) tans.push_back(CWarpTables::RowTan(c.f, c.h, j));
    for (float extra : {0.0f, -0.0f, 1e-7f, 3.5f, -3.5f, 40.0f}) tans.push_back(extra);
    std::vector<T> out(size_t(Wp) * N);
    for (float tanY : tans) {
        if constexpr (N == 3) t.WarpRow16(view, tanY, out.data(), background);
        else t.WarpRow8(view, tanY, out.data(), background);
        for (int i = 0; i < Wp; i++) {
            const int sy = t.SourceY(i, tanY), sx = t.SourceX(i);
            const int y0 = sy >> 7, x0 = sx >> 7, fy = sy & 127, fx = sx & 127;
            const bool outside = sy < 0 || y0 + 1 >= c.h || sx < 0 || x0 + 1 >= c.w;
            int expected[4];
            for (int k = 0; k < 3; k++) {
                if (outside) {
                    expected[k] = N == 3 ? (background | 1) : (background & 0xff);
                    continue;
                }
                auto at = [&](int x, int y) { return int(rows[y][size_t(x) * N + k]); };
                const int v0 = (at(x0, y0 + 1) - at(x0, y0)) * fy + at(x0, y0) * 128;
                const int v1 = (at(x0 + 1, y0 + 1) - at(x0 + 1, y0)) * fy + at(x0 + 1, y0) * 128;
                expected[k] = ((v1 - v0) * fx + (v0 + 1) * 128) >> 14;
                if (N == 3) expected[k] &= ~1;
            }
            expected[3] = outside ? 1 : 0;
            for (int k = 0; k < N; k++)
                ASSERT_EQ(int(out[size_t(i) * N + k]), expected[k])
                    << "f " << c.f << " w " << c.w << " h " << c.h << " form " << form << " tanY " << tanY
                    << " column " << i
                    << " sample " << k;
        }
    }
}

TEST(CWarpTables, RowKernelsMatchThePerPixelFormula) {
    const CReferenceCase cases[] = {
        {6.5f, 10, 11},     // clamped edges, curved top and bottom
        {120, 150, 40},     // several chunks, the last one partial
        {60, 200, 90},      // strong curvature: edge chunks end mid-chunk
        {400, 129, 7},      // nearly flat, one column past two chunks
        {3, 40, 30},        // focal length far below the size: rows wrap past the pole
        {50, 1, 5},         // one column: nothing to interpolate, all no-data
        {50, 64, 1},        // one row: all no-data
        {50, 2, 2},         // smallest source that interpolates
    };
    for (const CReferenceCase& c : cases) {
        for (ERowForm form : {kStrideDown, kStrideUp}) {
            ExpectRowsMatchPerPixelFormula<uint8_t, 4>(c, form);
            ExpectRowsMatchPerPixelFormula<uint16_t, 3>(c, form);
        }
        // The portable kernels too, where wider units would take their place.
        Simd::CForcePortable portableOnly;
        for (ERowForm form : {kStrideDown, kStrideUp}) ExpectRowsMatchPerPixelFormula<uint8_t, 4>(c, form);
    }
}

}  // namespace

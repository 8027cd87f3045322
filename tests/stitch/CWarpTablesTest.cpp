#include <gtest/gtest.h>

#include <vector>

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

TEST(CWarpTables, RowTangentIsRoundedToFloat) {
    EXPECT_EQ(CWarpTables::RowTan(6.5f, 11, 1), -0.7069641351699829f);
    EXPECT_EQ(CWarpTables::RowTan(6.5f, 11, 5), 0.0f);
    EXPECT_EQ(CWarpTables::RowTan(6.5f, 11, 9), 0.7069641351699829f);
}

TEST(CWarpTables, WarpedPixels48Bit) {
    const int W = 10, H = 11, Wp = 9;
    std::vector<uint16_t> src(W * H * 3);
    std::vector<const uint16_t*> rows(H);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) src[(y * W + x) * 3 + c] = P16(x, y, c);
        rows[y] = &src[y * W * 3];
    }
    CWarpTables t;
    t.Build(6.5f, W, H, Wp);
    std::vector<uint16_t> out(Wp * 3);
    for (int j = 0; j < H; j++) {
        t.WarpRow16(rows.data(), CWarpTables::RowTan(6.5f, H, j), out.data(), 0xfffe);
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
    std::vector<const uint8_t*> rows(H);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            for (int c = 0; c < 3; c++) src[(y * W + x) * 4 + c] = P8(x, y, c);
            src[(y * W + x) * 4 + 3] = 0;
        }
        rows[y] = &src[y * W * 4];
    }
    CWarpTables t;
    t.Build(6.5f, W, H, Wp);
    std::vector<uint8_t> out(Wp * 4);
    for (int j = 0; j < H; j++) {
        t.WarpRow8(rows.data(), CWarpTables::RowTan(6.5f, H, j), out.data(), 0x12ff);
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

}  // namespace

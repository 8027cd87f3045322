/*
 * Checks how colour settings turn into three 16-bit and three 8-bit lookup tables, how pixels and
 * rows are corrected through them, and how the settings are stored. Levels, casts and the negative
 * flag are set before BuildTables, which works them into the tables; saturation and monochrome
 * also act when set afterwards, because they are applied to the looked-up values. Lookups clear
 * bit 0 of a sample, so the even entries are the ones that matter. The record tests compare the
 * settings with a fixed 48-byte layout and check that loading refreshes tables already built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "imageops/CColorCorrection.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"

namespace {

// One table entry to check. The setup function changes a fresh correction before its tables are
// built, so the cases cannot influence each other.
struct TableCase {
    const char* name;
    std::function<void(CColorCorrection&)> setup;
    int channel;   // 0 blue, 1 green, 2 red
    int index;     // even table entry
    int word;      // expected 16-bit result
};

// Expected entries computed by hand from t = (i/65535 - B)/(W - B) and
// trunc(t^gamma * 65535 + 0.5), with W, B, s, o in single precision.
const TableCase kTableCases[] = {
    {"default 0", [](CColorCorrection&) {}, 0, 0, 0},
    {"default 2", [](CColorCorrection&) {}, 1, 2, 2},
    {"default 65532", [](CColorCorrection&) {}, 2, 65532, 65532},
    {"default top takes the high value", [](CColorCorrection&) {}, 0, 65534, 65535},
    {"negative 0", [](CColorCorrection& c) { c.m_bNegative = true; }, 0, 0, 65535},
    {"negative 2", [](CColorCorrection& c) { c.m_bNegative = true; }, 1, 2, 65533},
    {"negative 65532", [](CColorCorrection& c) { c.m_bNegative = true; }, 2, 65532, 3},
    {"negative top", [](CColorCorrection& c) { c.m_bNegative = true; }, 2, 65534, 0},
    {"white 0.5: 300/1.5", [](CColorCorrection& c) { c.m_fWhiteLevel = 0.5f; }, 1, 300, 200},
    {"white 0.5: 1000/1.5", [](CColorCorrection& c) { c.m_fWhiteLevel = 0.5f; }, 0, 1000, 667},
    {"white 0.5: top/1.5", [](CColorCorrection& c) { c.m_fWhiteLevel = 0.5f; }, 2, 65534, 43689},
    {"midrange 1: sqrt at 2", [](CColorCorrection& c) { c.m_fMidrange = 1; }, 0, 2, 362},
    {"midrange 1: sqrt at 16384", [](CColorCorrection& c) { c.m_fMidrange = 1; }, 1, 16384, 32768},
    {"midrange 1: sqrt at 32768", [](CColorCorrection& c) { c.m_fMidrange = 1; }, 2, 32768, 46341},
    // White cast 0.2 at 0 degrees: W = 1.1 for red, 0.95 for green and blue.
    {"white cast red 1000/1.1", [](CColorCorrection& c) { c.m_fWhiteAmount = 0.2f; }, 2, 1000, 909},
    {"white cast red top/1.1", [](CColorCorrection& c) { c.m_fWhiteAmount = 0.2f; }, 2, 65534, 59576},
    {"white cast blue 1000/0.95", [](CColorCorrection& c) { c.m_fWhiteAmount = 0.2f; }, 0, 1000, 1053},
    {"white cast green below W", [](CColorCorrection& c) { c.m_fWhiteAmount = 0.2f; }, 1, 62256, 65533},
    {"white cast green at W", [](CColorCorrection& c) { c.m_fWhiteAmount = 0.2f; }, 1, 62258, 65535},
    // Black cast 0.2 at 120 degrees: B = 0.1 for blue, -0.05 for green and red.
    {"black cast blue below B", [](CColorCorrection& c) { c.m_fBlackAmount = 0.2f; c.m_fBlackAngle = 120; }, 0, 6550, 0},
    {"black cast blue above B", [](CColorCorrection& c) { c.m_fBlackAmount = 0.2f; c.m_fBlackAngle = 120; }, 0, 6600, 52},
    {"black cast green", [](CColorCorrection& c) { c.m_fBlackAmount = 0.2f; c.m_fBlackAngle = 120; }, 1, 6600, 9406},
    {"black cast red", [](CColorCorrection& c) { c.m_fBlackAmount = 0.2f; c.m_fBlackAngle = 120; }, 2, 20000, 22168},
    {"black level 0.1 just above B", [](CColorCorrection& c) { c.m_fBlackLevel = 0.1f; }, 1, 6554, 1},
    // Midrange cast 2 at -120 degrees: gamma 0.5 for green, 2^0.5 for blue and red.
    {"mid cast green", [](CColorCorrection& c) { c.m_fMidAmount = 2; c.m_fMidAngle = -120; }, 1, 16384, 32768},
    {"mid cast blue", [](CColorCorrection& c) { c.m_fMidAmount = 2; c.m_fMidAngle = -120; }, 0, 16384, 9227},
    // W = B would divide by zero: W moves to B + 1, here the identity.
    {"white equals black", [](CColorCorrection& c) { c.m_fWhiteLevel = -1; }, 0, 1000, 1000},
};

TEST(CColorCorrectionTest, TableEntries) {
    for (const TableCase& tc : kTableCases) {
        CColorCorrection cc;
        tc.setup(cc);
        cc.BuildTables();
        // For white 0.5, W is 1.5 and entry 1000 gives 666.67; adding 0.5 and truncating makes
        // 667. For midrange 1 the gamma is 0.5, so entry 2 gives the root of 2 * 65535, about
        // 362.04, stored as 362.
        EXPECT_EQ(cc.m_pWordTable[tc.channel][tc.index], tc.word) << tc.name;
        // The byte is the high byte of the word, cut and not rounded: 667 >> 8 is 2, although 667
        // / 256 is about 2.6.
        EXPECT_EQ(cc.m_pByteTable[tc.channel][tc.index], tc.word >> 8) << tc.name;
    }
}

TEST(CColorCorrectionTest, DefaultAndNegativeTablesOverEveryEvenEntry) {
    CColorCorrection plain, negative;
    negative.m_bNegative = true;
    plain.BuildTables();
    negative.BuildTables();
    for (int k = 0; k < 3; k++) {
        // The loop stops before 65534 because that entry is special. A sample of 65535 looks up
        // entry 65534, so the entry must hold 65535, or 0 for a negative, or full white would
        // never map to the end of the range.
        for (int v = 0; v < 65534; v += 2) {
            ASSERT_EQ(plain.m_pWordTable[k][v], v);
            ASSERT_EQ(plain.m_pByteTable[k][v], v >> 8);
            ASSERT_EQ(negative.m_pWordTable[k][v], 65535 - v);
            ASSERT_EQ(negative.m_pByteTable[k][v], (65535 - v) >> 8);
        }
        EXPECT_EQ(plain.m_pWordTable[k][65534], 65535);
        EXPECT_EQ(plain.m_pByteTable[k][65534], 255);
        EXPECT_EQ(negative.m_pWordTable[k][65534], 0);
        EXPECT_EQ(negative.m_pByteTable[k][65534], 0);
    }
}

// Reset has to undo the settings and also rewrite tables that already exist, otherwise the old
// negative would still be applied. It fills odd and even entries alike with their own index, so a
// plain lookup of sample 65535 then yields 65534 until BuildTables runs again.
TEST(CColorCorrectionTest, ResetMakesExistingTablesTheFullIdentity) {
    CColorCorrection cc;
    cc.m_bNegative = true;
    cc.m_fSaturation = 1;
    cc.BuildTables();
    cc.Reset();
    EXPECT_FALSE(cc.m_bNegative);
    EXPECT_EQ(cc.m_fSaturation, 0);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 65536; i++) {
            ASSERT_EQ(cc.m_pWordTable[k][i], i);
            ASSERT_EQ(cc.m_pByteTable[k][i], i >> 8);
        }
    EXPECT_EQ(cc.m_pWordTable[0][65534], 65534);   // unlike BuildTables
}

TEST(CColorCorrectionTest, NoTablesUntilBuilt) {
    CColorCorrection cc;
    EXPECT_FALSE(cc.HasTables());
    // Reset without tables must restore the settings only and not create tables.
    cc.Reset();
    EXPECT_FALSE(cc.HasTables());
    cc.BuildTables();
    EXPECT_TRUE(cc.HasTables());
}

TEST(CColorCorrectionTest, AbsurdSettingsBuildWithoutFault) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    // Each value goes into several settings at once to upset the formula. With infinity, red gets
    // W = infinity and B = -infinity, so (x - B) / (W - B) is infinity over infinity, which is
    // NaN. Converting a NaN or an out-of-range float to an integer is undefined in C++, so it has
    // to be caught before the conversion.
    for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 1e-30f}) {
        CColorCorrection cc;
        cc.m_fWhiteLevel = v;
        cc.m_fBlackLevel = -v;
        cc.m_fMidrange = v;
        cc.m_fWhiteAmount = v;
        cc.BuildTables();   // must not trap on float-to-int conversions
        // Saturation is not part of the tables, so it is set afterwards to drive the per-pixel
        // calculation with the same extreme values.
        cc.m_fSaturation = v;
        uint16_t in[3] = {1000, 2000, 3000}, out16[3];
        uint8_t out8[3];
        cc.CorrectPixel16(in, out16);
        cc.CorrectPixel8(in, out8);
    }
}

TEST(CColorCorrectionTest, CopyFromAndIsEqualCoverEveryField) {
    // Each entry moves exactly one setting away from its default. A field left out of IsEqual
    // fails the first two checks, and one left out of CopyFrom fails the third. A new setting
    // needs an entry here.
    const std::function<void(CColorCorrection&)> changes[] = {
        [](CColorCorrection& c) { c.m_fWhiteAmount = 1; },  [](CColorCorrection& c) { c.m_fWhiteAngle = 1; },
        [](CColorCorrection& c) { c.m_fMidAmount = 1; },    [](CColorCorrection& c) { c.m_fMidAngle = 1; },
        [](CColorCorrection& c) { c.m_fBlackAmount = 1; },  [](CColorCorrection& c) { c.m_fBlackAngle = 1; },
        [](CColorCorrection& c) { c.m_fSaturation = 1; },   [](CColorCorrection& c) { c.m_fBlackLevel = 1; },
        [](CColorCorrection& c) { c.m_fWhiteLevel = 1; },   [](CColorCorrection& c) { c.m_fMidrange = 1; },
        [](CColorCorrection& c) { c.m_bMonochrome = true; }, [](CColorCorrection& c) { c.m_bNegative = true; },
    };
    for (const auto& change : changes) {
        CColorCorrection a, b;
        change(a);
        EXPECT_FALSE(a.IsEqual(&b));
        EXPECT_FALSE(b.IsEqual(&a));
        b.CopyFrom(&a);
        EXPECT_TRUE(a.IsEqual(&b));
        EXPECT_FALSE(b.HasTables());   // settings only
    }
}

// A correction with identity tables whose entries at the given samples are
// replaced, so that a pixel's corrected values can be chosen freely.
struct PokedCorrection : CColorCorrection {
    // Needs tables, so BuildTables comes first; a later build would overwrite the poked entries.
    // Each channel is poked at its own sample with bit 0 cleared, the same index the lookup uses.
    void Poke(const uint16_t p[3], const uint16_t a[3]) {
        for (int k = 0; k < 3; k++) {
            m_pWordTable[k][p[k] & 0xfffe] = a[k];
            // The byte table gets the high byte of the same value, so 8-bit and 16-bit lookups
            // stay consistent.
            m_pByteTable[k][p[k] & 0xfffe] = uint8_t(a[k] >> 8);
        }
    }
};

// Arrays run blue, green, red. Traced for "red largest": V = 0.8, m = 0.2 and S = 0.75; saturation
// -1 squares S to 0.5625, so m' = 0.8 - 0.45 = 0.35. Green lies a third of the way from m to V and
// becomes 0.35 + 0.15 = 0.5. That is 32768 in 16 bits and 128 in 8 bits, both rounded from a half.
struct PixelCase {
    const char* name;
    float saturation;
    bool monochrome;
    uint16_t corrected[3];   // word-table results for the pixel
    uint8_t expect8[3];
    uint16_t expect16[3];
};

// Saturation path worked by hand: x = a/65535, V, m, S = (V-m)/V,
// S' = S^(2^-saturation), m' = V - V*S', the other channels at their hue position.
const PixelCase kPixelCases[] = {
    // x = (0.2, 0.4, 0.8), saturation -1: S' = 0.5625, m' = 0.35, blue 0.35, green 0.5.
    {"red largest", -1, false, {13107, 26214, 52428}, {89, 128, 204}, {22937, 32768, 52428}},
    // x = (0.6, 0.8, 0.2), saturation 1: S' = sqrt(0.75), m' = 0.10718, h = 2/3, blue 0.56906.
    {"green largest", 1, false, {39321, 52428, 13107}, {145, 204, 27}, {37293, 52428, 7024}},
    // x = (0.8, 0.5, 0.2), saturation -1: h = -0.5, red 0.35, green 0.35 + 0.45/2 = 0.575.
    {"blue largest, negative hue", -1, false, {52428, 32767, 13107}, {204, 147, 89}, {52428, 37682, 22937}},
    // Grey stays: 8-bit a/257 rounded (33024/257 = 128.5-), not a >> 8.
    {"grey", -1, false, {33024, 33024, 33024}, {128, 128, 128}, {33024, 33024, 33024}},
    {"plain lookup", 0, false, {10 * 256, 200 * 256, 50 * 256}, {10, 200, 50}, {2560, 51200, 12800}},
    {"monochrome takes the largest", 0, true, {10 * 256, 200 * 256, 50 * 256}, {200, 200, 200}, {51200, 51200, 51200}},
    {"monochrome before saturation", 1, true, {10 * 256, 200 * 256, 50 * 256}, {200, 200, 200}, {51200, 51200, 51200}},
};

TEST(CColorCorrectionTest, CorrectPixel) {
    // Odd samples: the lookup must clear bit 0.
    const uint16_t p[3] = {1001, 2003, 3005};
    for (const PixelCase& pc : kPixelCases) {
        PokedCorrection cc;
        cc.BuildTables();
        // Set after BuildTables on purpose: both settings are read when a pixel is corrected and
        // need no rebuild.
        cc.m_fSaturation = pc.saturation;
        cc.m_bMonochrome = pc.monochrome;
        cc.Poke(p, pc.corrected);
        uint8_t out8[3];
        uint16_t out16[3];
        cc.CorrectPixel8(p, out8);
        cc.CorrectPixel16(p, out16);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(out8[k], pc.expect8[k]) << pc.name << " channel " << k;
            EXPECT_EQ(out16[k], pc.expect16[k]) << pc.name << " channel " << k;
        }
    }
}

// The row functions must agree with the single-pixel ones on every path. The modes are plain
// lookup, lower saturation, higher saturation and monochrome.
TEST(CColorCorrectionTest, RowsMatchPixelsAndLeaveTheFourthByteZero) {
    // Five pixels: black, white, one with red largest, one with blue largest, and a grey whose
    // equal channels have no hue.
    const uint16_t row[] = {0, 0, 0, 65535, 65535, 65535, 13107, 26214, 52428,
                            40000, 100, 7000, 33024, 33024, 33024};
    const int n = 5;
    for (int mode = 0; mode < 4; mode++) {
        CColorCorrection cc;
        cc.m_fMidrange = 0.5f;
        cc.m_fSaturation = mode == 1 ? -0.5f : mode == 2 ? 0.7f : 0;
        cc.m_bMonochrome = mode == 3;
        cc.BuildTables();
        // Filled with 0xAA so that a fourth byte the row function leaves unwritten fails the zero
        // check.
        std::vector<uint8_t> out8(4 * n, 0xAA);
        std::vector<uint16_t> out16(3 * n);
        // The source has three words per pixel. The 8-bit output takes four bytes per pixel and
        // the 16-bit output three words, so the two buffers differ in stride.
        cc.CorrectRow8(row, out8.data(), n);
        cc.CorrectRow16(row, out16.data(), n);
        for (int j = 0; j < n; j++) {
            uint8_t px8[3];
            uint16_t px16[3];
            cc.CorrectPixel8(row + 3 * j, px8);
            cc.CorrectPixel16(row + 3 * j, px16);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(out8[4 * j + k], px8[k]) << "mode " << mode << " pixel " << j;
                EXPECT_EQ(out16[3 * j + k], px16[k]) << "mode " << mode << " pixel " << j;
            }
            EXPECT_EQ(out8[4 * j + 3], 0);
        }
    }
}

}  // namespace

namespace {

// Little-endian IEEE singles: 1.0 = 00 00 80 3F, 0.5 = 00 00 00 3F,
// -1.0 = 00 00 80 BF, 2.0 = 00 00 00 40, 0.25 = 00 00 80 3E, 90.0 = 00 00 B4 42,
// -0.5 = 00 00 00 BF, 4.0 = 00 00 80 40, 3.0 = 00 00 40 40, 0.125 = 00 00 00 3E.
const std::vector<uint8_t> kRecord = {
    0x00, 0x00, 0x80, 0x3F,   // white amount 1
    0x00, 0x00, 0xB4, 0x42,   // white angle 90
    0x00, 0x00, 0x00, 0x3F,   // mid amount 0.5
    0x00, 0x00, 0x80, 0xBF,   // mid angle -1
    0x00, 0x00, 0x00, 0x40,   // black amount 2
    0x00, 0x00, 0x80, 0x3E,   // black angle 0.25
    0x00, 0x00, 0x00, 0xBF,   // saturation -0.5
    0x00, 0x00, 0x80, 0x40,   // black level 4
    0x00, 0x00, 0x40, 0x40,   // white level 3
    0x00, 0x00, 0x00, 0x3E,   // midrange 0.125
    0x01, 0x00, 0x00, 0x00,   // monochrome
    0x00, 0x00, 0x00, 0x00,   // negative
};

// Must stay in step with kRecord. All the values are exact in single precision, so bytes and
// fields can be compared without tolerance.
void SetRecordValues(CColorCorrection& cc) {
    cc.m_fWhiteAmount = 1; cc.m_fWhiteAngle = 90;
    cc.m_fMidAmount = 0.5f; cc.m_fMidAngle = -1;
    cc.m_fBlackAmount = 2; cc.m_fBlackAngle = 0.25f;
    cc.m_fSaturation = -0.5f; cc.m_fBlackLevel = 4;
    cc.m_fWhiteLevel = 3; cc.m_fMidrange = 0.125f;
    cc.m_bMonochrome = true; cc.m_bNegative = false;
}

// Ten singles and two flags of four bytes each make 48 bytes, in the order shown in kRecord and
// without a header.
TEST(CColorCorrectionRecordTest, WritesTheFortyEightByteRecord) {
    CColorCorrection cc;
    SetRecordValues(cc);
    cc.BuildTables();   // tables are never written
    CArchive ar(CArchive::store);
    cc.Serialize(ar);
    EXPECT_EQ(ar.GetBuffer(), kRecord);
}

TEST(CColorCorrectionRecordTest, ReadsTheRecordAndRebuildsBuiltTables) {
    std::vector<uint8_t> bytes = kRecord;
    // Offset 44 is the low byte of the twelfth field, the negative flag: 11 * 4 = 44.
    bytes[44] = 7;   // any non-zero flag reads as on
    CArchive ar(CArchive::load, bytes);
    CColorCorrection cc;
    // The tables are built from default settings before loading. If Serialize did not rebuild
    // them, they would still describe the defaults and the comparison below would fail.
    cc.BuildTables();
    cc.Serialize(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    CColorCorrection expected;
    SetRecordValues(expected);
    expected.m_bNegative = true;
    EXPECT_TRUE(cc.IsEqual(&expected));
    expected.BuildTables();
    // Steps by two because lookups use the even entries.
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 65536; i += 2) ASSERT_EQ(cc.m_pWordTable[k][i], expected.m_pWordTable[k][i]);
}

TEST(CColorCorrectionRecordTest, ATruncatedRecordFailsInsideTheArchive) {
    // The cuts fall before the first field, after one field, between the singles and the flags,
    // and one byte short of the end.
    for (size_t n : {0, 4, 40, 47}) {
        CArchive ar(CArchive::load, std::vector<uint8_t>(kRecord.begin(), kRecord.begin() + n));
        CColorCorrection cc;
        EXPECT_THROW(cc.Serialize(ar), CArchiveException) << n;
    }
}

}  // namespace

/*
 * Checks the batched candidate sums of CCandidateBatch against a slow reference that walks the
 * same overlap pixel by pixel in double. The tests fill two interleaved three-channel images of
 * equal size and call Gather once for a set of offsets. They then ask Measure and Brightness for a
 * candidate by its index in that set, so Gather has to come first. The last test needs no
 * reference sums, since it builds a pair of images whose correct offset must measure exactly zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "stitch/AlignKernels.h"
#include "stitch/CCandidateBatch.h"

using AlignKernels::COverlap;

namespace {

// SA and SB start at 1, not 0, so the batch has to include the same starting value in its
// brightness sums to match.
struct CPlainSums {
    double P = 0, R = 0, SA = 1, SB = 1, S = 0;
};

// Pixel by pixel in double: the measure and brightness sums of candidate (j, i)
// with the exact row tent.
CPlainSums PlainCandidate(const std::vector<uint16_t>& A, const std::vector<uint16_t>& B, int a, int b,
                          int j, int i, const float* colW, bool centre, double K, double L) {
    CPlainSums s;
    const COverlap o = AlignKernels::Overlap(a, b, a, b, j, i);
    const double half = o.rows / 2.0;
    for (int y = 0; y < o.rows; y++) {
        // The tent is sampled at row centres, so no row gets weight zero: 4 rows give 0.25, 0.75,
        // 0.75, 0.25, and a single row gives 1.
        const double rw = centre ? 1 - std::fabs((y - half + 0.5) / half) : 1.0;
        for (int x = 0; x < o.cols; x++) {
            const uint16_t* pa = &A[(size_t(o.refRow0 + y) * a + o.refCol0 + x) * 3];
            const uint16_t* pb = &B[(size_t(o.ownRow0 + y) * a + o.ownCol0 + x) * 3];
            // Brightness uses the first sample only, counted three times, and ignores the row
            // tent. It is summed before the mark test below, so marked pixels still count here.
            s.SA += 3.0 * colW[x] * pa[0];
            s.SB += 3.0 * colW[x] * pb[0];
            s.S += 3.0 * colW[x];
            // Bit 0 of the third sample is the mark; one in either image removes the pair from
            // both P and R.
            if ((pa[2] | pb[2]) & 1) continue;
            const double w = colW[x] * rw;
            for (int c = 0; c < 3; c++) s.P += w * (K * pa[c] - L * pb[c]) * (K * pa[c] - L * pb[c]);
            // P gains three squared differences per pair, one per channel, so R grows by three
            // weights to stay in step.
            s.R += 3 * w;
        }
    }
    return s;
}

void ExpectClose(double got, double want, const char* what, int j, int i) {
    // The absolute term keeps a tolerance when the expected sum is zero, as when all pairs are
    // marked.
    EXPECT_NEAR(got, want, 1e-11 * std::fabs(want) + 1e-9) << what << " at " << j << "," << i;
}

}  // namespace

TEST(AlignKernelsTest, CandidateBatchMatchesPixelByPixelSums) {
    // Odd sizes, both row tents, offsets of both signs, several candidates per
    // pass, random marks; 8-bit values on both sum widths, 16-bit on the wide one.
    struct Case { int a, b, maxValue, i; std::vector<int> js; bool centre; double K, L; };
    const Case cases[] = {
        {37, 29, 255, 3, {-5, -1, 0, 2, 7, 11, 20, 36}, true, 1.0, 1.0},
        {37, 29, 255, -4, {1, 2, 3}, false, 0.013, 0.0071},
        {20, 140, 255, 0, {-19, 19}, true, 0.9, 1.3},       // more than one block of rows
        {33, 131, 65535, -2, {-7, 4, 5}, true, 1.0 / 30000, 1.0 / 31000},
        {16, 16, 65535, 15, {0, -15}, false, 1.0, 1.0},     // a single row
        {4101, 3, 255, 1, {-3, 2, 4000}, true, 0.7, 0.9},     // rows wider than the fixed planes
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<uint16_t> A(size_t(c.a) * c.b * 3), B(A.size());
        // Bit 0 is random too, so on average only one pair in four is unmarked in both images and
        // reaches P and R.
        for (auto& v : A) v = uint16_t(rng() % (c.maxValue + 1));
        for (auto& v : B) v = uint16_t(rng() % (c.maxValue + 1));
        const bool small = c.maxValue <= 255;
        EXPECT_EQ(CCandidateBatch::SmallSamples(A.data(), A.size()), small);
        for (bool wide : {false, true}) {
            // Images with 16-bit values run only with the wide sums here; 8-bit ones run both ways
            // and must give the same results.
            if (!small && !wide) continue;
            CCandidateBatch batch;
            batch.Gather(A.data(), B.data(), c.a, c.b, c.i, c.js.data(), int(c.js.size()), c.centre, !wide);
            for (size_t k = 0; k < c.js.size(); k++) {
                // D is the overlap width and so the number of column weights: a = 37 with j = 36
                // leaves one column.
                const int j = c.js[k], D = c.a - std::abs(j);
                std::vector<float> colW(D);
                for (float& w : colW) w = float(rng() % 1000) / 999.0f;
                double P, R, SA, SB, S;
                batch.Measure(int(k), colW.data(), c.K, c.L, P, R);
                batch.Brightness(int(k), colW.data(), SA, SB, S);
                const CPlainSums want = PlainCandidate(A, B, c.a, c.b, j, c.i, colW.data(), c.centre, c.K, c.L);
                ExpectClose(P, want.P, "P", j, c.i);
                ExpectClose(R, want.R, "R", j, c.i);
                ExpectClose(SA, want.SA, "SA", j, c.i);
                ExpectClose(SB, want.SB, "SB", j, c.i);
                ExpectClose(S, want.S, "S", j, c.i);
            }
        }
    }
}

TEST(AlignKernelsTest, CandidateBatchAcrossRowOffsetsMatchesPixelByPixelSums) {
    // Batches mixing row offsets: offsets of both signs, peaks of the row
    // tent inside and between chunks of rows, strips narrower than a vector,
    // no marks, every pixel marked, 16-bit values met part way through (the
    // wide sums then take over); both vector widths.
    enum { kRandomMarks, kNoMarks, kAllMarked };
    struct Case {
        int a, b;
        std::vector<std::pair<int, int>> jis;
        bool centre;
        int marks;
        double K, L;
        int wideFromRow = -1;   // rows from here on hold 16-bit values
    };
    const Case cases[] = {
        {37, 29, {{-5, -2}, {3, -2}, {0, -1}, {2, 0}, {36, 1}, {-36, 2}}, true, kRandomMarks, 1.0, 1.0},
        {70, 150, {{20, -3}, {21, -3}, {22, -2}, {20, 0}, {23, 1}, {22, 2}}, true, kRandomMarks, 0.013, 0.0071},
        {70, 150, {{-9, 4}, {-8, 5}, {30, 6}}, false, kNoMarks, 0.9, 1.3},
        {9, 67, {{1, -1}, {2, 0}, {8, 1}}, true, kNoMarks, 1.0, 1.0},
        {12, 10, {{1, -9}, {-11, 9}}, true, kAllMarked, 1.0, 1.0},
        {40, 100, {{3, -1}, {4, -1}, {-2, 0}, {5, 2}}, true, kRandomMarks, 1.0 / 30000, 1.0 / 31000, 70},
    };
    std::mt19937 rng(11);
    for (int lanes : {1, 4, 8}) {
        // The lane setting outlives this test, so the previous value is kept and put back at the
        // end of each pass.
        const int before = AlignKernels::UseVectorLanes(lanes);
        for (const Case& c : cases) {
            std::vector<uint16_t> A(size_t(c.a) * c.b * 3), B(A.size());
            for (auto* p : {&A, &B})
                for (size_t e = 0; e < p->size(); e++) {
                    // Dividing by the samples per row gives the row: with a = 40 and wideFromRow =
                    // 70, 16-bit values start at sample 8400.
                    const bool wide = c.wideFromRow >= 0 && int(e / (size_t(c.a) * 3)) >= c.wideFromRow;
                    uint16_t v = uint16_t(rng() % (wide ? 65536 : 256));
                    // Only the third sample carries the mark, so its bit 0 is cleared or set
                    // there: 201 becomes 200 for kNoMarks, 200 becomes 201 for kAllMarked.
                    if (e % 3 == 2 && c.marks != kRandomMarks) v = uint16_t(c.marks == kNoMarks ? v & ~1 : v | 1);
                    (*p)[e] = v;
                }
            std::vector<int> js, is;
            for (auto [j, i] : c.jis) js.push_back(j), is.push_back(i);
            CCandidateBatch batch;
            // Row offsets are passed before column offsets, though the pairs in jis hold j first.
            // Entry k of both arrays describes candidate k.
            batch.Gather(A.data(), B.data(), c.a, c.b, is.data(), js.data(), int(js.size()), c.centre, true);
            for (size_t k = 0; k < js.size(); k++) {
                const int j = js[k], i = is[k], D = c.a - std::abs(j);
                std::vector<float> colW(D);
                for (float& w : colW) w = float(rng() % 1000) / 999.0f;
                double P, R, SA, SB, S;
                batch.Measure(int(k), colW.data(), c.K, c.L, P, R);
                batch.Brightness(int(k), colW.data(), SA, SB, S);
                const CPlainSums want = PlainCandidate(A, B, c.a, c.b, j, i, colW.data(), c.centre, c.K, c.L);
                ExpectClose(P, want.P, "P", j, i);
                ExpectClose(R, want.R, "R", j, i);
                ExpectClose(SA, want.SA, "SA", j, i);
                ExpectClose(SB, want.SB, "SB", j, i);
                ExpectClose(S, want.S, "S", j, i);
            }
        }
        AlignKernels::UseVectorLanes(before);
    }
}

TEST(AlignKernelsTest, CandidateBatchOfAPerfectMatchMeasuresZero) {
    // Own copy = reference shifted by (3, -2): identical pairs, half of them marked.
    const int a = 24, b = 20, sx = 3, sy = -2;
    // B starts at zero and keeps that value where the shifted position falls outside A; those
    // pixels lie outside the overlap at the true offset.
    std::vector<uint16_t> A(size_t(a) * b * 3), B(A.size(), 0);
    std::mt19937 rng(9);
    for (auto& v : A) v = uint16_t(rng() % 256);
    for (int y = 0; y < b; y++)
        for (int x = 0; x < a; x++)
            if (x + sx < a && y + sy >= 0)
                for (int c = 0; c < 3; c++) B[(size_t(y) * a + x) * 3 + c] = A[(size_t(y + sy) * a + x + sx) * 3 + c];
    const int js[] = {sx - 1, sx, sx + 1};
    CCandidateBatch batch;
    batch.Gather(A.data(), B.data(), a, b, sy, js, 3, true, true);
    // One weight array serves all three candidates, as their overlaps of 22, 21 and 20 columns are
    // narrower than a.
    std::vector<float> colW(a, 1.0f);
    double P[3], R[3];
    for (int k = 0; k < 3; k++) batch.Measure(k, colW.data(), 0.5, 0.5, P[k], R[k]);
    // The comparison is exact: with equal factors each pair's difference cancels completely, so no
    // rounding residue is accepted.
    EXPECT_EQ(P[1], 0.0);
    // A positive weight sum shows that unmarked pairs were counted, so the zero above does not
    // come from an empty sum.
    EXPECT_GT(R[1], 0.0);
    EXPECT_GT(P[0], 0.0);
    EXPECT_GT(P[2], 0.0);
}

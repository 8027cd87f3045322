#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "stitch/CAlignKernels.h"

using AlignKernels::COverlap;

namespace {

// One pixel at a time, sums in the same order: the measure the fast kernel
// must reproduce bit for bit.
template <class T, int S, int M>
void PlainMeasure(const std::vector<const T*>& ref, const std::vector<const T*>& own, const COverlap& o,
                  const float* colW, bool centre, bool mask, double K, double L, double& P, double& R) {
    const float k = float(K), l = float(L);
    for (int y = 0; y < o.rows; y++) {
        const double rw = centre ? AlignKernels::RowTent(y, o.rows) : 1.0;
        double p = 0, r = 0;
        for (int x = 0; x < o.cols; x++) {
            const T* a = ref[o.refRow0 + y] + (o.refCol0 + x) * S;
            const T* b = own[o.ownRow0 + y] + (o.ownCol0 + x) * S;
            const float w = (mask && ((a[M] | b[M]) & 1)) ? 0.0f : colW[x];
            float d[3];
            for (int c = 0; c < 3; c++) d[c] = k * a[c] - l * b[c];
            p += w * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            r += w;
        }
        P += rw * p;
        R += 3 * rw * r;
    }
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T, int S, int M>
void CheckAgainstPlain(uint32_t seed, int maxValue) {
    std::mt19937 rng(seed);
    const int W = 37, H = 23;
    std::vector<T> A(size_t(W) * H * S), B(A.size());
    for (T& v : A) v = T(rng() % (maxValue + 1));
    for (T& v : B) v = T(rng() % (maxValue + 1));
    std::vector<const T*> ra(H), rb(H);
    for (int r = 0; r < H; r++) {
        ra[r] = A.data() + size_t(r) * W * S;
        rb[r] = B.data() + size_t(r) * W * S;
    }
    std::vector<float> colW(W);
    for (int x = 0; x < W; x++) colW[x] = float(rng() % 1000) / 999.0f;
    for (int t = 0; t < 40; t++) {
        const int j = int(rng() % (2 * W - 1)) - W + 1, i = int(rng() % (2 * H - 1)) - H + 1;
        const COverlap o = AlignKernels::Overlap(W, H, W, H, j, i);
        const bool centre = rng() & 1, mask = rng() & 1;
        const double K = 0.25 + (rng() % 1000) / 400.0, L = 0.25 + (rng() % 1000) / 400.0;
        double P1 = 0, R1 = 0, P2 = 0, R2 = 0;
        AlignKernels::Measure<T, S, M>(ra.data(), rb.data(), o, colW.data(), centre, mask, K, L, P1, R1);
        PlainMeasure<T, S, M>(ra, rb, o, colW.data(), centre, mask, K, L, P2, R2);
        EXPECT_TRUE(SameBits(P1, P2)) << j << "," << i << ": " << P1 << " vs " << P2;
        EXPECT_TRUE(SameBits(R1, R2)) << j << "," << i << ": " << R1 << " vs " << R2;
    }
}

}  // namespace

TEST(AlignKernelsTest, MeasureOn8BitPixelsMatchesThePixelByPixelSumsExactly) {
    for (uint32_t seed : {1u, 2u, 3u}) CheckAgainstPlain<uint8_t, 4, 3>(seed, 255);
}

TEST(AlignKernelsTest, MeasureOn16BitPixelsMatchesThePixelByPixelSumsExactly) {
    for (uint32_t seed : {1u, 2u, 3u}) CheckAgainstPlain<uint16_t, 3, 2>(seed, 65535);
}

#include "stitch/BlendKernels.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/Simd.h"
#include "stitch/BlendKernelsAvx2.h"

namespace BlendRows {

// Rows are worked without branches on the pixels: every candidate value is
// computed and the no-data rules pick one, so the loops vectorise.

VISTALOOM_CLONES
void DrawRow16(const uint16_t* s, uint16_t* d, int n, int g, bool mask) {
    const int holeBit = mask ? 1 : 0;
    for (int i = 0; i < n; i++) {
        const uint16_t* p = s + 3 * i;
        uint16_t* q = d + 3 * i;
        const bool hole = (p[2] & holeBit) != 0;
        for (int k = 0; k < 3; k++) {
            const int v = int(std::clamp<int64_t>((int64_t(p[k]) * g) >> 7, 0, 65535) & 0xfffe);
            q[k] = hole ? p[k] : uint16_t(v);
        }
    }
}

namespace {
constexpr int kSpan = 256;   // pixels per step of the 24-bit kernels
// The 24-bit kernels read a pixel as one word, the fourth byte on top.
static_assert(std::endian::native == std::endian::little);

// Every byte times g >> 7, clamped; fourth bytes are scaled too and dropped
// by the caller. Gains up to 2 fit 16-bit products, which vectorise widest.
inline void ScaleBytes(const uint8_t* s, uint8_t* t, int count, int g) {
    if (g >= 0 && g <= 256) {
        for (int k = 0; k < count; k++) t[k] = uint8_t(std::min(uint16_t(s[k] * g) >> 7, 255));
    } else {
        for (int k = 0; k < count; k++) t[k] = uint8_t(std::clamp((s[k] * g) >> 7, 0, 255));
    }
}

// A hole (flag bit set, when masking) is copied whole, flag included, so that
// a warped picture's curved edges stay holes on the canvas; a picture pixel
// takes its scaled colours and a fourth byte 0.
inline void KeepHoles8(const uint8_t* s, const uint8_t* scaled, uint8_t* d, int n, uint32_t holeBit) {
    for (int i = 0; i < n; i++) {
        uint32_t v, w;
        std::memcpy(&v, s + 4 * i, 4);
        std::memcpy(&w, scaled + 4 * i, 4);
        const uint32_t hole = 0u - ((v >> 24) & holeBit);
        const uint32_t o = (v & hole) | (w & 0xffffffu & ~hole);
        std::memcpy(d + 4 * i, &o, 4);
    }
}
}  // namespace

VISTALOOM_CLONES
void DrawRow8(const uint8_t* s, uint8_t* d, int n, int g, bool mask) {
    const uint32_t holeBit = mask ? 1 : 0;
    alignas(32) uint8_t scaled[kSpan * 4];
    for (int c = 0; c < n; c += kSpan) {
        const int m = std::min(kSpan, n - c);
        const uint8_t* src = s + size_t(c) * 4;
        // A gain of one leaves the colours as they are.
        if (g != 128) ScaleBytes(src, scaled, m * 4, g);
        KeepHoles8(src, g != 128 ? scaled : src, d + size_t(c) * 4, m, holeBit);
    }
}

namespace {
// The blend rule of one sample, in an accumulator the caller proved wide enough.
template <class Acc, int Top>
inline int BlendSample(int e, int r, int we, int wr, int ge, int gr, bool holeE, bool holeR) {
    const Acc both = (Acc(e) * we + Acc(r) * wr) >> 14;
    const Acc onlyE = (Acc(e) * ge) >> 7, onlyR = (Acc(r) * gr) >> 7;
    const Acc v = holeE ? onlyR : (holeR ? onlyE : both);
    int out = int(std::clamp<Acc>(v, 0, Top));
    if constexpr (Top == 65535) out &= 0xfffe;
    // Where both are holes the element's pixel is written.
    return holeE && holeR ? e : out;
}

template <class Acc>
inline void BlendPixels8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR,
                         int gE, int gR, bool mask) {
    const int holeBit = mask ? 1 : 0;
    for (int i = 0; i < n; i++) {
        const uint8_t* e = E + 4 * i;
        const uint8_t* r = R + 4 * i;
        uint8_t* p = P + 4 * i;
        const bool holeE = (e[3] & holeBit) != 0, holeR = (r[3] & holeBit) != 0;
        for (int k = 0; k < 3; k++)
            p[k] = uint8_t(BlendSample<Acc, 255>(e[k], r[k], wE[i], wR[i], gE, gR, holeE, holeR));
        p[3] = holeE && holeR ? e[3] : 0;   // flag included
    }
}

// True when 8-bit blends with these weights stay inside 32 bits
// (255 * 2^22 * 2 < 2^31).
VISTALOOM_CLONES
bool WeightsFitInt32(const int* wE, const int* wR, int n) {
    constexpr int kLimit = 1 << 22;
    int outside = 0;
    for (int i = 0; i < n; i++)
        outside |= (wE[i] < -kLimit) | (wE[i] > kLimit) | (wR[i] < -kLimit) | (wR[i] > kLimit);
    return outside == 0;
}

// True when the weights are 16-bit numbers (the usual ramps times gains up
// to about 2): the cross-fade then multiplies 16 by 16 bits, which the wider
// unit does far more cheaply than full 32-bit products.
VISTALOOM_CLONES
bool WeightsFitInt16(const int* wE, const int* wR, int n) {
    int outside = 0;
    for (int i = 0; i < n; i++)
        outside |= (wE[i] < -32768) | (wE[i] > 32767) | (wR[i] < -32768) | (wR[i] > 32767);
    return outside == 0;
}

// The 24-bit band in steps: the cross-fade of every byte, then (only where a
// step holds holes) the one-sided scalings, then the no-data rules pick per
// pixel. Needs weights and gains that keep the products inside 32 bits; W
// holds the weights (int, or int16_t when they fit), the sums are the same.
template <class W>
inline __attribute__((always_inline)) void BlendSpans8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n,
                                                       const int* wE, const int* wR, int gE, int gR, bool mask) {
    const uint32_t holeBit = mask ? 1 : 0;
    alignas(32) uint8_t both[kSpan * 4], onlyE[kSpan * 4], onlyR[kSpan * 4];
    alignas(32) W we[kSpan], wr[kSpan];
    for (int c = 0; c < n; c += kSpan) {
        const int m = std::min(kSpan, n - c);
        const uint8_t* e = E + size_t(c) * 4;
        const uint8_t* r = R + size_t(c) * 4;
        uint8_t* p = P + size_t(c) * 4;
        for (int i = 0; i < m; i++) we[i] = W(wE[c + i]), wr[i] = W(wR[c + i]);
        for (int i = 0; i < m; i++)
            for (int k = 0; k < 4; k++)
                both[i * 4 + k] = uint8_t(
                    std::clamp((int(e[i * 4 + k]) * int(we[i]) + int(r[i * 4 + k]) * int(wr[i])) >> 14, 0, 255));
        uint32_t holes = 0;
        for (int i = 0; i < m; i++) holes |= (e[i * 4 + 3] | r[i * 4 + 3]) & holeBit;
        if (!holes) {
            KeepHoles8(e, both, p, m, 0);
            continue;
        }
        ScaleBytes(e, onlyE, m * 4, gE);
        ScaleBytes(r, onlyR, m * 4, gR);
        for (int i = 0; i < m; i++) {
            uint32_t ve, vr, vb, vE, vR;
            std::memcpy(&ve, e + 4 * i, 4);
            std::memcpy(&vr, r + 4 * i, 4);
            std::memcpy(&vb, both + 4 * i, 4);
            std::memcpy(&vE, onlyE + 4 * i, 4);
            std::memcpy(&vR, onlyR + 4 * i, 4);
            const uint32_t hE = 0u - ((ve >> 24) & holeBit), hR = 0u - ((vr >> 24) & holeBit);
            // Element hole: the reference alone; reference hole: the element
            // alone; both holes: the element's pixel whole.
            uint32_t o = (vb & ~hE & ~hR) | (vR & hE & ~hR) | (vE & ~hE & hR);
            o = (o & 0xffffffu) | (ve & hE & hR);
            std::memcpy(p + 4 * i, &o, 4);
        }
    }
}

VISTALOOM_CLONES
void BlendRow8Int32(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
                    int gR, bool mask) {
    BlendSpans8<int>(E, R, P, n, wE, wR, gE, gR, mask);
}

VISTALOOM_CLONES
void BlendRow8Int16(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
                    int gR, bool mask) {
    BlendSpans8<int16_t>(E, R, P, n, wE, wR, gE, gR, mask);
}


VISTALOOM_CLONES
void BlendRow16Pixels(const uint16_t* E, const uint16_t* R, uint16_t* P, int n, const int* wE, const int* wR,
                      int gE, int gR, bool mask) {
    const int holeBit = mask ? 1 : 0;
    for (int i = 0; i < n; i++) {
        const uint16_t* e = E + 3 * i;
        const uint16_t* r = R + 3 * i;
        uint16_t* p = P + 3 * i;
        const bool holeE = (e[0] & holeBit) != 0, holeR = (r[0] & holeBit) != 0;
        for (int k = 0; k < 3; k++)
            p[k] = uint16_t(BlendSample<int64_t, 65535>(e[k], r[k], wE[i], wR[i], gE, gR, holeE, holeR));
    }
}
}  // namespace

namespace {
template <class T, int N>
bool Bilinear(const CPixelRows& img, double x, double y, bool mask, int out[3]) {
    const int w = img.width, h = img.height;
    if (!img.ok() || w <= 0 || h <= 0) return false;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    if (fx0 < 0 || fx0 + 1 >= w) return false;
    const int x0 = int(fx0);
    const double fx = x - fx0, fy = y - fy0;
    auto rowAt = [&](double r) {
        const int ri = r < 0 ? 0 : (r > h - 1 ? h - 1 : int(r));
        return reinterpret_cast<const T*>(img.Row(ri));
    };
    const T* r0 = rowAt(fy0);
    const T* r1 = rowAt(fy0 + 1);
    const T* p[4] = {r0 + x0 * N, r0 + (x0 + 1) * N, r1 + x0 * N, r1 + (x0 + 1) * N};
    if (mask) {
        const int flag = N == 3 ? 0 : 3;
        for (const T* q : p)
            if (q[flag] & 1) return false;
    }
    const int top = N == 3 ? 65535 : 255;
    for (int k = 0; k < 3; k++) {
        double a = p[0][k] + fx * (p[1][k] - p[0][k]);
        double b = p[2][k] + fx * (p[3][k] - p[2][k]);
        double v = std::floor(a + fy * (b - a) + 0.5);
        out[k] = int(std::clamp(v, 0.0, double(top)));
    }
    return true;
}
}  // namespace

void BlendRow16(const uint16_t* E, const uint16_t* R, uint16_t* P, int n, const int* wE, const int* wR, int gE,
                int gR, bool mask) {
    BlendRow16Pixels(E, R, P, n, wE, wR, gE, gR, mask);
}

void BlendRow8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
               int gR, bool mask) {
    // Gains up to 2^23 keep 255 * g inside 32 bits as well.
    constexpr int kGainLimit = 1 << 23;
    const bool gainsFit = gE > -kGainLimit && gE < kGainLimit && gR > -kGainLimit && gR < kGainLimit;
    if (gainsFit && WeightsFitInt16(wE, wR, n)) {
        int done = 0;
#if VISTALOOM_X86_64
        if (Simd::Avx2()) done = Avx2::BlendRow8(E, R, P, n, wE, wR, gE, gR, mask);
#endif
        if (done < n)
            BlendRow8Int16(E + size_t(done) * 4, R + size_t(done) * 4, P + size_t(done) * 4, n - done, wE + done,
                           wR + done, gE, gR, mask);
    }
    else if (gainsFit && WeightsFitInt32(wE, wR, n))
        BlendRow8Int32(E, R, P, n, wE, wR, gE, gR, mask);
    else
        BlendPixels8<int64_t>(E, R, P, n, wE, wR, gE, gR, mask);
}

bool Bilinear16(const CPixelRows& img, double x, double y, bool mask, int out[3]) {
    return Bilinear<uint16_t, 3>(img, x, y, mask, out);
}

bool Bilinear8(const CPixelRows& img, double x, double y, bool mask, int out[3]) {
    return Bilinear<uint8_t, 4>(img, x, y, mask, out);
}

bool IsNoData16(const uint16_t* px) { return px[0] & 1; }
bool IsNoData8(const uint8_t* px) { return px[3] & 1; }

void Scale16(const uint16_t* in, uint16_t* out, float g) {
    for (int k = 0; k < 3; k++) out[k] = uint16_t(Data<3>(int64_t(in[k] * g)));
}

void Scale8(const uint8_t* in, uint8_t* out, float g) {
    for (int k = 0; k < 3; k++) out[k] = uint8_t(Data<4>(int64_t(in[k] * g)));
    out[3] = 0;
}

namespace {
template <class T, int N>
void MixOrOne(const T* E, const T* R, T* out, float w, float gE, float gR, bool nE, bool nR) {
    if (nE && nR) {
        for (int k = 0; k < N; k++) out[k] = E[k];
        return;
    }
    for (int k = 0; k < 3; k++) {
        float v = nE ? gR * R[k] : nR ? gE * E[k] : w * gE * E[k] + (1 - w) * gR * R[k];
        out[k] = T(Data<N>(int64_t(v)));
    }
    if constexpr (N == 4) out[3] = 0;
}
}  // namespace

void MixOrOne16(const uint16_t* E, const uint16_t* R, uint16_t* out, float w, float gE, float gR) {
    MixOrOne<uint16_t, 3>(E, R, out, w, gE, gR, IsNoData16(E), IsNoData16(R));
}

void MixOrOne8(const uint8_t* E, const uint8_t* R, uint8_t* out, float w, float gE, float gR) {
    MixOrOne<uint8_t, 4>(E, R, out, w, gE, gR, IsNoData8(E), IsNoData8(R));
}

}  // namespace BlendRows

#include "stitch/CBlendRows.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "project/CPanoramaDoc.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"

namespace BlendRows {

bool g_bPortableOnly = false;

// Rows are worked without branches on the pixels: every candidate value is
// computed and the no-data rules pick one, so the loops vectorise.

__attribute__((target_clones("avx2", "default")))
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

__attribute__((target_clones("avx2", "default")))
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
__attribute__((target_clones("avx2", "default")))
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
__attribute__((target_clones("avx2", "default")))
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

__attribute__((target_clones("avx2", "default")))
void BlendRow8Int32(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
                    int gR, bool mask) {
    BlendSpans8<int>(E, R, P, n, wE, wR, gE, gR, mask);
}

__attribute__((target_clones("avx2", "default")))
void BlendRow8Int16(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
                    int gR, bool mask) {
    BlendSpans8<int16_t>(E, R, P, n, wE, wR, gE, gR, mask);
}

#if defined(__x86_64__)
// Every byte of eight pixels times g >> 7, clamped (g in 0..256: the
// products fit 16 bits).
__attribute__((target("avx2"))) inline __m256i ScaleBytes8(__m256i v, __m256i g) {
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)), g), 7);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)), g), 7);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8);
}

// The 24-bit band with AVX2, eight pixels at a time: each sample and its
// partner in the other picture side by side as 16-bit words, times their
// weights in one multiply-add, and the no-data rules as in BlendSpans8.
// Gains outside 0..256 leave groups with holes to the per-pixel rules. The
// same results as BlendRow8Int16.
__attribute__((target("avx2"))) int BlendRow8Wide(const uint8_t* E, const uint8_t* R, uint8_t* P, int n,
                                                  const int* wE, const int* wR, int gE, int gR, bool mask) {
    const __m256i holes = _mm256_set1_epi32(mask ? 1 << 24 : 0);
    const __m256i low = _mm256_set1_epi32(0xffff), colours = _mm256_set1_epi32(0xffffff);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i pick[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                             _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    const bool gainsSmall = gE >= 0 && gE <= 256 && gR >= 0 && gR <= 256;
    const __m256i gainE = _mm256_set1_epi16(int16_t(gE)), gainR = _mm256_set1_epi16(int16_t(gR));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(E + size_t(i) * 4));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(R + size_t(i) * 4));
        const bool anyHole = !_mm256_testz_si256(_mm256_or_si256(e, r), holes);
        if (anyHole && !gainsSmall) {
            BlendPixels8<int>(E + size_t(i) * 4, R + size_t(i) * 4, P + size_t(i) * 4, 8, wE + i, wR + i, gE, gR,
                              mask);
            continue;
        }
        // Per pixel the pair (wE, wR) as one 32-bit word.
        const __m256i we = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wE + i));
        const __m256i wr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wR + i));
        const __m256i w = _mm256_or_si256(_mm256_and_si256(we, low), _mm256_slli_epi32(wr, 16));
        __m256i sums[4];
        for (int q = 0; q < 4; q++) {
            // Pixels 2q and 2q + 1: e0 r0 e1 r1 ... as words.
            const __m128i e128 = q < 2 ? _mm256_castsi256_si128(e) : _mm256_extracti128_si256(e, 1);
            const __m128i r128 = q < 2 ? _mm256_castsi256_si128(r) : _mm256_extracti128_si256(r, 1);
            const __m128i pairs = q % 2 ? _mm_unpackhi_epi8(e128, r128) : _mm_unpacklo_epi8(e128, r128);
            sums[q] = _mm256_srai_epi32(
                _mm256_madd_epi16(_mm256_cvtepu8_epi16(pairs), _mm256_permutevar8x32_epi32(w, pick[q])), 14);
        }
        // Clamped to 0..255 by the packs, pixel order restored.
        const __m256i both = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3])), order);
        __m256i o = both;
        if (anyHole) {
            // Element hole: the reference alone; reference hole: the element
            // alone; both holes: the element's pixel whole.
            const __m256i hE = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_and_si256(e, holes), 7), 31);
            const __m256i hR = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_and_si256(r, holes), 7), 31);
            const __m256i neither = _mm256_andnot_si256(_mm256_or_si256(hE, hR), _mm256_set1_epi32(-1));
            o = _mm256_or_si256(_mm256_and_si256(both, neither),
                                _mm256_or_si256(_mm256_and_si256(ScaleBytes8(r, gainR), _mm256_andnot_si256(hR, hE)),
                                                _mm256_and_si256(ScaleBytes8(e, gainE), _mm256_andnot_si256(hE, hR))));
            o = _mm256_or_si256(_mm256_and_si256(o, colours), _mm256_and_si256(e, _mm256_and_si256(hE, hR)));
        } else {
            o = _mm256_and_si256(o, colours);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(P + size_t(i) * 4), o);
    }
    return i;
}
#endif

__attribute__((target_clones("avx2", "default")))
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
bool Bilinear(const T* base, int w, int h, double x, double y, bool mask, int out[3]) {
    if (!base || w <= 0 || h <= 0) return false;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    if (fx0 < 0 || fx0 + 1 >= w) return false;
    const int x0 = int(fx0);
    const double fx = x - fx0, fy = y - fy0;
    auto rowAt = [&](double r) {
        const int ri = r < 0 ? 0 : (r > h - 1 ? h - 1 : int(r));
        return base + size_t(h - 1 - ri) * size_t(w) * N;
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
#if defined(__x86_64__)
        static const bool s_bWide = __builtin_cpu_supports("avx2");
        if (s_bWide && !g_bPortableOnly) done = BlendRow8Wide(E, R, P, n, wE, wR, gE, gR, mask);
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

bool Bilinear16(const CRows& img, double x, double y, bool mask, int out[3]) {
    return Bilinear<uint16_t, 3>(img.p16, img.w, img.h, x, y, mask, out);
}

bool Bilinear8(const CRows& img, double x, double y, bool mask, int out[3]) {
    return Bilinear<uint8_t, 4>(img.p8, img.w, img.h, x, y, mask, out);
}

void BandOf(CAlignableImage& img, int a, const CSeam* pSeam, int& t, int& o) {
    const int n = img.GetOverlapWidth();
    t = 0, o = n;
    if (!pSeam) return;
    t = pSeam->m_x - a;
    o = t + pSeam->m_cx;
    t = std::max(t, 0);
    o = std::min(o, n);
}

bool PrepareBlend(CAlignableImage& img, CPanoramaImage* pPanorama) {
    CAlignableImage* pRef = img.m_pReference;
    if (!pRef || !pPanorama) return false;
    if (img.m_bDirty) img.Update(0);
    if (pRef->m_bDirty) pRef->Update(0);
    if (!img.m_pDoc || !img.m_pDoc->m_bUse45BitPixels) {
        img.RenderDisplayAll();
        pRef->RenderDisplayAll();
    }
    if (pPanorama->m_bDirty && !pPanorama->m_strPixelFile.empty()) pPanorama->Update(0);
    return true;
}

bool CancelRequested() { return CVistaloomApp::Get()->m_nAbortRequest == 2; }

void BackgroundPixel16(const CImage& img, uint16_t out[3]) {
    out[0] = out[1] = out[2] = uint16_t(img.Background() | 1);
}

void BackgroundPixel8(const CImage& img, uint8_t out[4]) {
    out[0] = out[1] = out[2] = uint8_t(img.Background() & 0xff);
    out[3] = 1;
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

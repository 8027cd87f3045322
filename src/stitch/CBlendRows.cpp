#include "stitch/CBlendRows.h"

#include <cmath>
#include <cstdio>

#include "project/CPanoramaDoc.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"

namespace BlendRows {

void DrawRow16(const uint16_t* s, uint16_t* d, int n, int g, bool mask) {
    for (int i = 0; i < n; i++, s += 3, d += 3) {
        if (mask && (s[2] & 1)) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
            continue;
        }
        for (int k = 0; k < 3; k++) d[k] = uint16_t(Data<3>((int64_t(s[k]) * g) >> 7));
    }
}

void DrawRow8(const uint8_t* s, uint8_t* d, int n, int g, bool mask) {
    for (int i = 0; i < n; i++, s += 4, d += 4) {
        if (mask && (s[3] & 1)) {
            // A hole stays a hole on the canvas (flag included).
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
            continue;
        }
        for (int k = 0; k < 3; k++) d[k] = uint8_t(Data<4>((s[k] * g) >> 7));
        d[3] = 0;
    }
}

namespace {
template <class T, int N>
void BlendRow(const T* E, const T* R, T* P, int n, const int* wE, const int* wR, int gE, int gR, bool mask) {
    const int flag = N == 3 ? 0 : 3;
    for (int i = 0; i < n; i++, E += N, R += N, P += N) {
        const bool mE = mask && (E[flag] & 1), mR = mask && (R[flag] & 1);
        for (int k = 0; k < 3; k++) {
            int64_t v;
            if (!mE && !mR) v = (int64_t(E[k]) * wE[i] + int64_t(R[k]) * wR[i]) >> 14;
            else if (!mE) v = (int64_t(E[k]) * gE) >> 7;
            else if (!mR) v = (int64_t(R[k]) * gR) >> 7;
            else {
                P[k] = E[k];
                continue;
            }
            P[k] = T(Data<N>(v));
        }
        // Where both are holes the element's pixel is written, flag included.
        if constexpr (N == 4) P[3] = mE && mR ? E[3] : 0;
    }
}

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
    BlendRow<uint16_t, 3>(E, R, P, n, wE, wR, gE, gR, mask);
}

void BlendRow8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
               int gR, bool mask) {
    BlendRow<uint8_t, 4>(E, R, P, n, wE, wR, gE, gR, mask);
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

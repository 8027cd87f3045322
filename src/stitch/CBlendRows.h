#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "image/CImage.h"

class CAlignableImage;
class CPanoramaImage;
class CSeam;

// Row kernels of the panorama renderer, on raw pixel rows (48-bit rows of
// three samples, bit 0 the no-data mark; 24-bit rows of four bytes, the
// fourth the no-data flag). Gains and ramp weights are 7-bit fixed point.
// Each call touches only its own row, so rows may be split across threads.
namespace BlendRows {

// Tests set this to check the portable kernels on machines with wider units.
extern bool g_bPortableOnly;

// The rows of an image's current store (bottom-up in memory), without any
// computation: the caller has brought the pixels up to date.
struct CRows {
    uint16_t* p16 = nullptr;
    uint8_t* p8 = nullptr;
    int w = 0, h = 0;
    bool ok() const { return p16 || p8; }
    uint16_t* row16(int r) const { return p16 + size_t(h - 1 - r) * size_t(w) * 3; }
    uint8_t* row8(int r) const { return p8 + size_t(h - 1 - r) * size_t(w) * 4; }
};

inline CRows RowsOf(CImage* img, bool b48) {
    CRows r;
    r.w = img->m_nWidth, r.h = img->m_nHeight;
    if (r.w <= 0 || r.h <= 0) return r;
    if (b48) r.p16 = img->m_pPixels ? img->m_pPixels->m_pData : nullptr;
    else r.p8 = img->m_pDisplay;
    return r;
}

// A computed sample as data: clamped to the range and, at 16 bits, with the
// no-data mark clear (a gain must not turn a picture pixel into a hole).
template <int N>
inline int Data(int64_t v) {
    if constexpr (N == 3) return int(std::clamp<int64_t>(v, 0, 65535) & 0xfffe);
    else return int(std::clamp<int64_t>(v, 0, 255));
}

// Own columns: each sample times g >> 7; with mask, no-data pixels are
// copied unchanged, their mark included (mark in the third sample / fourth
// byte), so that a warped picture's curved edges stay holes on the canvas.
void DrawRow16(const uint16_t* src, uint16_t* dst, int n, int g, bool mask);
void DrawRow8(const uint8_t* src, uint8_t* dst, int n, int g, bool mask);

// The band: wE, wR are the ramps times the gains (0..128*128), gE, gR the
// gains (0..128). With mask, a no-data pixel (mark in the first sample /
// fourth byte) leaves the other alone, scaled by its gain; where both are
// no-data the element's pixel is written.
void BlendRow16(const uint16_t* E, const uint16_t* R, uint16_t* P, int n, const int* wE, const int* wR,
                int gE, int gR, bool mask);
void BlendRow8(const uint8_t* E, const uint8_t* R, uint8_t* P, int n, const int* wE, const int* wR, int gE,
               int gR, bool mask);

// Bilinear sample at pixel position (x, y) (integers are pixels): rows beyond
// the image repeat the first or last; false when the column pair leaves the
// image or, with mask, one of the four neighbours is no-data.
bool Bilinear16(const CRows& img, double x, double y, bool mask, int out[3]);
bool Bilinear8(const CRows& img, double x, double y, bool mask, int out[3]);

// Band of the pair in overlap columns [t, o): the seam cut to the overlap.
void BandOf(CAlignableImage& img, int a, const CSeam* pSeam, int& t, int& o);
// Brings element, reference and (when it has a pixel file) the panorama up
// to date; false without a reference.
bool PrepareBlend(CAlignableImage& img, CPanoramaImage* pPanorama);
// Rendering stops between rows on cancel only.
bool CancelRequested();

// Point sampler helpers: the background pixel, a gain and the weighted mix
// of element E and reference R (w the element's share), with the no-data
// rules of the band.
void BackgroundPixel16(const CImage& img, uint16_t out[3]);
void BackgroundPixel8(const CImage& img, uint8_t out[4]);
bool IsNoData16(const uint16_t* px);
bool IsNoData8(const uint8_t* px);
void Scale16(const uint16_t* in, uint16_t* out, float g);
void Scale8(const uint8_t* in, uint8_t* out, float g);
void MixOrOne16(const uint16_t* E, const uint16_t* R, uint16_t* out, float w, float gE, float gR);
void MixOrOne8(const uint8_t* E, const uint8_t* R, uint8_t* out, float w, float gE, float gR);

}  // namespace BlendRows

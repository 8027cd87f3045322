#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/CPixelRows.h"

// Row kernels of the panorama renderer, on raw pixel rows (48-bit rows of
// three samples, bit 0 the no-data mark; 24-bit rows of four bytes, the
// fourth the no-data flag). Gains and ramp weights are 7-bit fixed point.
// Each call touches only its own row, so rows may be split across threads.
namespace BlendRows {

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
bool Bilinear16(const CPixelRows& img, double x, double y, bool mask, int out[3]);
bool Bilinear8(const CPixelRows& img, double x, double y, bool mask, int out[3]);

// Point sampler helpers: the no-data tests, a gain and the weighted mix
// of element E and reference R (w the element's share), with the no-data
// rules of the band.
bool IsNoData16(const uint16_t* px);
bool IsNoData8(const uint8_t* px);
void Scale16(const uint16_t* in, uint16_t* out, float g);
void Scale8(const uint8_t* in, uint8_t* out, float g);
void MixOrOne16(const uint16_t* E, const uint16_t* R, uint16_t* out, float w, float gE, float gR);
void MixOrOne8(const uint8_t* E, const uint8_t* R, uint8_t* out, float w, float gE, float gR);

}  // namespace BlendRows

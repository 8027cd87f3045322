// The halving filter on raw rows: the first pass halves a row (taps 3, 7,
// 7, 3 over 20; 7, 7, 3 over 17 at the ends), the second combines rows of
// the first the same way. Integer arithmetic throughout, so the cloned and
// AVX2 forms give the same samples as the plain ones.
#include "image/HalvingKernels.h"

#include <algorithm>

#include "image/HalvingKernelsAvx2.h"
#include "platform/Simd.h"

namespace {

// Output pixels j0 .. j1 - 1 of the first halving pass inside the row
// (0 < j < m - 1): taps 3, 7, 7, 3 over source pixels 2 j - 1 .. 2 j + 2.
template <class T, int kStride>
inline void HalveInterior(const T* s, int j0, int j1, uint16_t* o) {
    for (int j = j0; j < j1; j++) {
        const T* q = s + (2 * j - 1) * kStride;
        for (int ch = 0; ch < 3; ch++)
            o[j * 3 + ch] = uint16_t((3 * q[ch] + 7 * q[kStride + ch] + 7 * q[2 * kStride + ch] +
                                      3 * q[3 * kStride + ch]) / 20);
    }
}

// The first and the last of m >= 2 output pixels: taps 7, 7, 3 over 17.
template <class T, int kStride>
inline void HalveFirst(const T* s, uint16_t* o) {
    for (int ch = 0; ch < 3; ch++)
        o[ch] = uint16_t((7 * s[ch] + 7 * s[kStride + ch] + 3 * s[2 * kStride + ch]) / 17);
}
template <class T, int kStride>
inline void HalveLast(const T* s, int m, uint16_t* o) {
    const T* q = s + (2 * m - 3) * kStride;
    for (int ch = 0; ch < 3; ch++)
        o[(m - 1) * 3 + ch] = uint16_t((3 * q[ch] + 7 * q[kStride + ch] + 7 * q[2 * kStride + ch]) / 17);
}

// One row of the first halving pass: w source pixels of kStride elements
// (channels blue, green, red first) into w / 2 output pixels of 3 samples.
template <class T, int kStride>
void HalveRow(const T* s, int w, uint16_t* o) {
    const int m = w / 2;
    if (m == 1) {
        // Only a 2 or 3 pixel row: the third tap falls on its last pixel.
        const T* s2 = s + std::min(2, w - 1) * kStride;
        for (int ch = 0; ch < 3; ch++) o[ch] = uint16_t((7 * s[ch] + 7 * s[kStride + ch] + 3 * s2[ch]) / 17);
        return;
    }
    // In this order each output is written after the last read of its samples.
    HalveFirst<T, kStride>(s, o);
    HalveInterior<T, kStride>(s, 1, m - 1, o);
    HalveLast<T, kStride>(s, m, o);
}

// The first pass over 16-bit pixels as plain runs the vectoriser takes:
// split the row by sample, filter each plane at every second position, and
// interleave the interior outputs again.
// Returns the bits of all samples ORed: at most 255 allows 16-bit sums.
VISTALOOM_CLONES
unsigned SplitSamples(const uint16_t* __restrict s, int w, uint16_t* __restrict p0, uint16_t* __restrict p1,
                      uint16_t* __restrict p2) {
    uint16_t bits = 0;
    for (int x = 0; x < w; x++) {
        p0[x] = s[3 * x];
        p1[x] = s[3 * x + 1];
        p2[x] = s[3 * x + 2];
        bits |= uint16_t(s[3 * x] | s[3 * x + 1] | s[3 * x + 2]);
    }
    return bits;
}

// q[j] for output j from 1, which starts at plane position 2 j - 1.
VISTALOOM_CLONES
void FourTapPlane(const uint16_t* __restrict p, int count, uint16_t* __restrict q) {
    for (int t = 0; t < count; t++)
        q[t] = uint16_t((3u * p[2 * t + 1] + 7u * p[2 * t + 2] + 7u * p[2 * t + 3] + 3u * p[2 * t + 4]) / 20);
}

// The same for samples up to 255, whose sums fit 16 bits (twice the lanes).
VISTALOOM_CLONES
void FourTapPlaneSmall(const uint16_t* __restrict p, int count, uint16_t* __restrict q) {
    for (int t = 0; t < count; t++) {
        const uint16_t sum = uint16_t(3 * p[2 * t + 1] + 7 * p[2 * t + 2] + 7 * p[2 * t + 3] + 3 * p[2 * t + 4]);
        q[t] = uint16_t(sum / 20);
    }
}

VISTALOOM_CLONES
void MergeSamples(const uint16_t* __restrict q0, const uint16_t* __restrict q1, const uint16_t* __restrict q2,
                  int count, uint16_t* __restrict o) {
    for (int t = 0; t < count; t++) {
        o[3 * t] = q0[t];
        o[3 * t + 1] = q1[t];
        o[3 * t + 2] = q2[t];
    }
}

// The first pass over 16-bit pixels of samples up to 255 with the wider
// units: false (nothing written) where they are missing or a sample is wider.
bool HalveRowSmallWide(const uint16_t* s, int w, uint16_t* o) {
#if VISTALOOM_X86_64
    const int m = w / 2;
    if (!Simd::Avx2() || !HalvingKernels::Avx2::SmallRow(s, size_t(w) * 3)) return false;
    HalveInterior<uint16_t, 3>(s, HalvingKernels::Avx2::HalveInteriorSmall(s, w, o), m - 1, o);
    HalveFirst<uint16_t, 3>(s, o);
    HalveLast<uint16_t, 3>(s, m, o);
    return true;
#else
    (void)s, (void)w, (void)o;
    return false;
#endif
}

}  // namespace

namespace HalvingKernels {

void HalveRow8(const uint8_t* s, int w, uint16_t* o) { HalveRow<uint8_t, 4>(s, w, o); }

bool HalveRow16(const uint16_t* s, int w, uint16_t* o, uint16_t* scratch) {
    const int m = w / 2;
    if (m < 3) {
        HalveRow<uint16_t, 3>(s, w, o);
        return false;
    }
    // The planes read the whole row before writing o, so o may be s; the
    // wide pass writes o while it still reads s, so only when o is not s.
    if (o != s && HalveRowSmallWide(s, w, o)) return true;
    uint16_t *p0 = scratch, *p1 = p0 + w, *p2 = p1 + w, *q0 = p2 + w, *q1 = q0 + m, *q2 = q1 + m;
    const bool small = SplitSamples(s, w, p0, p1, p2) <= 255;
    auto* plane = small ? FourTapPlaneSmall : FourTapPlane;
    plane(p0, m - 2, q0);
    plane(p1, m - 2, q1);
    plane(p2, m - 2, q2);
    MergeSamples(q0, q1, q2, m - 2, o + 3);
    const uint16_t* planes[3] = {p0, p1, p2};
    for (int ch = 0; ch < 3; ch++) {
        const uint16_t* p = planes[ch];
        o[ch] = uint16_t((7 * p[0] + 7 * p[1] + 3 * p[2]) / 17);
        o[(m - 1) * 3 + ch] = uint16_t((3 * p[2 * m - 3] + 7 * p[2 * m - 2] + 7 * p[2 * m - 1]) / 17);
    }
    return small;
}

// Rows of the second pass.
VISTALOOM_CLONES
void FourTapRows(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                 const uint16_t* __restrict d, size_t n, uint16_t* __restrict o) {
    for (size_t i = 0; i < n; i++) o[i] = uint16_t((3u * a[i] + 7u * b[i] + 7u * c[i] + 3u * d[i]) / 20);
}

VISTALOOM_CLONES
void FourTapRowsSmall(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                      const uint16_t* __restrict d, size_t n, uint16_t* __restrict o) {
    for (size_t i = 0; i < n; i++) {
        const uint16_t sum = uint16_t(3 * a[i] + 7 * b[i] + 7 * c[i] + 3 * d[i]);
        o[i] = uint16_t(sum / 20);
    }
}

VISTALOOM_CLONES
void ThreeTapRows(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                  unsigned wa, unsigned wc, size_t n, uint16_t* __restrict o) {
    for (size_t i = 0; i < n; i++) o[i] = uint16_t((wa * a[i] + 7u * b[i] + wc * c[i]) / 17);
}

}  // namespace HalvingKernels

#include "stitch/CWarpTables.h"
#include "image/BilinearKernel.h"
#include "platform/Simd.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

int CWarpTables::WarpedWidth(float f, int sourceWidth) {
    if (f == 0) return sourceWidth;
    double fd = f;
    return static_cast<int>(2.0 * fd * std::atan(sourceWidth / (2.0 * fd)) + 0.5);
}

float CWarpTables::RowTan(float f, int sourceHeight, int row) {
    return static_cast<float>(std::tan((row + 0.5 - sourceHeight * 0.5) / static_cast<double>(f)));
}

namespace {
// v in 7-bit fixed point. A focal length far below the width (from a damaged
// project) puts columns at tangents near the pole: they are held far outside
// any source instead of overflowing, and become no-data as other outside
// columns do.
int Fixed7(double v) {
    constexpr double kFar = double(1 << 28);
    const double x = v * 128.0;
    if (std::isnan(x)) return int(kFar);
    return static_cast<int>(std::clamp(x, -kFar, kFar));
}
}  // namespace

void CWarpTables::Build(float f, int sourceWidth, int sourceHeight, int warpedWidth) {
    m_nSourceWidth = sourceWidth;
    m_nSourceHeight = sourceHeight;
    m_nWidth = std::max(warpedWidth, 0);
    m_X.assign(m_nWidth, 0);
    m_R.assign(m_nWidth, 0);
    const double fd = f;
    for (int i = 0; i < m_nWidth; i++) {
        double t = fd * std::tan((i + 0.5 - m_nWidth * 0.5) / fd);
        m_X[i] = Fixed7(t);
        m_R[i] = Fixed7(std::sqrt(fd * fd + t * t));
    }
    // Left end: columns before the first one that samples at x >= 0 repeat it.
    int n = 0;
    for (int i = 0; i < m_nWidth; i++)
        if (SourceX(i) < 0) n = i + 1;
    // Right end: columns from the first whose right neighbour would leave the
    // source repeat the last one that stays inside.
    int m = 0;
    for (int i = 0; i < m_nWidth; i++)
        if ((SourceX(i) >> 7) + 1 < m_nSourceWidth) m = i + 1;
    if (n < m_nWidth) {
        for (int i = 0; i < n; i++) { m_X[i] = m_X[n]; m_R[i] = m_R[n]; }
    }
    if (m > 0) {
        for (int i = m; i < m_nWidth; i++) { m_X[i] = m_X[m - 1]; m_R[i] = m_R[m - 1]; }
    }
    m_x0.resize(m_nWidth);
    m_fx.resize(m_nWidth);
    m_Rf.resize(m_nWidth);
    m_fx8.resize(size_t(m_nWidth) * 4);
    m_fx8x4.resize(size_t(m_nWidth) * 4);
    m_fx16.resize(size_t(m_nWidth) * 3);
    for (int i = 0; i < m_nWidth; i++) {
        int sx = SourceX(i);
        // Only a degenerate source (narrower than 2 pixels, or a focal length
        // far below the width) leaves columns outside; they become no-data.
        bool inside = sx >= 0 && (sx >> 7) + 1 < m_nSourceWidth;
        m_x0[i] = inside ? sx >> 7 : -1;
        m_fx[i] = sx & 127;
        m_Rf[i] = static_cast<float>(m_R[i]);
        for (int k = 0; k < 4; k++) m_fx8[size_t(i) * 4 + k] = uint8_t(m_fx[i]);
        for (int k = 0; k < 4; k++) m_fx8x4[size_t(i) * 4 + k] = int16_t(m_fx[i] * 4);
        for (int k = 0; k < 3; k++) m_fx16[size_t(i) * 3 + k] = uint16_t(m_fx[i]);
    }
    const int chunks = (m_nWidth + kChunk - 1) / kChunk;
    m_chunkRmin.assign(chunks, 0);
    m_chunkRmax.assign(chunks, 0);
    m_chunkColumnsInside.assign(chunks, 0);
    for (int c = 0; c < chunks; c++) {
        const int i0 = c * kChunk, i1 = std::min(m_nWidth, i0 + kChunk);
        m_chunkRmin[c] = *std::min_element(m_Rf.begin() + i0, m_Rf.begin() + i1);
        m_chunkRmax[c] = *std::max_element(m_Rf.begin() + i0, m_Rf.begin() + i1);
        m_chunkColumnsInside[c] = std::all_of(m_x0.begin() + i0, m_x0.begin() + i1, [](int x) { return x >= 0; });
    }
}

bool CWarpTables::ChunkInside(int chunk, float tanY) const {
    if (!m_chunkColumnsInside[size_t(chunk)]) return false;
    for (float r : {m_chunkRmin[size_t(chunk)], m_chunkRmax[size_t(chunk)]}) {
        const float v = r * tanY;
        // Far outside any source (or not a number): the pixel path decides.
        if (!(v > -1e9f && v < 1e9f)) return false;
        if (static_cast<unsigned>(static_cast<int>(v) + RowBase()) >= RowLimit()) return false;
    }
    return true;
}

namespace {

// Each lane multiplies in float and truncates exactly as the scalar formula,
// so every clone gives the same positions.
VISTALOOM_CLONES
int RowPositions(const float* Rf, const int* x0, float tanY, int base, unsigned limit, int n, int* sy) {
    int outside = 0;
    for (int i = 0; i < n; i++) {
        sy[i] = static_cast<int>(Rf[i] * tanY) + base;
        // 0 <= sy and (sy >> 7) + 1 < H, in one unsigned compare.
        outside += (static_cast<unsigned>(sy[i]) >= limit) | (x0[i] < 0);
    }
    return outside;
}

// The next output row reads about one source row further down along the
// same curve; asking for those lines now hides the memory latency that the
// curve's scattered row changes would otherwise expose. Rows lie `stride`
// bytes apart from row0, pixels `bytes` wide.
inline void Prefetch(const uint8_t* row0, ptrdiff_t stride, int lastRow, const int* sy, const int* x0, int n,
                     int bytes) {
    for (int i = 0; i < n; i += 8)
        __builtin_prefetch(row0 + ptrdiff_t(std::min((sy[i] >> 7) + 2, lastRow)) * stride + ptrdiff_t(x0[i]) * bytes);
}

// Fourth bytes of a chunk of 24-bit output pixels are 0.
alignas(32) const uint8_t kColourBytes[CWarpTables::kChunk * 4] = {
#define VL_COLOUR4 0xff, 0xff, 0xff, 0
#define VL_COLOUR32 VL_COLOUR4, VL_COLOUR4, VL_COLOUR4, VL_COLOUR4, VL_COLOUR4, VL_COLOUR4, VL_COLOUR4, VL_COLOUR4
    VL_COLOUR32, VL_COLOUR32, VL_COLOUR32, VL_COLOUR32, VL_COLOUR32, VL_COLOUR32, VL_COLOUR32, VL_COLOUR32};
#undef VL_COLOUR32
#undef VL_COLOUR4

// The four neighbours of a chunk's output pixels as two pixel pairs each,
// one load per pair: t = (x0, y0) and (x0 + 1, y0), u the same one row below
// (little-endian: the left pixel in the low half). fy4 is the row fraction
// of each pixel repeated in its four bytes. Two stores per pixel, not four:
// the gather is bound by stores.
struct CNeighbours {
    alignas(32) uint64_t t[CWarpTables::kChunk], u[CWarpTables::kChunk];
    alignas(32) uint32_t fy4[CWarpTables::kChunk];

    void SetFractions(const int* sy, int n) {
        for (int i = 0; i < n; i++) fy4[i] = uint32_t(sy[i] & 127) * 0x01010101u;
    }
    void Set(int i, const uint8_t* p0, const uint8_t* p1) {
        std::memcpy(&t[i], p0, 8);
        std::memcpy(&u[i], p1, 8);
    }
};

// The bilinear formula on gathered neighbours, sample by sample, which the
// compiler vectorises.
inline __attribute__((always_inline)) void Interpolate8(const CNeighbours& g, const uint8_t* fx, const int16_t* fx4,
                                                        int n, uint8_t* out) {
    const auto* tb = reinterpret_cast<const uint8_t*>(g.t);
    const auto* ub = reinterpret_cast<const uint8_t*>(g.u);
    const auto* fy = reinterpret_cast<const uint8_t*>(g.fy4);
    // The bilinear formula in 16-bit lanes, exactly: v0, v1 and d = v1 - v0
    // fit 16 bits; d * fx = 2^14 hi + lo is split into its high part (a
    // 16-bit high multiply by 4 fx) and its low 14 bits (a low multiply), and
    // (v0 + 1) * 128 = 2^14 (w >> 7) + 128 (w & 127) with w = v0 + 1; the two
    // remainders add to less than 2^15 and carry at most one.
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < 4; c++) {
            const int k = i * 4 + c, l = i * 8 + c, r = l + 4;
            const int16_t v0 = int16_t((ub[l] - tb[l]) * fy[k] + tb[l] * 128);
            const int16_t v1 = int16_t((ub[r] - tb[r]) * fy[k] + tb[r] * 128);
            const int16_t d = int16_t(v1 - v0);
            const int16_t hi = int16_t((int32_t(d) * int32_t(fx4[k])) >> 16);
            const uint16_t lo = uint16_t(d * fx[k]) & 0x3fff;
            const uint16_t w = uint16_t(v0 + 1);
            const uint16_t v = uint16_t(hi + (w >> 7) + ((lo + ((w & 127) << 7)) >> 14));
            out[k] = static_cast<uint8_t>(v) & kColourBytes[k];
        }
    }
}

// Interior of a 24-bit row from rows `stride` bytes apart: the four
// neighbours of each output pixel are gathered into small arrays (their
// offsets plain arithmetic, a vector loop), then interpolated.
VISTALOOM_CLONES
void WarpSpan8(const uint8_t* row0, ptrdiff_t stride, int lastRow, const int* sy, const int* x0,
               const uint8_t* fx, const int16_t* fx4, int n, uint8_t* out) {
    Prefetch(row0, stride, lastRow, sy, x0, n, 4);
    CNeighbours g;
    g.SetFractions(sy, n);
    alignas(32) ptrdiff_t at[CWarpTables::kChunk];
    for (int i = 0; i < n; i++) at[i] = ptrdiff_t(sy[i] >> 7) * stride + ptrdiff_t(x0[i]) * 4;
    for (int i = 0; i < n; i++) g.Set(i, row0 + at[i], row0 + at[i] + stride);
    Interpolate8(g, fx, fx4, n, out);
}

// Interior of a 48-bit row, in the same two steps.
VISTALOOM_CLONES
void WarpSpan16(const uint8_t* row0, ptrdiff_t stride, int lastRow, const int* sy, const int* x0,
                const uint16_t* fx, int n, uint16_t* out) {
    Prefetch(row0, stride, lastRow, sy, x0, n, 6);
    constexpr int kN = CWarpTables::kChunk * 3;
    uint16_t b00[kN], b01[kN], b10[kN], b11[kN], fy[kN];
    for (int i = 0; i < n; i++) {
        const uint8_t* row = row0 + ptrdiff_t(sy[i] >> 7) * stride;
        const uint16_t* p0 = reinterpret_cast<const uint16_t*>(row) + size_t(x0[i]) * 3;
        const uint16_t* p1 = reinterpret_cast<const uint16_t*>(row + stride) + size_t(x0[i]) * 3;
        std::memcpy(&b00[i * 3], p0, 6);
        std::memcpy(&b01[i * 3], p0 + 3, 6);
        std::memcpy(&b10[i * 3], p1, 6);
        std::memcpy(&b11[i * 3], p1 + 3, 6);
        fy[i * 3] = fy[i * 3 + 1] = fy[i * 3 + 2] = uint16_t(sy[i] & 127);
    }
    for (int k = 0; k < n * 3; k++) {
        out[k] = static_cast<uint16_t>(Bilinear7::Sample(b00[k], b01[k], b10[k], b11[k], fx[k], fy[k]) & ~1);
    }
}

}  // namespace

int CWarpTables::ChunkRows(int c, int n, float tanY, int* sy) const {
    return RowPositions(m_Rf.data() + c, m_x0.data() + c, tanY, RowBase(), RowLimit(), n, sy);
}

// The interpolation of values in 0..max stays in 0..max (at most
// ((max * 128 + 1) * 128) >> 14 = max), so no clamping is needed.
void CWarpTables::WarpRow16(const CPixelRows& src, float tanY, uint16_t* out, uint16_t background) const {
    const uint16_t bg = static_cast<uint16_t>(background | 1);
    const int H = m_nSourceHeight;
    int sy[kChunk];
    for (int c = 0; c < m_nWidth; c += kChunk) {
        const int n = std::min(kChunk, m_nWidth - c);
        const int outside = ChunkRows(c, n, tanY, sy);
        uint16_t* o = out + size_t(c) * 3;
        if (outside == 0) {
            WarpSpan16(src.base, src.stride, H - 1, sy, m_x0.data() + c, m_fx16.data() + size_t(c) * 3, n, o);
            continue;
        }
        if (outside == n) {
            std::fill(o, o + size_t(n) * 3, bg);
            continue;
        }
        for (int i = 0; i < n; i++, o += 3) {
            const int x0 = m_x0[c + i], y0 = sy[i] >> 7;
            if (sy[i] < 0 || y0 + 1 >= H || x0 < 0) {
                o[0] = o[1] = o[2] = bg;
                continue;
            }
            const int fy = sy[i] & 127, fx = m_fx[c + i];
            const uint16_t* p0 = src.Row16(y0) + size_t(x0) * 3;
            const uint16_t* p1 = src.Row16(y0 + 1) + size_t(x0) * 3;
            for (int k = 0; k < 3; k++)
                o[k] = static_cast<uint16_t>(Bilinear7::Sample(p0[k], p0[k + 3], p1[k], p1[k + 3], fx, fy) & ~1);
        }
    }
}

// Whether the AVX2 interior may take rows this far apart (its row offsets
// are 32-bit products).
inline bool WideStride(ptrdiff_t stride) { return Simd::Avx2() && stride <= INT_MAX && stride >= -INT_MAX; }

// Rows of the source as the 24-bit row loop reads them.
struct CWarpTables::CRowStride {
    const uint8_t* m_pRow0;
    ptrdiff_t m_nStride;
    const uint8_t* Row(int y) const { return m_pRow0 + ptrdiff_t(y) * m_nStride; }
    // A chunk wholly inside, its row positions computed on the way: false
    // where that cannot be done whole (no wider units, a partial group).
    bool SpanInside(int lastRow, const float* Rf, float tanY, int base, const int* x0, const int16_t* fx4, int n,
                    uint8_t* out) const {
#if VISTALOOM_X86_64
        return n % 8 == 0 && WideStride(m_nStride) &&
               Span8WideRows(m_pRow0, m_nStride, lastRow, Rf, tanY, base, x0, fx4, n, out) == n;
#else
        (void)lastRow, (void)Rf, (void)tanY, (void)base, (void)x0, (void)fx4, (void)n, (void)out;
        return false;
#endif
    }
    void Span(int lastRow, const int* sy, const int* x0, const uint8_t* fx, const int16_t* fx4, int n,
              uint8_t* out) const {
        int done = 0;
#if VISTALOOM_X86_64
        if (WideStride(m_nStride)) done = Span8Wide(m_pRow0, m_nStride, lastRow, sy, x0, fx4, n, out);
#endif
        if (done < n)
            WarpSpan8(m_pRow0, m_nStride, lastRow, sy + done, x0 + done, fx + size_t(done) * 4,
                             fx4 + size_t(done) * 4, n - done, out + size_t(done) * 4);
    }
};

void CWarpTables::WarpRow8(const CPixelRows& rows, float tanY, uint8_t* out, uint16_t background) const {
    const CRowStride src{rows.base, rows.stride};
    const uint8_t bg = static_cast<uint8_t>(background & 0xff);
    const int H = m_nSourceHeight;
    int sy[kChunk];
    for (int c = 0; c < m_nWidth; c += kChunk) {
        const int n = std::min(kChunk, m_nWidth - c);
        uint8_t* o = out + size_t(c) * 4;
        if (ChunkInside(c / kChunk, tanY) &&
            src.SpanInside(H - 1, m_Rf.data() + c, tanY, RowBase(), m_x0.data() + c, m_fx8x4.data() + size_t(c) * 4,
                           n, o))
            continue;
        const int outside = ChunkRows(c, n, tanY, sy);
        if (outside == 0) {
            src.Span(H - 1, sy, m_x0.data() + c, m_fx8.data() + size_t(c) * 4, m_fx8x4.data() + size_t(c) * 4, n, o);
            continue;
        }
        if (outside == n) {
            for (int i = 0; i < n; i++) {
                o[i * 4] = o[i * 4 + 1] = o[i * 4 + 2] = bg;
                o[i * 4 + 3] = 1;
            }
            continue;
        }
        for (int i = 0; i < n; i++, o += 4) {
            const int x0 = m_x0[c + i], y0 = sy[i] >> 7;
            if (sy[i] < 0 || y0 + 1 >= H || x0 < 0) {
                o[0] = o[1] = o[2] = bg;
                o[3] = 1;
                continue;
            }
            const int fy = sy[i] & 127, fx = m_fx[c + i];
            const uint8_t* p0 = src.Row(y0) + size_t(x0) * 4;
            const uint8_t* p1 = src.Row(y0 + 1) + size_t(x0) * 4;
            for (int k = 0; k < 3; k++)
                o[k] = static_cast<uint8_t>(Bilinear7::Sample(p0[k], p0[k + 4], p1[k], p1[k + 4], fx, fy));
            o[3] = 0;
        }
    }
}

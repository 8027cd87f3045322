#include "stitch/CWarpTables.h"

#include <algorithm>
#include <cmath>

int CWarpTables::WarpedWidth(float f, int sourceWidth) {
    if (f == 0) return sourceWidth;
    double fd = f;
    return static_cast<int>(2.0 * fd * std::atan(sourceWidth / (2.0 * fd)) + 0.5);
}

float CWarpTables::RowTan(float f, int sourceHeight, int row) {
    return static_cast<float>(std::tan((row + 0.5 - sourceHeight * 0.5) / static_cast<double>(f)));
}

void CWarpTables::Build(float f, int sourceWidth, int sourceHeight, int warpedWidth) {
    m_nSourceWidth = sourceWidth;
    m_nSourceHeight = sourceHeight;
    m_nWidth = std::max(warpedWidth, 0);
    m_X.assign(m_nWidth, 0);
    m_R.assign(m_nWidth, 0);
    const double fd = f;
    for (int i = 0; i < m_nWidth; i++) {
        double t = fd * std::tan((i + 0.5 - m_nWidth * 0.5) / fd);
        m_X[i] = static_cast<int>(t * 128.0);
        m_R[i] = static_cast<int>(std::sqrt(fd * fd + t * t) * 128.0);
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
    for (int i = 0; i < m_nWidth; i++) {
        int sx = SourceX(i);
        // Only a degenerate source (narrower than 2 pixels, or a focal length
        // far below the width) leaves columns outside; they become no-data.
        bool inside = sx >= 0 && (sx >> 7) + 1 < m_nSourceWidth;
        m_x0[i] = inside ? sx >> 7 : -1;
        m_fx[i] = sx & 127;
        m_Rf[i] = static_cast<float>(m_R[i]);
    }
}

namespace {

// Clamping and the 7-bit bilinear formula shared by both pixel forms.
inline int Interpolate(int a00, int a01, int a10, int a11, int fx, int fy) {
    int v0 = (a10 - a00) * fy + a00 * 128;
    int v1 = (a11 - a01) * fy + a01 * 128;
    return ((v1 - v0) * fx + (v0 + 1) * 128) >> 14;
}

}  // namespace

// The interpolation of values in 0..max stays in 0..max (at most
// ((max * 128 + 1) * 128) >> 14 = max), so no clamping is needed.
void CWarpTables::WarpRow16(const uint16_t* const* srcRows, float tanY, uint16_t* out,
                            uint16_t background) const {
    const uint16_t bg = static_cast<uint16_t>(background | 1);
    const int H = m_nSourceHeight, base = H * 64 - 64;
    const float* Rf = m_Rf.data();
    for (int i = 0; i < m_nWidth; i++, out += 3) {
        const int sy = static_cast<int>(Rf[i] * tanY) + base;
        const int y0 = sy >> 7;
        if (sy < 0 || y0 + 1 >= H || m_x0[i] < 0) {
            out[0] = out[1] = out[2] = bg;
            continue;
        }
        const int fy = sy & 127, fx = m_fx[i];
        const uint16_t* p0 = srcRows[y0] + m_x0[i] * 3;
        const uint16_t* p1 = srcRows[y0 + 1] + m_x0[i] * 3;
        out[0] = static_cast<uint16_t>(Interpolate(p0[0], p0[3], p1[0], p1[3], fx, fy) & ~1);
        out[1] = static_cast<uint16_t>(Interpolate(p0[1], p0[4], p1[1], p1[4], fx, fy) & ~1);
        out[2] = static_cast<uint16_t>(Interpolate(p0[2], p0[5], p1[2], p1[5], fx, fy) & ~1);
    }
}

void CWarpTables::WarpRow8(const uint8_t* const* srcRows, float tanY, uint8_t* out,
                           uint16_t background) const {
    const uint8_t bg = static_cast<uint8_t>(background & 0xff);
    const int H = m_nSourceHeight, base = H * 64 - 64;
    const float* Rf = m_Rf.data();
    for (int i = 0; i < m_nWidth; i++, out += 4) {
        const int sy = static_cast<int>(Rf[i] * tanY) + base;
        const int y0 = sy >> 7;
        if (sy < 0 || y0 + 1 >= H || m_x0[i] < 0) {
            out[0] = out[1] = out[2] = bg;
            out[3] = 1;
            continue;
        }
        const int fy = sy & 127, fx = m_fx[i];
        const uint8_t* p0 = srcRows[y0] + m_x0[i] * 4;
        const uint8_t* p1 = srcRows[y0 + 1] + m_x0[i] * 4;
        out[0] = static_cast<uint8_t>(Interpolate(p0[0], p0[4], p1[0], p1[4], fx, fy));
        out[1] = static_cast<uint8_t>(Interpolate(p0[1], p0[5], p1[1], p1[5], fx, fy));
        out[2] = static_cast<uint8_t>(Interpolate(p0[2], p0[6], p1[2], p1[6], fx, fy));
        out[3] = 0;
    }
}

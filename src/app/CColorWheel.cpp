/*
 * Paints a hue disc into a cached byte buffer and converts between mouse points, a stored angle
 * and radius, and the marker's place. Unit puts pixels and mouse points on one scale, so the disc
 * and the mouse handling agree on where the rim is. The mouse handlers write the angle and radius
 * that MarkerCentre reads back, while the picture depends on the size alone.
 */
#include "app/CColorWheel.h"

#include <cmath>

namespace {
constexpr double kDegrees = 57.29577951308232;
constexpr double kThirdsPerRadian = 0.477464829275686;   // 3 / (2 pi)

// One pixel of the disc at unit position (x, y).
void DiscPixel(double x, double y, uint8_t* out) {
    const double t = std::sqrt(x * x + y * y);
    if (t > 1) {
        out[0] = out[1] = out[2] = out[3] = 192;
        return;
    }
    if (t < 0.0001) {
        out[0] = out[1] = out[2] = out[3] = 255;
        return;
    }
    double u = std::atan2(y, x) * kThirdsPerRadian;
    if (u < 0) u += 3;
    const double v = 1 - t;
    double r, g, b;
    if (u < 1) {
        r = v + t * (1 - u), g = v + t * u, b = v;
    } else if (u < 2) {
        r = v, g = v + t * (2 - u), b = v + t * (u - 1);
    } else {
        r = v + t * (u - 2), g = v, b = v + t * (3 - u);
    }
    // The factor 255.9 keeps a full channel at 255 after truncation; 256 would not fit in the
    // byte.
    out[0] = uint8_t(255.9 * b);
    out[1] = uint8_t(255.9 * g);
    out[2] = uint8_t(255.9 * r);
    out[3] = 0;
}
}  // namespace

double CColorWheel::Unit(int i, int size) {
    // A control no wider than its margins still gets a finite picture.
    const int span = size > 10 ? size - 10 : 1;
    // Leaves a margin of about 5 pixels around the disc: for size 110, i = 5 gives (10 - 109) /
    // 100 = -0.99, just inside the rim, and i = 0 gives -1.09, outside it.
    return double(2 * i - size + 1) / span;
}

const std::vector<uint8_t>& CColorWheel::Picture(int w, int h) {
    // The returned reference is to the member buffer, so a call with another size replaces what an
    // earlier caller still holds.
    if (w == m_nPictureWidth && h == m_nPictureHeight && !m_picture.empty()) return m_picture;
    m_nPictureWidth = w > 0 ? w : 0;
    m_nPictureHeight = h > 0 ? h : 0;
    m_picture.assign(size_t(m_nPictureWidth) * size_t(m_nPictureHeight) * 4, 0);
    for (int j = 0; j < m_nPictureHeight; j++)
        for (int i = 0; i < m_nPictureWidth; i++)
            DiscPixel(Unit(i, w), Unit(j, h), &m_picture[(size_t(j) * size_t(w) + size_t(i)) * 4]);
    return m_picture;
}

CPoint CColorWheel::MarkerCentre(int w, int h) const {
    const double a = m_dAngle / kDegrees;
    return {int((std::cos(a) * m_dRadius + 1) * (w - 10) * 0.5 + 5.5),
            int((std::sin(a) * m_dRadius + 1) * (h - 10) * 0.5 + 5.5)};
}

CColorWheel::ENotify CColorWheel::OnLButtonDown(int mx, int my, int w, int h) {
    const double x = Unit(mx, w), y = Unit(my, h);
    m_dRadius = std::sqrt(x * x + y * y);
    // Close to the centre the direction means nothing, so the angle becomes 0. A drag past the rim
    // keeps its direction and loses only the excess radius.
    m_dAngle = m_dRadius >= 0.0001 ? std::atan2(y, x) * kDegrees : 0;
    if (m_dRadius > 1) m_dRadius = 1;
    return kDragging;
}

CColorWheel::ENotify CColorWheel::OnMouseMove(bool bLeftHeld, int mx, int my, int w, int h) {
    return bLeftHeld ? OnLButtonDown(mx, my, w, h) : kNone;
}

bool CColorWheel::SetAngle(double angle) {
    if (angle == m_dAngle) return false;
    m_dAngle = angle;
    return true;
}

bool CColorWheel::SetRadius(double radius) {
    if (radius == m_dRadius) return false;
    m_dRadius = radius;
    return true;
}

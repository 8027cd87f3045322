#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/CImage.h"

// A real photograph (tests/data/stitch) and pairs cut from it at known offsets.
struct CPhoto {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top-down, red, green, blue
    static const CPhoto& Rose();
    // Channel k (blue, green, red) at (x, y), clamped to the picture.
    int At(int x, int y, int k) const;
    // Bilinear sample at a continuous position (pixel k covers k .. k + 1).
    double Sample(double x, double y, int k) const;
};

// Fills the image with the window of the photograph at (x0, y0), times gain;
// `shift(x, y)` adds a horizontal displacement per output pixel (local distortion).
void FillWindow(CImage* pImage, bool b48, int x0, int y0, int w, int h, double gain = 1.0,
                int (*shift)(int x, int y) = nullptr);

// A flat-film view of the photograph taken as a cylinder of radius f: the
// picture's x is the angle times f (centred at cx), its y the height on the
// cylinder; the camera looks at cylinder column cx.
void FillPerspective(CImage* pImage, bool b48, int w, int h, double f, double cx, double cy);

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/CImage.h"

// A landscape photograph (the system's evening-glow wallpaper, halved to
// 1280 x 800) taken as an unrolled cylinder of radius f, and flat-film
// views of it rendered with the inverse of the cylindrical warp: view pixel
// (u, v) from the centre sees cylinder column cx + f atan(u / f) and row
// cy + f atan(v / sqrt(u^2 + f^2)).
struct CGlowPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;   // top-down, blue, green, red
    // Null when the wallpaper is not installed.
    static const CGlowPicture* Get();
    // Bilinear at a continuous position (pixel k covers k .. k + 1).
    double Sample(double x, double y, int k) const;
};

struct CViewSet {
    int width = 240, height = 180;
    double f = 250;              // focal length in pixels
    std::vector<double> cx, cy;  // each view's centre on the cylinder
    std::vector<double> gain;    // exposure of each view
    // Offsets between neighbours on the cylinder: view k - 1 to view k.
    int Dx(int k) const { return int(cx[k] - cx[k - 1]); }
    int Dy(int k) const { return int(cy[k] - cy[k - 1]); }

    // n views, step columns apart, with small vertical jitter.
    static CViewSet Make(int n, int width, int height, double f, int step, bool withGains = false);
    // Writes view k into pImage (24-bit pixels).
    void Render(int k, CImage* pImage) const;
    // Writes all views as files "view_<k>.<ext>" into dir; returns the paths.
    std::vector<std::string> Write(const std::string& dir, const std::string& ext) const;
};

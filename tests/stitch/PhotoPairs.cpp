/*
 * Loads a test photograph once and cuts images from it in either pixel form. Plain windows read
 * whole pixels, perspective views interpolate, and both pass their values on a 0 .. 255 scale to
 * one shared fill routine.
 */
#include "PhotoPairs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "support/TestProject.h"

// A missing file, unexpected header or short read leaves rgb empty; check that before sampling.
const CPhoto& CPhoto::Rose() {
    static CPhoto photo = [] {
        CPhoto p;
        std::string path = std::string(VISTALOOM_TEST_DATA) + "/stitch/rose3x.ppm";
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return p;
        int maxv = 0;
        if (std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &maxv) == 3 && maxv == 255) {
            // Skips the single whitespace byte after the header, which would otherwise shift every
            // sample.
            std::fgetc(f);
            p.rgb.resize(size_t(p.width) * p.height * 3);
            if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p.rgb.clear();
        }
        std::fclose(f);
        return p;
    }();
    return photo;
}

int CPhoto::At(int x, int y, int k) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // Stored red first but asked for blue first, so k = 0 reads byte 2.
    return rgb[(size_t(y) * width + x) * 3 + (2 - k)];
}

double CPhoto::Sample(double x, double y, int k) const {
    double px = x - 0.5, py = y - 0.5;
    int x0 = int(std::floor(px)), y0 = int(std::floor(py));
    double fx = px - x0, fy = py - y0;
    double top = At(x0, y0, k) * (1 - fx) + At(x0 + 1, y0, k) * fx;
    double bottom = At(x0, y0 + 1, k) * (1 - fx) + At(x0 + 1, y0 + 1, k) * fx;
    return top * (1 - fy) + bottom * fy;
}

namespace {
// The 48-bit form scales by 256 and clears the low bit, which marks no-data: 79.2 becomes 20275,
// then 20274.
void Fill(CImage* pImage, bool b48, int w, int h, const std::function<double(int, int, int)>& value) {
    if (b48) {
        FillImage16(pImage, w, h, [&](int x, int y, int k) {
            return uint16_t(std::clamp(int(value(x, y, k) * 256), 0, 65535) & ~1);
        });
    } else {
        FillImage8(pImage, w, h, [&](int x, int y, int k) {
            return uint8_t(std::clamp(int(value(x, y, k) + 0.5), 0, 255));
        });
    }
}
}  // namespace

void FillWindow(CImage* pImage, bool b48, int x0, int y0, int w, int h, double gain,
                int (*shift)(int x, int y)) {
    const CPhoto& p = CPhoto::Rose();
    Fill(pImage, b48, w, h, [&](int x, int y, int k) {
        int s = shift ? shift(x, y) : 0;
        // A positive shift reads further right, moving the content left.
        return p.At(x0 + x + s, y0 + y, k) * gain;
    });
}

void FillPerspective(CImage* pImage, bool b48, int w, int h, double f, double cx, double cy) {
    const CPhoto& p = CPhoto::Rose();
    Fill(pImage, b48, w, h, [&](int x, int y, int k) {
        double u = x + 0.5 - w * 0.5, v = y + 0.5 - h * 0.5;
        double px = f * std::atan(u / f) + cx;
        // Height shrinks away from the middle column: at u = f, v is divided by sqrt(2).
        double py = v * f / std::sqrt(f * f + u * u) + cy;
        return p.Sample(px, py, k);
    });
}

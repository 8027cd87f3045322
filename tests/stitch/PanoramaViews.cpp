/*
 * Turns one photograph into overlapping camera views whose offsets and exposures are known. The
 * picture is loaded, halved and softened on first use, and the result, null included, is kept for
 * the rest of the process. A view set is laid out first; each view is then rendered by sampling
 * the picture through the cylinder projection. Layout falls back to 1280 x 800 without the
 * picture, but rendering needs it, so check for it first.
 */
#include "PanoramaViews.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "support/TestProject.h"

const CGlowPicture* CGlowPicture::Get() {
    static const CGlowPicture* s_picture = []() -> const CGlowPicture* {
        const char* path = "/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg";
        if (!std::filesystem::exists(path)) return nullptr;
        CImage img;
        if (!img.AttachFile(path)) return nullptr;
        img.Update(0);
        const int W = img.GetWidth(), H = img.GetHeight();
        if (W < 4 || H < 4 || !img.GetDisplayRow(0)) return nullptr;
        auto* p = new CGlowPicture;
        p->width = W / 2, p->height = H / 2;
        p->bgr.resize(size_t(p->width) * p->height * 3);
        for (int y = 0; y < p->height; y++) {
            // Display rows hold 4 bytes per pixel, so 8x and 8x + 4 are source pixels 2x and 2x +
            // 1.
            const uint8_t* r0 = img.GetDisplayRow(2 * y);
            const uint8_t* r1 = img.GetDisplayRow(2 * y + 1);
            for (int x = 0; x < p->width; x++)
                for (int k = 0; k < 3; k++)
                    p->bgr[(size_t(y) * p->width + x) * 3 + k] =
                        uint8_t((r0[8 * x + k] + r0[8 * x + 4 + k] + r1[8 * x + k] + r1[8 * x + 4 + k] + 2) / 4);
        }
        // Band-limited (binomial 5-tap blur each way) so that resampling
        // it, as the views and the warp do, loses little: the comparison of a
        // canvas with the picture then measures the stitch, not interpolation.
        std::vector<uint8_t> tmp(p->bgr.size());
        const int w = p->width, h = p->height;
        auto blur = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool horizontal) {
            static const int k5[5] = {1, 4, 6, 4, 1};
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    for (int c = 0; c < 3; c++) {
                        int sum = 0;
                        for (int t = -2; t <= 2; t++) {
                            const int xx = horizontal ? std::clamp(x + t, 0, w - 1) : x;
                            const int yy = horizontal ? y : std::clamp(y + t, 0, h - 1);
                            sum += k5[t + 2] * in[(size_t(yy) * w + xx) * 3 + c];
                        }
                        // The weights add up to 16 and the 8 rounds to nearest; at column 0 the
                        // clamped taps give that column a weight of 1 + 4 + 6 = 11.
                        out[(size_t(y) * w + x) * 3 + c] = uint8_t((sum + 8) / 16);
                    }
        };
        // Each pass needs a separate output, because later pixels still read unblurred neighbours.
        blur(p->bgr, tmp, true);
        blur(tmp, p->bgr, false);
        return p;
    }();
    return s_picture;
}

double CGlowPicture::Sample(double x, double y, int k) const {
    // Pixel centres lie at k + 0.5: x = 3.5 returns column 3 alone, x = 4 the mean of columns 3
    // and 4.
    const double px = x - 0.5, py = y - 0.5;
    const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
    const double fx = px - x0, fy = py - y0;
    auto at = [&](int xx, int yy) {
        xx = std::clamp(xx, 0, width - 1);
        yy = std::clamp(yy, 0, height - 1);
        return double(bgr[(size_t(yy) * width + xx) * 3 + k]);
    };
    const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

CViewSet CViewSet::Make(int n, int width, int height, double f, int step, bool withGains) {
    static const int jitter[] = {0, 5, -3, 4, -2, 6, -4, 3};
    static const double gains[] = {1.0, 0.94, 1.05, 0.97, 1.03, 0.96, 1.04, 0.98};
    CViewSet s;
    s.width = width, s.height = height, s.f = f;
    const CGlowPicture* p = CGlowPicture::Get();
    const double span = 2 * f * std::atan(width / (2 * f));
    const double total = span + (n - 1) * step;
    // Centres the set: with width 240, f 250, three views and step 100, total is about 423.8, so
    // first = 856 / 2 + 111 = 539 and the centres are 539, 639 and 739.
    const double first = std::floor((p ? p->width : 1280) - total) / 2 + std::floor(span / 2);
    for (int k = 0; k < n; k++) {
        s.cx.push_back(first + k * step);
        // Whole rows, so that Dy is exact: the first two differences are 5 and -8.
        s.cy.push_back(std::floor((p ? p->height : 800) / 2.0) + 40 + jitter[k % 8]);
        s.gain.push_back(withGains ? gains[k % 8] : 1.0);
    }
    return s;
}

void CViewSet::Render(int k, CImage* pImage) const {
    const CGlowPicture* p = CGlowPicture::Get();
    FillImage8(pImage, width, height, [&](int x, int y, int c) {
        const double u = x + 0.5 - width * 0.5, v = y + 0.5 - height * 0.5;
        const double px = cx[k] + f * std::atan(u / f);
        const double py = cy[k] + f * std::atan(v / std::sqrt(u * u + f * f));
        // The gain applies after sampling; the clamp stops bright pixels from wrapping, so 250 at
        // gain 1.05 becomes 255.
        return uint8_t(std::clamp(int(p->Sample(px, py, c) * gain[k] + 0.5), 0, 255));
    });
}

std::vector<std::string> CViewSet::Write(const std::string& dir, const std::string& ext) const {
    std::vector<std::string> paths;
    for (size_t k = 0; k < cx.size(); k++) {
        CImage img;
        Render(int(k), &img);
        std::string path = (std::filesystem::path(dir) / ("view_" + std::to_string(k + 1) + "." + ext)).string();
        // One failed write empties the whole result, though files already written stay.
        if (!img.WriteFile(path.c_str())) return {};
        paths.push_back(path);
    }
    return paths;
}

// End-to-end stitch of six 12-megapixel JPEG photographs (flat film, 35 mm
// lens on 36 mm film, 40 % overlap), from import through trimming as-is to
// the panorama written as JPEG, with "Keep all images in memory" off; beside it the floor: only
// decoding those JPEGs and encoding a picture of the panorama's size with the
// same libraries. Reports wall time and peak resident memory (VmHWM, reset
// before each run), with the canvas and photo sizes for comparison.
//
// The photographs are rendered once into build/<dir>/bench/stitch_cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "BenchHash.h"
#include "image/CJpegDecoder.h"
#include "image/CJpegEncoder.h"
#include "imageops/CCropImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CPanoramaImage.h"
#include "support/CScriptedHost.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCount = 6, kW = 4000, kH = 3000;   // 12 megapixels each
constexpr double kFocalMm = 35, kFilmMm = 36;
constexpr double kF = kW * kFocalMm / kFilmMm;    // pixels
constexpr double kOverlap = 0.4;

// A scene with detail at several scales, defined everywhere on the cylinder.
double Scene(int x, int y, int k) {
    int v = int(BenchHash(uint32_t((x >> 5) * 7919 + (y >> 5) * 104729 + k)) & 127) +
            int(BenchHash(uint32_t((x >> 1) * 31 + (y >> 1) * 17 + k)) & 63) + (((x >> 3) + (y >> 3)) & 63);
    return std::min(v, 255);
}

double SceneAt(double x, double y, int k) {
    const double px = x - 0.5, py = y - 0.5;
    const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
    const double fx = px - x0, fy = py - y0;
    const double top = Scene(x0, y0, k) * (1 - fx) + Scene(x0 + 1, y0, k) * fx;
    const double bottom = Scene(x0, y0 + 1, k) * (1 - fx) + Scene(x0 + 1, y0 + 1, k) * fx;
    return top * (1 - fy) + bottom * fy;
}

std::string CacheDir() {
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    fs::path dir = n > 0 ? fs::path(std::string(exe, size_t(n))).parent_path() : fs::current_path();
    return (dir / "stitch_cache").string();
}

std::vector<std::string> Photos() {
    std::vector<std::string> paths;
    const std::string dir = CacheDir();
    fs::create_directories(dir);
    const double span = 2 * kF * std::atan(kW / (2 * kF));
    const int step = int(std::lround(span * (1 - kOverlap)));
    static const int jitter[kCount] = {0, 12, -7, 5, -10, 8};
    for (int k = 0; k < kCount; k++) {
        std::string path = dir + "/photo_" + std::to_string(k + 1) + ".jpg";
        paths.push_back(path);
        if (fs::exists(path)) continue;
        // The inverse of the cylindrical warp, as a camera turning about a
        // vertical axis sees the scene.
        CImage img;
        img.SetWidth(kW);
        img.SetHeight(kH);
        const double cx = 20000 + k * step, cy = 10000 + jitter[k];
        for (int y = 0; y < kH; y++) {
            uint8_t* row = img.GetDisplayRow(y);
            const double v = y + 0.5 - kH / 2.0;
            for (int x = 0; x < kW; x++) {
                const double u = x + 0.5 - kW / 2.0;
                const double X = cx + kF * std::atan(u / kF);
                const double Y = cy + kF * std::atan(v / std::sqrt(u * u + kF * kF));
                for (int c = 0; c < 3; c++) row[4 * x + c] = uint8_t(SceneAt(X, Y, c) + 0.5);
                row[4 * x + 3] = 0;
            }
        }
        img.WriteFile(path.c_str());
    }
    return paths;
}

long ReadStatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Resets the peak resident size so that each run measures its own.
void ResetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

void Report(benchmark::State& state, double seconds, long peakKb, long baseKb, int canvasW, int canvasH) {
    state.counters["wall_s"] = seconds;
    state.counters["peak_MB"] = (peakKb - baseKb) / 1024.0;
    const double canvas = double(canvasW) * canvasH * 4 / (1 << 20);
    const double photo = double(kW) * kH * 4 / (1 << 20);
    state.counters["canvas_MB"] = canvas;
    state.counters["budget_MB"] = 1.5 * (canvas + 3 * photo);
}

// The scripted host answers every question, with the real clock so that
// the timing record shows where the time went.
class CTimedHost : public CScriptedHost {
public:
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

int g_nCanvasW = 0, g_nCanvasH = 0;

void BM_StitchEndToEnd(benchmark::State& state) {
    const std::vector<std::string> photos = Photos();
    const std::string dir = CacheDir() + "/project";
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        CTimedHost host;
        CHost::Set(&host);
        const long base = ReadStatusKb("VmRSS:");
        ResetPeak();
        ResetTimers();
        const auto t0 = std::chrono::steady_clock::now();
        {
            CPanoramaDoc doc;
            doc.SetPathName(dir + "/bench.pan");   // swap files go beside it
            doc.m_nFilmWidth = int(kFilmMm);
            doc.m_nFilmHeight = 24;
            doc.m_dFocalLength = kFocalMm;
            host.m_dialogResults.push_back(photos);
            doc.ImportImages();
            doc.SetCurrentImage(nullptr);
            // Trimmed as-is, as the workflow does before stitching.
            CImageList trimmed;
            for (CImage* photo : CImageList(doc.m_importedImages)) {
                CCropImage* t = CCropImage::CreateTrimmed(&doc, photo, 0);
                if (!t->Approve()) state.SkipWithError("trim failed");
                doc.AddImage(t, doc.m_workingImages);
                trimmed.push_back(t);
            }
            CPanoramaImage* p = doc.Stitch(trimmed);
            if (!p || !p->WriteFile((dir + "/panorama.jpg").c_str())) state.SkipWithError("stitch failed");
            if (p) g_nCanvasW = p->GetWidth(), g_nCanvasH = p->GetHeight();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Report(state, s, ReadStatusKb("VmHWM:"), base, g_nCanvasW, g_nCanvasH);
        // Where the time went, by the timing record's categories.
        for (int c = 0; c < CTimingRecord::kCount; c++)
            if (g_timing.m_dSeconds[c] > 0.05) {
                std::string name = std::string("t_") + CTimingRecord::s_names[c];
                std::replace(name.begin(), name.end(), ' ', '_');
                state.counters[name] = g_timing.m_dSeconds[c];
            }
        CHost::Set(nullptr);
    }
    fs::remove_all(dir);
}

void BM_FloorDecodeEncode(benchmark::State& state) {
    const std::vector<std::string> photos = Photos();
    const int W = g_nCanvasW > 0 ? g_nCanvasW : 14800, H = g_nCanvasH > 0 ? g_nCanvasH : 3030;
    const std::string out = CacheDir() + "/floor.jpg";
    for (auto _ : state) {
        const long base = ReadStatusKb("VmRSS:");
        ResetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        // Decoding: every photograph into a buffer of its own, as an import does.
        std::vector<uint8_t> pixels(size_t(kW) * kH * 3);
        for (const std::string& path : photos) {
            CJpegDecoder jpeg;
            if (jpeg.Open(path) != CJpegDecoder::kOpened || !jpeg.Start()) {
                state.SkipWithError("cannot decode");
                return;
            }
            for (int y = 0; y < kH; y++) jpeg.ReadRow(pixels.data() + size_t(y) * kW * 3);
            jpeg.Finish();
        }
        // Encoding: rows of the panorama's size made of decoded pixels.
        CJpegEncoder enc;
        enc.Open(out);
        enc.Start(W, H, 1, 72, 72);
        std::vector<uint8_t> row(size_t(W) * 3);
        for (int y = 0; y < H; y++) {
            const uint8_t* src = pixels.data() + size_t(y % kH) * kW * 3;
            for (int x = 0; x < W; x++) std::memcpy(&row[size_t(x) * 3], src + size_t(x % kW) * 3, 3);
            enc.WriteRow(row.data());
        }
        enc.Finish();
        enc.Close();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Report(state, s, ReadStatusKb("VmHWM:"), base, W, H);
    }
    fs::remove(out);
}

}  // namespace

BENCHMARK(BM_StitchEndToEnd)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FloorDecodeEncode)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

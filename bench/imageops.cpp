/*
 * Times two operations that derive a new image from a 24-megapixel photograph: trimming a
 * quadrilateral to a rectangle, and sharpening with a 3 x 3 or 5 x 5 kernel. Each run builds its
 * own project and photograph in the chosen pixel mode, sets up the derived image, and then
 * repeatedly marks its result stale and has it computed again. Setup stays outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/CImage.h"
#include "image/decorations/CCorner.h"
#include "imageops/CCropImage.h"
#include "imageops/CFilterImage.h"
#include "project/CPanoramaDoc.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;   // 24 megapixels

// A project in the given pixel mode with one 24-megapixel photograph.
struct CFixture {
    explicit CFixture(bool b45) {
        // The pixel mode must be chosen before the photograph gets its document and size, as these
        // determine the store that the loop below fills.
        doc.m_bUse45BitPixels = b45;
        photo = new CImage;
        photo->SetDocument(&doc);
        photo->SetWidth(kWidth);
        photo->SetHeight(kHeight);
        uint32_t s = 12345;
        for (int y = 0; y < kHeight; y++) {
            if (b45) {
                uint16_t* row = photo->GetRow16(y);
                for (int i = 0; i < kWidth * 3; i++) row[i] = uint16_t((s = s * 1103515245u + 12345u) >> 16);
            } else {
                uint8_t* row = photo->GetDisplayRow(y);
                for (int i = 0; i < kWidth * 4; i++) row[i] = uint8_t((s = s * 1103515245u + 12345u) >> 24);
            }
        }
    }
    // Runs before the members are destroyed, so the photograph goes while its document still
    // exists.
    ~CFixture() { delete photo; }
    CPanoramaDoc doc;
    CImage* photo;
};

void Report(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

// Arg: 0 = 24-bit pixels, 1 = 45-bit pixels. A slightly tilted, perspective
// quadrilateral trimmed to the photograph's size.
void BM_TrimQuadrilateral(benchmark::State& state) {
    CFixture f(state.range(0) != 0);
    CCropImage* trim = new CCropImage(f.photo);
    trim->SetName("trimmed");
    trim->SetDocument(&f.doc);
    trim->m_nTool = 3;
    // Clockwise from the top left; the index becomes the corner's number, so the order matters.
    const CPoint at[4] = {{40, 25}, {5950, 10}, {5990, 3960}, {15, 3990}};
    for (int i = 0; i < 4; i++) trim->m_decorations.push_back(new CCorner(at[i].x, at[i].y, i));
    trim->SetTrimmedSize(kWidth, kHeight);
    trim->ApplyDecorations(&trim->m_decorations);
    for (auto _ : state) {
        // Marks the result as out of date so that each pass computes it anew.
        trim->m_bDirty = true;
        trim->Update(0);
        benchmark::DoNotOptimize(trim->m_pDisplay);
    }
    Report(state);
    // The derived image goes before the fixture, whose photograph it was built on.
    delete trim;
}
BENCHMARK(BM_TrimQuadrilateral)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: filter type (0 = 3 x 3, 1 = 5 x 5), pixel mode (0 = 24-bit, 1 = 45-bit).
void BM_Sharpen(benchmark::State& state) {
    CFixture f(state.range(1) != 0);
    CFilterImage* filter = new CFilterImage(f.photo);
    filter->SetName("enhanced");
    filter->SetDocument(&f.doc);
    double k[5][5];
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) k[r][c] = (r == 2 && c == 2) ? 9 : -0.25;
    filter->SetKernel(&k[0][0]);
    filter->SetFilterType(int(state.range(0)));
    // One untimed Update prepares the filter. The loop then drops the computed pixels and requests
    // the whole area, so it times the filtering done by EnsureRect.
    filter->Update(0);
    for (auto _ : state) {
        filter->InvalidateComputed();
        filter->EnsureRect(0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(filter->m_pDisplay);
    }
    Report(state);
    delete filter;
}
BENCHMARK(BM_Sharpen)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Speed of the image model's pixel loops: bilinear sampling, halving and the
// colour-corrected rendering of the display, in pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A 45-bit project with one image filled with a ramp.
struct CFixture {
    CPanoramaDoc doc;
    CImage* image = new CImage;
    CFixture() {
        // Mode and document are in place before the size is set, because setting the size
        // allocates the store and GetRow16 below needs the 16-bit one.
        doc.m_bUse45BitPixels = true;
        image->SetDocument(&doc);
        image->SetCorrection(&doc.m_colorCorrection);
        doc.m_allImages.push_back(image);
        image->SetWidth(kWidth);
        image->SetHeight(kHeight);
        for (int y = 0; y < kHeight; y++) {
            uint16_t* row = image->GetRow16(y);
            // The mask clears the lowest bit, leaving 15 bits per sample, and wraps large sums:
            // the last sample, 11999 * 7 + 2999 * 13 = 122980, becomes 57444.
            for (int x = 0; x < kWidth * 3; x++) row[x] = uint16_t((x * 7 + y * 13) & 0xfffe);
        }
    }
};

// Built on the first call and then shared, so a benchmark that changes the project must put it
// back.
CFixture& Fixture() {
    static CFixture s_fixture;
    return s_fixture;
}

void BM_Sample16(benchmark::State& state) {
    CImage* image = Fixture().image;
    uint16_t out[3];
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y++) {
            // The fractions 0.3 and 0.7 fall between pixels in both directions. The last column
            // asks for x = 3999.7, beyond the last pixel, so the edge case is timed too.
            const float fy = y + 0.3f;
            for (int x = 0; x < kWidth; x++) {
                image->Sample16(x + 0.7f, fy, out);
                benchmark::DoNotOptimize(out);
            }
        }
    }
    state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sample16)->Unit(benchmark::kMillisecond);

void BM_Decimate(benchmark::State& state) {
    CImage* image = Fixture().image;
    // Half the width but the full height, 2000 x 3000 pixels: half the source, as BM_Decimate in
    // stitch_core.cpp also provides.
    std::vector<uint16_t> dst(size_t(kWidth / 2) * kHeight * 3);
    // Rows are stored bottom up, so the last row has the lowest address and the whole block can be
    // read onwards from it.
    const uint16_t* src = image->GetRow16(kHeight - 1);   // the store's first row
    for (auto _ : state) {
        image->Decimate(src, true, kWidth, kHeight, dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decimate)->Unit(benchmark::kMillisecond);

// arg 0: identity tables; 1: negative; 2: saturation.
void BM_RenderDisplay(benchmark::State& state) {
    CFixture& f = Fixture();
    CColorCorrection& cc = f.doc.m_colorCorrection;
    // The correction is shared, so settings from an earlier run are cleared before this one's are
    // made.
    cc.Reset();
    if (state.range(0) == 1) cc.m_bNegative = true;
    if (state.range(0) == 2) cc.m_fSaturation = 0.5f;
    cc.BuildTables();
    for (auto _ : state) {
        f.image->InvalidateDisplay();
        f.image->RenderDisplayAll();
        benchmark::DoNotOptimize(f.image->m_pDisplay);
    }
    // Leaves the shared project with default settings and matching tables for whatever runs next.
    cc.Reset();
    cc.BuildTables();
    state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDisplay)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

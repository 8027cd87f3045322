// Speed of resizing (careful and quick methods) and of drawing an image on a
// memory device, in megapixels per second of source image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "image/CImage.h"
#include "imageops/CResampledImage.h"
#include "platform/CHost.h"
#include "platform/CMemoryDC.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

namespace {

// A 24-bit image of w x h pixels with varied colours, in a project of its own
// (a quiet host keeps progress off the console).
struct CFixture {
    CScriptedHost host;
    CPanoramaDoc doc;
    CImage* pImage = nullptr;

    CFixture(int w, int h) {
        CHost::Set(&host);
        pImage = new CImage;
        pImage->SetDocument(&doc);
        pImage->SetCorrection(&doc.m_colorCorrection);
        pImage->SetWidth(w);
        pImage->SetHeight(h);
        uint32_t s = 12345;
        for (int y = 0; y < h; y++) {
            uint8_t* row = pImage->GetDisplayRow(y);
            for (int x = 0; x < w; x++) {
                s = s * 1103515245u + 12345u;
                row[4 * x] = uint8_t(x + (s >> 28));
                row[4 * x + 1] = uint8_t(y + (s >> 26));
                row[4 * x + 2] = uint8_t((x ^ y) >> 2);
                row[4 * x + 3] = 0;
            }
        }
        pImage->m_nQuality = 1;
    }
    ~CFixture() {
        delete pImage;
        CHost::Set(nullptr);
    }
};

void SetSourceRate(benchmark::State& state, int w, int h) {
    state.counters["MP/s"] = benchmark::Counter(double(w) * h * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Args: source width, height, target width, height, careful (1) or quick (0).
void BM_Resize(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    CFixture f(w, h);
    CResampledImage resized(f.pImage, int(state.range(2)), int(state.range(3)), state.range(4) != 0, 0,
                            "resized", 0, 0);
    resized.SetDocument(&f.doc);
    for (auto _ : state) {
        resized.m_bDirty = true;
        resized.Update(0);
        benchmark::DoNotOptimize(resized.m_pDisplay);
    }
    SetSourceRate(state, w, h);
}
// 24 megapixels to 25 % and to its 500 x 150 thumbnail (225 x 150).
BENCHMARK(BM_Resize)->Args({6000, 4000, 1500, 1000, 1})->Args({6000, 4000, 1500, 1000, 0})
    ->Args({6000, 4000, 225, 150, 1})->Args({6000, 4000, 225, 150, 0})
    // A 40-megapixel panorama to 25 % and to its 500 x 150 thumbnail (500 x 78).
    ->Args({16000, 2500, 4000, 625, 1})->Args({16000, 2500, 500, 78, 0})
    ->Unit(benchmark::kMillisecond);

// Args: scale in percent. The device is as large as the drawn image.
void BM_DrawScaled(benchmark::State& state) {
    const int w = 6000, h = 4000;
    const float scale = float(state.range(0)) / 100.0f;
    CFixture f(w, h);
    CMemoryDC dc(int(w * scale), int(h * scale));
    for (auto _ : state) {
        dc.m_transfers.clear();
        f.pImage->DrawScaled(&dc, 0, 0, scale, 0);
        benchmark::DoNotOptimize(dc.Bits());
    }
    SetSourceRate(state, w, h);
}
BENCHMARK(BM_DrawScaled)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

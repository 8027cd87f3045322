// Speed of the stitching engine's core: the cylindrical warp of a 24-megapixel
// photograph (through the image and as the bare row kernel), alignment of a
// 6-megapixel pair and fine tuning of one overlap, each in pixels per second;
// beside them a plain bilinear resample of the warp's size as a tight loop,
// the floor the warp aims at; and the canvas drawing and blending rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BenchHash.h"
#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/BlendKernels.h"
#include "stitch/CRefineSums.h"
#include "stitch/CWarpTables.h"

namespace {

constexpr int kPhotoW = 6000, kPhotoH = 4000;   // 24 megapixels
constexpr int kPairW = 3000, kPairH = 2000;     // 6 megapixels
constexpr float kFocal = 6000 * 25.25f / 36;    // the default lens, in pixels

// Smooth texture with detail at several scales, the same for any window.
int Texture(int x, int y, int k) {
    int v = int(BenchHash(uint32_t((x >> 4) * 7919 + (y >> 4) * 104729 + k)) & 127) +
            int(BenchHash(uint32_t(x * 31 + y * 17 + k)) & 63) + ((x + y) & 63);
    return std::min(v, 255);
}

struct CImages {
    CPanoramaDoc doc;
    std::vector<CImage*> owned;
    explicit CImages(bool b48) { doc.m_bUse45BitPixels = b48; }
    ~CImages() {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) delete *it;
    }
    CImage* Source(int w, int h, int ox, int oy) {
        auto* p = new CImage;
        p->SetName("trimmed");
        p->SetDocument(&doc);
        p->SetCorrection(&doc.m_colorCorrection);
        p->SetWidth(w);
        p->SetHeight(h);
        for (int y = 0; y < h; y++) {
            if (doc.m_bUse45BitPixels) {
                uint16_t* row = p->GetRow16(y);
                for (int x = 0; x < w; x++)
                    for (int k = 0; k < 3; k++) row[x * 3 + k] = uint16_t(Texture(x + ox, y + oy, k) << 8);
            } else {
                uint8_t* row = p->GetDisplayRow(y);
                for (int x = 0; x < w; x++) {
                    for (int k = 0; k < 3; k++) row[x * 4 + k] = uint8_t(Texture(x + ox, y + oy, k));
                    row[x * 4 + 3] = 0;
                }
            }
        }
        p->m_rcComputed = {0, w, 0, h};
        owned.push_back(p);
        return p;
    }
    template <class T>
    T* Element(CImage* pSource) {
        auto* p = new T(pSource);
        p->SetName("alignable");
        p->SetDocument(&doc);
        p->SetCorrection(&doc.m_colorCorrection);
        owned.push_back(p);
        return p;
    }
};

void BM_Warp(benchmark::State& state) {
    CImages set(state.range(0) != 0);
    auto* pWarp = set.Element<CAlignableFlatSourceImage>(set.Source(kPhotoW, kPhotoH, 0, 0));
    pWarp->m_fFocalLength = kFocal;
    for (auto _ : state) {
        pWarp->m_bDirty = true;
        pWarp->Update(0);
        benchmark::DoNotOptimize(pWarp->m_pDisplay);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pWarp->m_nWidth) * kPhotoH);
}
BENCHMARK(BM_Warp)->Arg(0)->Arg(1)->ArgName("48bit")->Unit(benchmark::kMillisecond);

// The row kernel alone on raw 24-bit rows, stored top-down (0) or bottom-up
// (1, as a store holds them).
void BM_WarpKernel(benchmark::State& state) {
    const bool bottomUp = state.range(0) != 0;
    std::vector<uint8_t> src(size_t(kPhotoW) * kPhotoH * 4);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(BenchHash(uint32_t(i)) & 255);
    CPixelRows rows = CPixelRows::BottomUp(src.data(), kPhotoW, kPhotoH, 4);
    if (!bottomUp) rows.base = src.data(), rows.stride = -rows.stride;
    const int Wp = CWarpTables::WarpedWidth(kFocal, kPhotoW);
    CWarpTables tables;
    tables.Build(kFocal, kPhotoW, kPhotoH, Wp);
    std::vector<uint8_t> out(size_t(Wp) * kPhotoH * 4);
    for (auto _ : state) {
        for (int j = 0; j < kPhotoH; j++) {
            const float tanY = CWarpTables::RowTan(kFocal, kPhotoH, j);
            uint8_t* o = &out[size_t(j) * Wp * 4];
            tables.WarpRow8(rows, tanY, o, 0xffff);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Wp) * kPhotoH);
}
BENCHMARK(BM_WarpKernel)->Arg(0)->Arg(1)->ArgName("bottomUp")->Unit(benchmark::kMillisecond);

// Drawing and blending rows of a warped photograph's size into a canvas of
// 24-bit pixels, with the curved no-data edges of a warp (about 3 % holes);
// argument: the gain in 7-bit fixed point (128 = auto exposure off).
struct CRowSet {
    std::vector<uint8_t> element, reference, canvas;
    CRowSet() : element(size_t(kPhotoW) * kPhotoH * 4), reference(element.size()), canvas(element.size()) {
        for (size_t i = 0; i < element.size(); i++) {
            element[i] = uint8_t(BenchHash(uint32_t(i)) & 255);
            reference[i] = uint8_t(BenchHash(uint32_t(i) ^ 0x5555u) & 255);
        }
        for (size_t p = 0; p < element.size() / 4; p++) {
            element[p * 4 + 3] = BenchHash(uint32_t(p)) % 32 == 0;
            reference[p * 4 + 3] = BenchHash(uint32_t(p) ^ 77u) % 32 == 0;
        }
    }
};

void BM_DrawRow8(benchmark::State& state) {
    CRowSet set;
    const int g = int(state.range(0));
    for (auto _ : state) {
        for (int j = 0; j < kPhotoH; j++) {
            const size_t at = size_t(j) * kPhotoW * 4;
            BlendRows::DrawRow8(&set.element[at], &set.canvas[at], kPhotoW, g, true);
        }
        benchmark::DoNotOptimize(set.canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPhotoW) * kPhotoH);
}
BENCHMARK(BM_DrawRow8)->Arg(128)->Arg(141)->Unit(benchmark::kMillisecond);

void BM_BlendRow8(benchmark::State& state) {
    CRowSet set;
    const int gE = int(state.range(0)), gR = 117;
    std::vector<int> wE(kPhotoW), wR(kPhotoW);
    for (int i = 0; i < kPhotoW; i++) {
        const int ramp = int(int64_t(i) * 128 / (kPhotoW - 1));
        wE[i] = ramp * gE;
        wR[i] = (128 - ramp) * gR;
    }
    for (auto _ : state) {
        for (int j = 0; j < kPhotoH; j++) {
            const size_t at = size_t(j) * kPhotoW * 4;
            BlendRows::BlendRow8(&set.element[at], &set.reference[at], &set.canvas[at], kPhotoW, wE.data(),
                                 wR.data(), gE, gR, true);
        }
        benchmark::DoNotOptimize(set.canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPhotoW) * kPhotoH);
}
BENCHMARK(BM_BlendRow8)->Arg(141)->Unit(benchmark::kMillisecond);

// The floor: a plain 7-bit bilinear resample to the warp's size, 24-bit pixels.
void BM_BilinearFloor(benchmark::State& state) {
    std::vector<uint8_t> src(size_t(kPhotoW) * kPhotoH * 4);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(BenchHash(uint32_t(i)) & 255);
    const int Wp = CWarpTables::WarpedWidth(kFocal, kPhotoW), Hp = kPhotoH;
    std::vector<int> x0(Wp), fx(Wp);
    for (int i = 0; i < Wp; i++) {
        int p = int((int64_t(i) * (kPhotoW - 1) * 128) / Wp);
        x0[i] = p >> 7;
        fx[i] = p & 127;
    }
    std::vector<uint8_t> out(size_t(Wp) * Hp * 4);
    for (auto _ : state) {
        for (int j = 0; j < Hp; j++) {
            int p = int((int64_t(j) * (kPhotoH - 1) * 128) / Hp);
            const int y0 = p >> 7, fy = p & 127;
            const uint8_t* r0 = &src[size_t(y0) * kPhotoW * 4];
            const uint8_t* r1 = &src[size_t(std::min(y0 + 1, kPhotoH - 1)) * kPhotoW * 4];
            uint8_t* o = &out[size_t(j) * Wp * 4];
            for (int i = 0; i < Wp; i++, o += 4) {
                const uint8_t* a = r0 + x0[i] * 4;
                const uint8_t* b = r1 + x0[i] * 4;
                for (int c = 0; c < 3; c++) {
                    int v0 = (b[c] - a[c]) * fy + a[c] * 128;
                    int v1 = (b[c + 4] - a[c + 4]) * fy + a[c + 4] * 128;
                    o[c] = uint8_t(((v1 - v0) * fx[i] + (v0 + 1) * 128) >> 14);
                }
                o[3] = 0;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Wp) * Hp);
}
BENCHMARK(BM_BilinearFloor)->Unit(benchmark::kMillisecond);

// Alignment of a pair of 3000 x 2000 photographs overlapping by 40 %: base
// copies, the coarse-to-fine search and the refinement with gains. Items:
// the pixels of one photograph.
void BM_AlignPair(benchmark::State& state) {
    CImages set(state.range(0) != 0);
    auto* pRef = set.Element<CAlignableFullFilterImage>(set.Source(kPairW, kPairH, 0, 0));
    auto* pImg = set.Element<CAlignableFullFilterImage>(set.Source(kPairW, kPairH, 1800, 3));
    pImg->SetReference(pRef);
    pImg->m_bAutoExposure = true;
    pImg->m_bCenterWeighted = true;
    ResetTimers();
    for (auto _ : state) {
        pRef->FreePyramid();
        pImg->FreePyramid();
        pImg->Align();
    }
    // Where the time goes, seconds per alignment.
    for (int c : {CTimingRecord::kResample, CTimingRecord::kDecimate, CTimingRecord::kAlign,
                  CTimingRecord::kFinalAlign})
        state.counters[CTimingRecord::s_names[c]] = g_timing.m_dSeconds[c] / double(state.iterations());
    if (pImg->m_nOffsetX != 1800 || pImg->m_nOffsetY != 3) state.SkipWithError("pair not aligned");
    state.SetItemsProcessed(state.iterations() * int64_t(kPairW) * kPairH);
}
BENCHMARK(BM_AlignPair)->Arg(0)->Arg(1)->ArgName("48bit")->Unit(benchmark::kMillisecond);

// The full-resolution refinement's pass over that pair's 1200 x 2000 overlap
// for the 25 candidates of search range 2 (ratio sums and measure moments),
// as the bare kernel on raw rows. Items: overlap pixels of all candidates.
void BM_RefineCandidates(benchmark::State& state) {
    const bool b48 = state.range(0) != 0, centre = state.range(1) != 0;
    const int S = b48 ? 3 : 4;
    std::vector<uint8_t> A8, B8;
    std::vector<uint16_t> A16, B16;
    const size_t n = size_t(kPairW) * kPairH * S;
    if (b48) A16.resize(n), B16.resize(n);
    else A8.resize(n), B8.resize(n);
    for (int y = 0; y < kPairH; y++)
        for (int x = 0; x < kPairW; x++)
            for (int k = 0; k < S; k++) {
                const size_t i = (size_t(y) * kPairW + x) * S + k;
                const int a = k < 3 ? Texture(x, y, k) : 0, b = k < 3 ? Texture(x + 1800, y + 3, k) : 0;
                if (b48) A16[i] = uint16_t(a << 8), B16[i] = uint16_t(b << 8);
                else A8[i] = uint8_t(a), B8[i] = uint8_t(b);
            }
    const void* a = b48 ? static_cast<const void*>(A16.data()) : A8.data();
    const void* b = b48 ? static_cast<const void*>(B16.data()) : B8.data();
    const CPixelRows ra = CPixelRows::TopDown(a, kPairW, kPairH, b48 ? 6 : 4),
                     rb = CPixelRows::TopDown(b, kPairW, kPairH, b48 ? 6 : 4);
    std::vector<float> colW(kPairW, 1.0f);
    // Batched as the alignment runs them: the five candidates of a row offset together.
    const bool batch = state.range(2) != 0;
    CRefineSums sums[5];
    CRefineSums* ps[5] = {&sums[0], &sums[1], &sums[2], &sums[3], &sums[4]};
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int i = 1; i <= 5; i++) {
            AlignKernels::COverlap o[5];
            for (int c = 0; c < 5; c++) o[c] = AlignKernels::Overlap(kPairW, kPairH, kPairW, kPairH, 1798 + c, i);
            for (int c = 0; c < 5; c += batch ? 5 : 1) {
                const int count = batch ? 5 : 1;
                if (b48) CRefineSums::Run16(ps + c, o + c, count, {ra}, {rb}, centre);
                else CRefineSums::Run8(ps + c, o + c, count, {ra}, {rb}, true, centre);
            }
            for (int c = 0; c < 5; c++) {
                double P, R;
                sums[c].Measure(colW.data(), 1, sums[c].GainRatio(colW.data()), P, R);
                benchmark::DoNotOptimize(P);
                pixels += int64_t(o[c].rows) * o[c].cols;
            }
        }
    }
    state.SetItemsProcessed(pixels);
}
// The moments alone (what bounds the candidates) of the same 25 candidates in
// one pass, as the refinement runs them for 24-bit pixels without row weights.
void BM_RefineMoments(benchmark::State& state) {
    std::vector<uint8_t> A(size_t(kPairW) * kPairH * 4), B(A.size());
    for (int y = 0; y < kPairH; y++)
        for (int x = 0; x < kPairW; x++)
            for (int k = 0; k < 4; k++) {
                const size_t i = (size_t(y) * kPairW + x) * 4 + k;
                A[i] = uint8_t(k < 3 ? Texture(x, y, k) : 0);
                B[i] = uint8_t(k < 3 ? Texture(x + 1800, y + 3, k) : 0);
            }
    const CRowsOf<uint8_t> ra{CPixelRows::TopDown(A.data(), kPairW, kPairH, 4)},
        rb{CPixelRows::TopDown(B.data(), kPairW, kPairH, 4)};
    std::vector<float> colW(kPairW, 1.0f);
    CRefineSums sums[25];
    CRefineSums* ps[25];
    AlignKernels::COverlap o[25];
    for (int c = 0; c < 25; c++) {
        ps[c] = &sums[c];
        o[c] = AlignKernels::Overlap(kPairW, kPairH, kPairW, kPairH, 1798 + c % 5, 1 + c / 5);
    }
    int64_t pixels = 0;
    for (auto _ : state) {
        CRefineSums::RunMoments8(ps, o, 25, ra, rb, true);
        for (int c = 0; c < 25; c++) {
            double D, E, F, R;
            sums[c].WeightedMoments(colW.data(), D, E, F, R);
            benchmark::DoNotOptimize(D);
            pixels += int64_t(o[c].rows) * o[c].cols;
        }
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_RefineMoments)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RefineCandidates)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"48bit", "centre", "batch"})
    ->Unit(benchmark::kMillisecond);

// Fine tuning of the 1200 x 2000 overlap of that pair (tile count 20). Items:
// overlap pixels.
void BM_FineTuneOverlap(benchmark::State& state) {
    CImages set(false);
    auto* pRef = set.Element<CAlignableFullFilterImage>(set.Source(kPairW, kPairH, 0, 0));
    auto* pImg = set.Element<CAlignableFullFilterImage>(set.Source(kPairW, kPairH, 1800, 3));
    pImg->SetReference(pRef);
    pImg->m_nOffsetX = 1800;
    pImg->m_nOffsetY = 3;
    for (auto _ : state) {
        pImg->FineTune(nullptr);
        benchmark::DoNotOptimize(pRef->m_decorations.size());
    }
    state.counters["rectangles"] = double(pRef->m_decorations.size());
    state.SetItemsProcessed(state.iterations() * int64_t(pImg->GetOverlapWidth()) * pImg->GetOverlapHeight());
    pImg->ClearFineTune(nullptr);
}
BENCHMARK(BM_FineTuneOverlap)->Unit(benchmark::kMillisecond);

// Reduced copies of the search: 2048 x 2048, three 16-bit samples per pixel,
// the own copy showing the reference shifted right by 1229 (40 % overlap) and
// down by 3. Values 0..255 (copies of 24-bit images) or 16-bit.
struct CReducedPair {
    static constexpr int kSide = 2048, kShiftX = 1229, kShiftY = 3;
    std::vector<uint16_t> A, B;
    explicit CReducedPair(bool b16) : A(size_t(kSide) * kSide * 3), B(A.size()) {
        const int scale = b16 ? 256 : 1;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                for (int k = 0; k < 3; k++) {
                    A[(size_t(y) * kSide + x) * 3 + k] = uint16_t(Texture(x, y, k) * scale);
                    B[(size_t(y) * kSide + x) * 3 + k] = uint16_t(Texture(x + kShiftX, y + kShiftY, k) * scale);
                }
    }
};

// The coarse-to-fine search alone (the half-size copies are made once and
// reused). Items: pixels of the base copy.
void BM_SearchOffset(benchmark::State& state) {
    CImages set(false);
    auto* pImg = set.Element<CAlignableFullFilterImage>(set.Source(4, 4, 0, 0));
    pImg->m_bAutoExposure = true;
    CReducedPair pair(state.range(0) != 0);
    uint16_t* pa[CAlignableFullFilterImage::kMaxLevels + 1] = {pair.A.data()};
    uint16_t* pb[CAlignableFullFilterImage::kMaxLevels + 1] = {pair.B.data()};
    const CPanoramaDoc& s = set.doc;
    int dx = 0, dy = 0;
    for (auto _ : state) {
        pImg->SearchOffset(pa, pb, CReducedPair::kSide, CReducedPair::kSide, dx, dy, true, true, s.m_nLowResSize,
                           s.m_nLowResSize, s.m_nMinOverlap, s.m_nMaxOverlap, true);
    }
    if (dx != CReducedPair::kShiftX || dy != CReducedPair::kShiftY) state.SkipWithError("shift not found");
    for (int k = 1; pa[k]; k++) CAllocator::Free(pa[k]);
    for (int k = 1; pb[k]; k++) CAllocator::Free(pb[k]);
    state.SetItemsProcessed(state.iterations() * int64_t(CReducedPair::kSide) * CReducedPair::kSide);
}
BENCHMARK(BM_SearchOffset)->Arg(0)->Arg(1)->ArgName("16bit")->Unit(benchmark::kMillisecond);

// One halving of a 2048 x 2048 reduced copy. Items: source pixels.
void BM_Decimate(benchmark::State& state) {
    CReducedPair pair(false);
    std::vector<uint16_t> out(pair.A.size() / 2);
    for (auto _ : state) {
        CImage().Decimate(pair.A.data(), true, CReducedPair::kSide, CReducedPair::kSide, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CReducedPair::kSide) * CReducedPair::kSide);
}
BENCHMARK(BM_Decimate)->Unit(benchmark::kMillisecond);

// The 2048 x 2048 base copy of a 4000 x 3000 photograph. Items: output pixels.
void BM_BaseCopy(benchmark::State& state) {
    CImages set(state.range(0) != 0);
    auto* pImg = set.Element<CAlignableFullFilterImage>(set.Source(4000, 3000, 0, 0));
    pImg->Update(0);
    for (auto _ : state) {
        uint16_t* p = pImg->MakeBaseCopy(2048);
        benchmark::DoNotOptimize(p);
        CAllocator::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2048) * 2048);
}
BENCHMARK(BM_BaseCopy)->Arg(0)->Arg(1)->ArgName("48bit")->Unit(benchmark::kMillisecond);

}  // namespace

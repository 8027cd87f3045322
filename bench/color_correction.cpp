/*
 * Times the colour correction in three ways: building its tables, correcting a row of 4000 pixels
 * in one call with 8-bit or 16-bit output, and correcting the same row pixel by pixel. A benchmark
 * configures its own CColorCorrection first and then builds the tables. The row benchmarks do both
 * ahead of the timed loop and reuse one input row and one output buffer, so neither setup nor
 * allocation enters their figures.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imageops/CColorCorrection.h"

namespace {

// A row of 4000 pixels with varied colours (3 samples each).
std::vector<uint16_t> MakeRow() {
    std::vector<uint16_t> row(3 * 4000);
    // The fixed seed gives each benchmark the same row, so their figures compare.
    uint32_t s = 12345;
    for (uint16_t& v : row) {
        s = s * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the sample takes the
        // upper 16.
        v = uint16_t(s >> 16);
    }
    return row;
}

// The white and midrange settings apply in each mode; mode 0 adds nothing to them.
void Configure(CColorCorrection& cc, int mode) {
    cc.m_fWhiteLevel = 0.2f;
    cc.m_fMidrange = 0.3f;
    cc.m_fWhiteAmount = 0.1f;
    cc.m_fWhiteAngle = 40;
    if (mode == 1) cc.m_fSaturation = 0.5f;
    if (mode == 2) cc.m_bMonochrome = true;
}

void BM_BuildTables(benchmark::State& state) {
    CColorCorrection cc;
    Configure(cc, 0);
    for (auto _ : state) {
        cc.BuildTables();
        benchmark::DoNotOptimize(cc.m_pWordTable[0]);
    }
    state.SetItemsProcessed(state.iterations() * 3 * 32768);   // table entries
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

// Arg: 0 plain lookup, 1 saturation, 2 monochrome.
void BM_CorrectRow8(benchmark::State& state) {
    CColorCorrection cc;
    Configure(cc, int(state.range(0)));
    cc.BuildTables();
    std::vector<uint16_t> row = MakeRow();
    std::vector<uint8_t> out(4 * 4000);
    for (auto _ : state) {
        cc.CorrectRow8(row.data(), out.data(), 4000);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 4000);   // pixels
}
BENCHMARK(BM_CorrectRow8)->Arg(0)->Arg(1)->Arg(2);

void BM_CorrectRow16(benchmark::State& state) {
    CColorCorrection cc;
    Configure(cc, int(state.range(0)));
    cc.BuildTables();
    std::vector<uint16_t> row = MakeRow();
    std::vector<uint16_t> out(3 * 4000);
    for (auto _ : state) {
        cc.CorrectRow16(row.data(), out.data(), 4000);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_CorrectRow16)->Arg(0)->Arg(1)->Arg(2);

// The per-pixel entry point, for comparison with the row-wise one.
void BM_CorrectPixel8Loop(benchmark::State& state) {
    CColorCorrection cc;
    Configure(cc, int(state.range(0)));
    cc.BuildTables();
    std::vector<uint16_t> row = MakeRow();
    std::vector<uint8_t> out(4 * 4000);
    for (auto _ : state) {
        // Source pixels are three samples apart and output pixels four bytes: pixel 10 reads from
        // sample 30 and writes from byte 40.
        for (int j = 0; j < 4000; j++) cc.CorrectPixel8(&row[3 * j], &out[4 * j]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_CorrectPixel8Loop)->Arg(0)->Arg(1);

}  // namespace

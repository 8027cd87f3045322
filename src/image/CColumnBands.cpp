#include "image/CColumnBands.h"

#include <algorithm>

#include "platform/CHost.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"

namespace {
// Bands per worker: enough that a slow band (many sources under it) does
// not leave the others idle at the end.
constexpr int kBandsPerWorker = 16;
// The bar moves at most this often (seconds).
constexpr double kStepEvery = 0.05;
}  // namespace

bool CColumnBands::Applies(int width) {
    return CThreadCount::Get() >= 2 && !CThreadPool::OnWorker() && width >= 2 * kMinColumns;
}

void CColumnBands::Run(int width, const Work& work, const Step& step) {
    CThreadPool& pool = CThreadPool::Shared();
    const int bands = std::clamp(width / kMinColumns, 1, kBandsPerWorker * pool.Workers());
    CTaskGraph graph;
    int columnsDone = 0;
    for (int b = 0; b < bands; b++) {
        const int x0 = int((long long)width * b / bands), x1 = int((long long)width * (b + 1) / bands);
        graph.Add([&work, x0, x1] { work(x0, x1); }, [&columnsDone, x0, x1] { columnsDone += x1 - x0; });
    }
    double lastStep = CHost::Get()->Now();
    graph.Run(pool, [&] {
        const double now = CHost::Get()->Now();
        if (now - lastStep >= kStepEvery) {
            lastStep = now;
            step(float(columnsDone) / float(width));   // finished columns only grow
        }
        return true;
    });
    step(1.0f);
}

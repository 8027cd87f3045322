/*
 * Resolves the thread count on each call from the value set, then the environment, then the
 * processor, within 1 to kMaxThreads.
 */
#include "platform/CThreadCount.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<int> g_nThreads{0};   // 0: the number of cores
}

// hardware_concurrency may answer 0 when the number is unknown; the clamp makes that 1.
int CThreadCount::Cores() { return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads); }

int CThreadCount::Default() {
    if (const char* text = std::getenv("VISTALOOM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The whole text must be a number: "8x", "" and "0" fall through to Cores(), while "1000"
        // gives 256.
        if (end != text && *end == 0 && n > 0) return int(std::min<long>(n, kMaxThreads));
    }
    return Cores();
}

int CThreadCount::Get() {
    const int n = g_nThreads.load(std::memory_order_relaxed);
    return n > 0 ? n : Default();
}

void CThreadCount::Set(int n) { g_nThreads.store(n > 0 ? std::min(n, kMaxThreads) : 0, std::memory_order_relaxed); }

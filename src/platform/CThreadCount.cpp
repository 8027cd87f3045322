#include "platform/CThreadCount.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
std::atomic<int> g_nThreads{0};   // 0: the number of cores
}

int CThreadCount::Cores() { return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads); }

int CThreadCount::Get() {
    const int n = g_nThreads.load(std::memory_order_relaxed);
    return n > 0 ? n : Cores();
}

void CThreadCount::Set(int n) { g_nThreads.store(n > 0 ? std::min(n, kMaxThreads) : 0, std::memory_order_relaxed); }

/*
 * Combines a processor check made once with a process-wide switch that can turn the wide forms off
 * at run time.
 */
#include "platform/Simd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> g_bForced{false};

bool ProcessorHasAvx2() {
#if VISTALOOM_X86_64
    const char* mode = std::getenv("VISTALOOM_SIMD");
    if (mode && std::strcmp(mode, "portable") == 0) return false;
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace

bool Simd::Avx2() {
    // Kept from the first call on, so a later change of the environment has no effect.
    static const bool s_bAvailable = ProcessorHasAvx2();
    return s_bAvailable && !g_bForced.load(std::memory_order_relaxed);
}

// Remembers the earlier state, so that the end of a nested object leaves the outer one's force in
// place.
Simd::CForcePortable::CForcePortable() : m_bWas(g_bForced.exchange(true)) {}

Simd::CForcePortable::~CForcePortable() { g_bForced.store(m_bWas); }

/*
 * Adds up the seconds spent per category from the host's clock. The outermost StartTimer notes the
 * time; each StopTimer adds what has passed since the noted time, moves that time on and tells the
 * host.
 */
#include "project/CTimingRecord.h"

#include <cmath>

#include "platform/CHost.h"

CTimingRecord g_timing;

// Indexed by the category enum, so both must keep the same order.
const char* const CTimingRecord::s_names[kCount] = {
    "Total", "Read", "Crop", "Warp", "Resample", "Decimate", "Align", "Final align",
    "Fine tune", "Render", "Render blend", "Fine tune focal length", "Enhance",
    "High quality", "Write"};

CTimingRecord::CTimeStamp CTimingRecord::Now() {
    double t = CHost::Get()->Now();
    CTimeStamp ts;
    ts.m_nSeconds = static_cast<int64_t>(std::floor(t));
    ts.m_nMilliseconds = static_cast<int>(std::lround((t - std::floor(t)) * 1000));
    // Rounding can reach 1000: 12.9997 becomes 13 s and 0 ms.
    if (ts.m_nMilliseconds == 1000) {
        ts.m_nSeconds++;
        ts.m_nMilliseconds = 0;
    }
    return ts;
}

void CTimingRecord::StartTimer(int c) {
    if (c < 0 || c >= kCount) return;
    if (m_nDepth[c] == 0) m_start[c] = Now();
    m_nDepth[c]++;
}

void CTimingRecord::StopTimer(int c) {
    if (c < 0 || c >= kCount || m_nDepth[c] == 0) return;
    CTimeStamp now = Now();
    m_dSeconds[c] += static_cast<double>(now.m_nSeconds - m_start[c].m_nSeconds) +
                     (now.m_nMilliseconds - m_start[c].m_nMilliseconds) * 0.001;
    // Started at 10, an inner stop at 12 adds 2 and the outer stop at 15 adds 3: 5 in all, nothing
    // counted twice.
    m_start[c] = now;
    m_nDepth[c]--;
    CHost::Get()->OnTimingChanged();
}

void CTimingRecord::ResetTimers() {
    for (double& d : m_dSeconds) d = 0;
}

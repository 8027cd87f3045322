#include "project/CTimingRecord.h"

#include <cmath>

#include "platform/CHost.h"
#include "platform/CThreadPool.h"

CTimingRecord g_timing;

namespace {
// The record of a worker thread (never shown: its seconds are handed over).
CTimingRecord& Own(CTimingRecord& shared) {
    thread_local CTimingRecord t_own;
    return CThreadPool::OnWorker() ? t_own : shared;
}
}  // namespace

const char* const CTimingRecord::s_names[kCount] = {
    "Total", "Read", "Crop", "Warp", "Resample", "Decimate", "Align", "Final align",
    "Fine tune", "Render", "Render blend", "Fine tune focal length", "Enhance",
    "High quality", "Write"};

CTimingRecord::CTimeStamp CTimingRecord::Now() {
    double t = CHost::Get()->Now();
    CTimeStamp ts;
    ts.m_nSeconds = static_cast<int64_t>(std::floor(t));
    ts.m_nMilliseconds = static_cast<int>(std::lround((t - std::floor(t)) * 1000));
    if (ts.m_nMilliseconds == 1000) {
        ts.m_nSeconds++;
        ts.m_nMilliseconds = 0;
    }
    return ts;
}

void CTimingRecord::StartTimer(int c) {
    if (c < 0 || c >= kCount) return;
    CTimingRecord& r = Own(*this);
    if (&r != this) return r.StartTimer(c);
    if (m_nDepth[c] == 0) m_start[c] = Now();
    m_nDepth[c]++;
}

void CTimingRecord::StopTimer(int c) {
    if (c < 0 || c >= kCount) return;
    CTimingRecord& r = Own(*this);
    if (&r != this) return r.StopTimer(c);
    if (m_nDepth[c] == 0) return;
    CTimeStamp now = Now();
    m_dSeconds[c] += static_cast<double>(now.m_nSeconds - m_start[c].m_nSeconds) +
                     (now.m_nMilliseconds - m_start[c].m_nMilliseconds) * 0.001;
    m_start[c] = now;
    m_nDepth[c]--;
    if (!CThreadPool::OnWorker()) CHost::Get()->OnTimingChanged();
}

void CTimingRecord::TakeThreadSeconds(double seconds[kCount]) {
    CTimingRecord& own = Own(g_timing);
    for (int c = 0; c < kCount; c++) {
        seconds[c] = &own != &g_timing ? own.m_dSeconds[c] : 0;
        if (&own != &g_timing) own.m_dSeconds[c] = 0;
    }
}

void CTimingRecord::AddSeconds(const double seconds[kCount]) {
    for (int c = 0; c < kCount; c++) m_dSeconds[c] += seconds[c];
    CHost::Get()->OnTimingChanged();
}

void CTimingRecord::ResetTimers() {
    for (double& d : m_dSeconds) d = 0;
}

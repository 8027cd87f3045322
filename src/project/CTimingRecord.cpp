#include "project/CTimingRecord.h"

#include <cmath>
#include <mutex>

#include "platform/CHost.h"
#include "platform/CThreadPool.h"
#include "platform/CWorkerHost.h"

CTimingRecord g_timing;

namespace {
// The record of a worker thread (never shown: its seconds are handed over).
CTimingRecord& Own(CTimingRecord& shared) {
    thread_local CTimingRecord t_own;
    return CThreadPool::OnWorker() ? t_own : shared;
}
}  // namespace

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

namespace {
double Between(const CTimingRecord::CTimeStamp& a, const CTimingRecord::CTimeStamp& b) {
    return static_cast<double>(b.m_nSeconds - a.m_nSeconds) + (b.m_nMilliseconds - a.m_nMilliseconds) * 0.001;
}

// The workers' clock of a category runs while any worker is inside it and
// the waiting thread is not (whose own record then counts that time): the
// category counts wall time, however many tasks time it at once. Every stop
// takes the time since the previous one and leaves it here for the next
// task that hands its seconds over. On the workers' clock (CWorkerHost).
struct CWorkerClocks {
    std::mutex mutex;
    int inside[CTimingRecord::kCount] = {};
    bool bMainInside[CTimingRecord::kCount] = {};
    double since[CTimingRecord::kCount] = {};
    double pending[CTimingRecord::kCount] = {};

    // Takes the time up to now, counted unless the waiting thread is inside.
    void Take(int c, double now) {
        if (inside[c] > 0 && !bMainInside[c]) pending[c] += now - since[c];
        since[c] = now;
    }
};
CWorkerClocks& Clocks() {
    static CWorkerClocks s_clocks;
    return s_clocks;
}

void WorkerEnters(int c) {
    CWorkerClocks& w = Clocks();
    const double now = CWorkerHost::Get().Now();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.Take(c, now);
    w.inside[c]++;
}

void WorkerLeaves(int c) {
    CWorkerClocks& w = Clocks();
    const double now = CWorkerHost::Get().Now();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.Take(c, now);
    w.inside[c]--;
}

void MainInside(int c, bool bInside) {
    CWorkerClocks& w = Clocks();
    const double now = CWorkerHost::Get().Now();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.Take(c, now);
    w.bMainInside[c] = bInside;
}
}  // namespace

void CTimingRecord::StartTimer(int c) {
    if (c < 0 || c >= kCount) return;
    CTimingRecord& r = Own(*this);
    if (&r != this) return r.StartTimer(c);
    if (CThreadPool::OnWorker()) {
        if (m_nDepth[c]++ == 0) WorkerEnters(c);
        return;
    }
    if (m_nDepth[c] == 0) {
        m_start[c] = Now();
        if (this == &g_timing) MainInside(c, true);
    }
    m_nDepth[c]++;
}

void CTimingRecord::StopTimer(int c) {
    if (c < 0 || c >= kCount) return;
    CTimingRecord& r = Own(*this);
    if (&r != this) return r.StopTimer(c);
    if (m_nDepth[c] == 0) return;
    if (CThreadPool::OnWorker()) {
        if (--m_nDepth[c] == 0) WorkerLeaves(c);
        return;
    }
    CTimeStamp now = Now();
    m_dSeconds[c] += Between(m_start[c], now);
    m_start[c] = now;
    if (--m_nDepth[c] == 0 && this == &g_timing) MainInside(c, false);
    CHost::Get()->OnTimingChanged();
}

void CTimingRecord::TakeThreadSeconds(double seconds[kCount]) {
    CWorkerClocks& w = Clocks();
    const double now = CWorkerHost::Get().Now();
    const std::lock_guard<std::mutex> lock(w.mutex);
    for (int c = 0; c < kCount; c++) {
        w.Take(c, now);
        seconds[c] = w.pending[c];
        w.pending[c] = 0;
    }
}

void CTimingRecord::AddSeconds(const double seconds[kCount]) {
    for (int c = 0; c < kCount; c++) m_dSeconds[c] += seconds[c];
    CHost::Get()->OnTimingChanged();
}

void CTimingRecord::ResetTimers() {
    for (double& d : m_dSeconds) d = 0;
}

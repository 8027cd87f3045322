#include "project/CTimingRecord.h"

#include "platform/CHost.h"

CTimingRecord g_timing;

const char* const CTimingRecord::s_names[kCount] = {
    "Total", "Read", "Crop", "Warp", "Resample", "Decimate", "Align", "Final align",
    "Fine tune", "Render", "Render blend", "Fine tune focal length", "Enhance",
    "High quality", "Write"};

void CTimingRecord::StartTimer(int c) {
    if (c < 0 || c >= kCount) return;
    if (m_nDepth[c] == 0) m_start[c] = CHost::Get()->Now();
    m_nDepth[c]++;
}

void CTimingRecord::StopTimer(int c) {
    if (c < 0 || c >= kCount || m_nDepth[c] == 0) return;
    double now = CHost::Get()->Now();
    m_dSeconds[c] += now - m_start[c];
    m_start[c] = now;
    m_nDepth[c]--;
    CHost::Get()->OnTimingChanged();
}

void CTimingRecord::ResetTimers() {
    for (double& d : m_dSeconds) d = 0;
}

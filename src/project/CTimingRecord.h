#pragma once

// Seconds spent per category of operation, nested by depth; shown and reset
// by the timing panel, never stored.
class CTimingRecord {
public:
    enum { kTotal, kRead, kCrop, kWarp, kResample, kDecimate, kAlign, kFinalAlign,
           kFineTune, kRender, kRenderBlend, kFineTuneFocalLength, kEnhance,
           kHighQuality, kWrite, kCount };

    static const char* const s_names[kCount];

    void StartTimer(int c);
    void StopTimer(int c);
    void ResetTimers();

    double m_dSeconds[kCount] = {};
    double m_start[kCount] = {};      // seconds with milliseconds
    int m_nDepth[kCount] = {};
};

extern CTimingRecord g_timing;

inline void StartTimer(int c) { g_timing.StartTimer(c); }
inline void StopTimer(int c) { g_timing.StopTimer(c); }
inline void ResetTimers() { g_timing.ResetTimers(); }

#pragma once
#include <cstdint>

// Seconds spent per category of operation, nested by depth; shown and reset
// by the timing panel, never stored.
class CTimingRecord {
public:
    enum { kTotal, kRead, kCrop, kWarp, kResample, kDecimate, kAlign, kFinalAlign,
           kFineTune, kRender, kRenderBlend, kFineTuneFocalLength, kEnhance,
           kHighQuality, kWrite, kCount };

    static const char* const s_names[kCount];

    // A moment as whole seconds and milliseconds (the clock's resolution).
    struct CTimeStamp {
        int64_t m_nSeconds = 0;
        int m_nMilliseconds = 0;
    };
    static CTimeStamp Now();

    // Nested pairs of one category count once, from the outermost start to
    // the outermost stop; categories outside 0..14 are ignored.
    void StartTimer(int c);
    void StopTimer(int c);
    void ResetTimers();

    // A category counts wall time: tasks timing it at once on several
    // threads count once, and not at all while the calling thread times it
    // itself, so no category exceeds the operation around it. On a worker
    // the calls above keep that thread's depth in its own record and leave
    // the seconds aside; a task takes them when it ends (TakeThreadSeconds,
    // on the worker), and the waiting thread adds them (AddSeconds).
    static void TakeThreadSeconds(double seconds[kCount]);
    void AddSeconds(const double seconds[kCount]);

    double m_dSeconds[kCount] = {};
    CTimeStamp m_start[kCount];
    int m_nDepth[kCount] = {};
};

extern CTimingRecord g_timing;

inline void StartTimer(int c) { g_timing.StartTimer(c); }
inline void StopTimer(int c) { g_timing.StopTimer(c); }
inline void ResetTimers() { g_timing.ResetTimers(); }

/*
 * Checks how elapsed time is added up by category, first on one thread with a scripted clock, then
 * with tasks on a thread pool and the real clock. On one thread a start and a stop change the
 * record directly, and a counted stop tells the host. On a worker the time stays with the thread
 * until TakeThreadSeconds copies it to a buffer, which AddSeconds then puts into a record. The
 * last two tests therefore read the record before and after the graph runs and compare the
 * difference.
 */
#include <gtest/gtest.h>

#include "project/CTimingRecord.h"
#include "support/CScriptedHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/CTaskGraph.h"
#include "platform/CThreadPool.h"
#include "platform/CWorkerHost.h"

namespace {

// The scripted host supplies the time through m_dNow, so the tests on one thread are exact and
// need no sleeping.
class CTimingRecordTest : public ::testing::Test {
protected:
    void SetUp() override { CHost::Set(&m_host); }
    void TearDown() override { CHost::Set(nullptr); }
    CScriptedHost m_host;
    CTimingRecord m_timing;
};

// A stop at any depth adds the time since the last point counted, which keeps the total up to date
// while the outer pair still runs.
TEST_F(CTimingRecordTest, NestedPairsCountFromTheOutermostStartToTheOutermostStop) {
    m_host.m_dNow = 1000.9;
    m_timing.StartTimer(CTimingRecord::kWarp);
    m_host.m_dNow = 1001.5;
    m_timing.StartTimer(CTimingRecord::kWarp);
    m_host.m_dNow = 1002.0;
    m_timing.StopTimer(CTimingRecord::kWarp);
    // Whole seconds plus milliseconds x 0.001: 2 + (0 - 900) x 0.001.
    EXPECT_DOUBLE_EQ(m_timing.m_dSeconds[CTimingRecord::kWarp], 1.1);
    EXPECT_EQ(m_timing.m_nDepth[CTimingRecord::kWarp], 1);
    m_host.m_dNow = 1004.25;
    m_timing.StopTimer(CTimingRecord::kWarp);
    // The inner stop had counted up to 1002.0, so the outer one adds just 1004.25 - 1002.0 = 2.25
    // and nothing is counted twice.
    EXPECT_DOUBLE_EQ(m_timing.m_dSeconds[CTimingRecord::kWarp], 1.1 + 2.25);
    EXPECT_EQ(m_timing.m_nDepth[CTimingRecord::kWarp], 0);
    // The host is told once per counted stop and not for starts.
    EXPECT_EQ(m_host.m_nTimingChanges, 2);

    // An extra stop does nothing.
    m_host.m_dNow = 1010.0;
    m_timing.StopTimer(CTimingRecord::kWarp);
    EXPECT_DOUBLE_EQ(m_timing.m_dSeconds[CTimingRecord::kWarp], 3.35);
    EXPECT_EQ(m_host.m_nTimingChanges, 2);
}

// The clock is split into whole seconds and whole milliseconds before subtracting, so 300 - 100
// gives 200 with no rounding error, and the comparison can be exact.
TEST_F(CTimingRecordTest, MillisecondsAreCountedExactly) {
    m_host.m_dNow = 1000.1;
    m_timing.StartTimer(CTimingRecord::kRead);
    m_host.m_dNow = 1000.3;
    m_timing.StopTimer(CTimingRecord::kRead);
    // The clock's raw difference is 0.19999999999993; the record counts 200 ms.
    EXPECT_EQ(m_timing.m_dSeconds[CTimingRecord::kRead], 200 * 0.001);
}

// kCount is one past the last category, so it and -1 must be refused before they index the arrays.
TEST_F(CTimingRecordTest, CategoriesAreIndependentAndOutOfRangeOnesIgnored) {
    m_timing.StartTimer(CTimingRecord::kTotal);
    m_timing.StartTimer(-1);
    m_timing.StartTimer(CTimingRecord::kCount);
    m_host.m_dNow += 1;
    m_timing.StartTimer(CTimingRecord::kWrite);
    m_host.m_dNow += 2;
    m_timing.StopTimer(CTimingRecord::kWrite);
    m_timing.StopTimer(-1);
    m_timing.StopTimer(CTimingRecord::kCount);
    m_timing.StopTimer(CTimingRecord::kTotal);
    EXPECT_DOUBLE_EQ(m_timing.m_dSeconds[CTimingRecord::kWrite], 2);
    // Total runs through the whole 1 + 2 seconds while Write covers the last 2; the time spent in
    // Write is not taken off Total.
    EXPECT_DOUBLE_EQ(m_timing.m_dSeconds[CTimingRecord::kTotal], 3);
    EXPECT_EQ(m_host.m_nTimingChanges, 2);

    m_timing.ResetTimers();
    for (double d : m_timing.m_dSeconds) EXPECT_EQ(d, 0);
}

// s_names is indexed by the category constants, so a new category needs its name at the same
// position, and the count here has to follow.
TEST_F(CTimingRecordTest, CategoryNames) {
    EXPECT_STREQ(CTimingRecord::s_names[CTimingRecord::kTotal], "Total");
    EXPECT_STREQ(CTimingRecord::s_names[CTimingRecord::kFinalAlign], "Final align");
    EXPECT_STREQ(CTimingRecord::s_names[CTimingRecord::kRenderBlend], "Render blend");
    EXPECT_STREQ(CTimingRecord::s_names[CTimingRecord::kFineTuneFocalLength], "Fine tune focal length");
    EXPECT_STREQ(CTimingRecord::s_names[CTimingRecord::kWrite], "Write");
    EXPECT_EQ(CTimingRecord::kCount, 15);
}

// A task's time counts once it is handed over, in the category it timed;
// the shared record and the host see nothing from the worker itself.
TEST_F(CTimingRecordTest, AWorkersTimeIsAddedWhenItsTaskHandsItOver) {
    CThreadPool pool(1);
    CTaskGraph graph;
    double seconds[CTimingRecord::kCount] = {};
    // Starts at a value no timer gives, so the later comparison fails if the worker function did
    // not run.
    double seenDuring = -1;
    graph.Add(
        [&] {
            StartTimer(CTimingRecord::kRead);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            StopTimer(CTimingRecord::kRead);
            StopTimer(CTimingRecord::kWrite);   // never started: nothing
            seenDuring = g_timing.m_dSeconds[CTimingRecord::kRead];
            // Moves the worker's own times into the buffer, which is captured by reference and has
            // to outlive the graph's run.
            CTimingRecord::TakeThreadSeconds(seconds);
        },
        [&] { m_timing.AddSeconds(seconds); });
    const double before = g_timing.m_dSeconds[CTimingRecord::kRead];
    const int changes = m_host.m_nTimingChanges;
    ASSERT_TRUE(graph.Run(pool, [] { return true; }));
    EXPECT_EQ(seenDuring, before);
    // The task sleeps at least 30 ms; the bound leaves 5 ms for the clock's resolution.
    EXPECT_GE(m_timing.m_dSeconds[CTimingRecord::kRead], 0.025);
    EXPECT_EQ(m_timing.m_dSeconds[CTimingRecord::kWrite], 0);
    // One handover tells the host once, however the time was made up.
    EXPECT_EQ(m_host.m_nTimingChanges, changes + 1);
}

// Tasks timing one category at once count its wall time once; while the
// waiting thread times that category itself, they add nothing to it.
TEST_F(CTimingRecordTest, TasksAtOnceCountTheirWallTimeOnce) {
    for (bool bMainInside : {false, true}) {
        SCOPED_TRACE(bMainInside);
        CThreadPool pool(2);
        CTaskGraph graph;
        // Both tasks wait until this reaches 2, which forces their timed spans to overlap. They
        // must really run at once: with one after the other the first would wait forever.
        std::atomic<int> inside{0};
        double seconds[2][CTimingRecord::kCount] = {};
        double from[2] = {}, to[2] = {};
        for (int t = 0; t < 2; t++)
            graph.Add(
                [&, t] {
                    // Read before the timer starts, and its counterpart after the timer stops, so
                    // from and to enclose the timed span and give an upper bound for it.
                    from[t] = CWorkerHost::Get().Now();
                    StartTimer(CTimingRecord::kWarp);
                    inside++;
                    while (inside < 2) std::this_thread::yield();   // both are inside
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    StopTimer(CTimingRecord::kWarp);
                    to[t] = CWorkerHost::Get().Now();
                    CTimingRecord::TakeThreadSeconds(seconds[t]);
                },
                [&, t] { g_timing.AddSeconds(seconds[t]); });
        // g_timing is shared by the whole program and may already hold time, so only the
        // difference is tested.
        const double before = g_timing.m_dSeconds[CTimingRecord::kWarp];
        if (bMainInside) g_timing.StartTimer(CTimingRecord::kWarp);
        ASSERT_TRUE(graph.Run(pool, [] { return true; }));
        // Read before the waiting thread's own stop, so in that case its time is not in yet and
        // the difference must be exactly 0.
        const double added = g_timing.m_dSeconds[CTimingRecord::kWarp] - before;
        if (bMainInside) {
            EXPECT_EQ(added, 0);
            g_timing.StopTimer(CTimingRecord::kWarp);
            continue;
        }
        // At least 50 ms of the two intervals were shared: counted once.
        const double wall = std::max(to[0], to[1]) - std::min(from[0], from[1]);
        EXPECT_GE(added, 0.045);
        EXPECT_LE(added, wall + 1e-6);
        // With two spans of 50 ms side by side the sum is 100 ms and the limit 55 ms, so counting
        // both in full would fail.
        EXPECT_LE(added, (to[0] - from[0]) + (to[1] - from[1]) - 0.045);
    }
}

}  // namespace

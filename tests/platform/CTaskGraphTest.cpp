#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/CByteBudget.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"
#include "support/CScriptedHost.h"

namespace {

TEST(CThreadCount, DefaultsToTheCoresAndCapsWhatIsSet) {
    const char* saved = std::getenv("VISTALOOM_THREADS");
    const std::string before = saved ? saved : "";
    unsetenv("VISTALOOM_THREADS");
    CThreadCount::Set(0);
    EXPECT_EQ(CThreadCount::Get(), CThreadCount::Cores());
    EXPECT_GE(CThreadCount::Get(), 1);
    for (auto [set, got] : {std::pair{1, 1}, {7, 7}, {-3, CThreadCount::Cores()}, {100000, CThreadCount::kMaxThreads}}) {
        CThreadCount::Set(set);
        EXPECT_EQ(CThreadCount::Get(), got) << set;
    }
    CThreadCount::Set(0);
    // The environment chooses the default when it holds a positive number.
    for (auto [text, got] : {std::pair{"3", 3}, {"100000", CThreadCount::kMaxThreads}, {"0", CThreadCount::Cores()},
                             {"2x", CThreadCount::Cores()}, {"", CThreadCount::Cores()}}) {
        setenv("VISTALOOM_THREADS", text, 1);
        EXPECT_EQ(CThreadCount::Get(), got) << text;
    }
    CThreadCount::Set(5);
    EXPECT_EQ(CThreadCount::Get(), 5);
    CThreadCount::Set(0);
    if (saved) setenv("VISTALOOM_THREADS", before.c_str(), 1);
    else unsetenv("VISTALOOM_THREADS");
}

// A chain of tasks each waiting for the one before, beside free ones: every
// task runs once, after what it waits for, and each completion runs on the
// thread of Run in the order of the chain.
TEST(CTaskGraph, RunsTasksAfterWhatTheyWaitForAndCompletesThemHere) {
    CThreadPool pool(3);
    CTaskGraph graph;
    constexpr int kChain = 12;
    std::vector<std::atomic<int>> runs(kChain * 2);
    std::vector<int> finishedChain;
    const std::thread::id here = std::this_thread::get_id();
    bool doneElsewhere = false;
    int previous = -1;
    for (int k = 0; k < kChain; k++) {
        previous = graph.Add([&, k] { runs[k]++; }, [&, k] {
            doneElsewhere |= std::this_thread::get_id() != here;
            finishedChain.push_back(k);
        }, previous >= 0 ? std::vector<int>{previous} : std::vector<int>{});
        graph.Add([&, k] { runs[kChain + k]++; });
    }
    EXPECT_TRUE(graph.Run(pool, [] { return true; }));
    EXPECT_EQ(graph.Finished(), 2 * kChain);
    for (auto& r : runs) EXPECT_EQ(r.load(), 1);
    for (int k = 0; k < kChain; k++) EXPECT_EQ(finishedChain[k], k);
    EXPECT_FALSE(doneElsewhere);
}

// A worker's question reaches the host on the thread of Run, and its answer
// comes back; a worker's progress and key polls never reach it.
TEST(CTaskGraph, WorkersAskTheUserThroughTheWaitingThread) {
    CScriptedHost host;
    host.m_answers = {IDNO};
    CHost::Set(&host);
    CThreadPool pool(2);
    CTaskGraph graph;
    int answer = 0;
    bool escape = true;
    graph.Add([&] {
        CHost::Get()->ProgressSetTitle("from a worker");
        escape = CHost::Get()->PeekEscapeDiscardingOthers();
        answer = CHost::Get()->MessageBox("Go on?", "Alert", EMessageIcon::Question, EMessageButtons::YesNo);
    });
    EXPECT_TRUE(graph.Run(pool, [] { return true; }));
    CHost::Set(nullptr);
    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(host.m_messages.size(), 1u);
    EXPECT_EQ(host.m_messages[0].text, "Go on?");
    EXPECT_TRUE(host.m_titles.empty());
    EXPECT_EQ(host.m_nPolls, 0);
    EXPECT_FALSE(escape);
}

// A poll that answers false while tasks run: the queued ones are skipped
// (no work, no completion) and Run ends false once the running ones end.
// Polls come at least every kPollMs while a long task runs.
TEST(CTaskGraph, StoppingSkipsTheTasksNotStarted) {
    CThreadPool pool(2);
    CTaskGraph graph;
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    int completed = 0;
    for (int k = 0; k < 40; k++)
        graph.Add([&] {
            ran++;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }, [&] { completed++; });
    int polls = 0;
    const bool finished = graph.Run(pool, [&] {
        if (++polls == 3) {
            release = true;
            return false;
        }
        return true;
    });
    EXPECT_FALSE(finished);
    EXPECT_GE(polls, 3);
    EXPECT_LE(ran.load(), 2);
    EXPECT_EQ(completed, ran.load());
}

TEST(CTaskGraph, ATaskErrorIsThrownByRunAndStopsTheRest) {
    CThreadPool pool(2);
    CTaskGraph graph;
    bool laterRan = false;
    const int failing = graph.Add([] { throw std::runtime_error("no memory"); });
    graph.Add([&] { laterRan = true; }, {}, {failing});
    EXPECT_THROW(graph.Run(pool, [] { return true; }), std::runtime_error);
    EXPECT_FALSE(laterRan);

    // A completion that throws while other tasks still run: they end first.
    CTaskGraph second;
    std::atomic<bool> release{false};
    std::atomic<int> busy{0};
    second.Add([] {}, [] { throw std::runtime_error("no memory"); });
    for (int k = 0; k < 3; k++)
        second.Add([&] {
            busy++;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            busy--;
        });
    int polls = 0;
    EXPECT_THROW(second.Run(pool, [&] { return ++polls < 3 || (release = true); }), std::runtime_error);
    EXPECT_EQ(busy.load(), 0);
}

// Items of 40 bytes against a budget of 100 with two always allowed: the
// third waits, one far above the budget still goes in when fewer than two
// are in flight (or alone), and never beyond the maximum count.
TEST(CByteBudget, AdmitsWhatFitsAndAlwaysTheMinimum) {
    CByteBudget budget(100, 2, 3);
    EXPECT_TRUE(budget.Admit(40));
    EXPECT_TRUE(budget.Admit(40));
    EXPECT_FALSE(budget.Admit(40));
    EXPECT_TRUE(budget.Admit(20));
    EXPECT_FALSE(budget.Admit(0));   // the maximum count
    budget.Leave(40);
    budget.Leave(40);
    EXPECT_TRUE(budget.Admit(1000));   // one in flight: the minimum admits
    EXPECT_FALSE(budget.Admit(10));
    EXPECT_TRUE(budget.Admit(10, true));
    EXPECT_EQ(budget.Count(), 3);
    budget.Free(1000);
    EXPECT_EQ(budget.Bytes(), 30u);
}

// Photographs of a chain as the stitch runs them: each is admitted by its
// bytes, its pair needs it and the one before, and it leaves once both of
// its pairs are done. The bytes in flight stay within the budget unless
// fewer than two are in flight, a photograph larger than the whole budget
// still runs, and admitted tasks start in the order they were added.
TEST(CTaskGraph, AdmittedTasksStartInOrderWithinTheirBudget) {
    CThreadPool pool(4);
    for (const std::vector<size_t>& sizes : {std::vector<size_t>{30, 30, 30, 30, 30, 30, 30, 30},
                                             std::vector<size_t>{30, 500, 30, 30, 30, 500, 500, 30}}) {
        const int n = int(sizes.size());
        CByteBudget budget(100, 2, 6);
        CTaskGraph graph;
        std::vector<int> photo(n), pairsLeft(n, 2), started;
        pairsLeft.front() = pairsLeft.back() = 1;
        bool overBudget = false;
        auto leave = [&](int k) {
            if (--pairsLeft[k] == 0) budget.Leave(sizes[k]);
        };
        for (int k = 0; k < n; k++) {
            photo[k] = graph.AddAdmitted(
                [&, k](bool bAlone) {
                    if (!budget.Admit(sizes[k], bAlone)) return false;
                    started.push_back(k);
                    overBudget |= budget.Count() > 2 && budget.Bytes() > 100;
                    return true;
                },
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
            if (k > 0) graph.Add([] {}, [&, k] { leave(k - 1), leave(k); }, {photo[k - 1], photo[k]});
        }
        EXPECT_TRUE(graph.Run(pool, [] { return true; }));
        EXPECT_EQ(graph.Finished(), 2 * n - 1);
        EXPECT_FALSE(overBudget);
        ASSERT_EQ(int(started.size()), n);
        for (int k = 0; k < n; k++) EXPECT_EQ(started[k], k);
        EXPECT_EQ(budget.Count(), 0);
    }
}

TEST(CThreadPool, WorkersKnowTheyAreWorkers) {
    EXPECT_FALSE(CThreadPool::OnWorker());
    CThreadPool pool(2);
    CTaskGraph graph;
    std::atomic<bool> onWorker{false};
    graph.Add([&] { onWorker = CThreadPool::OnWorker(); });
    graph.Run(pool, [] { return true; });
    EXPECT_TRUE(onWorker.load());
}

}  // namespace

#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

class CThreadPool;

// Tasks with the tasks they wait for, run on a pool while the calling thread
// keeps the user's side: it waits at most kPollMs at a time and in between
// runs what the workers hand it (CallOnMain), the completion of each finished
// task (in the order they finish) and the caller's poll. Nothing a task does
// depends on which worker runs it or when.
class CTaskGraph {
public:
    using Work = std::function<void()>;
    using Done = std::function<void()>;
    // Asked on the thread of Run whether a task may start now (and counts it
    // in when it may); `bAlone`: no task runs, so it must answer true.
    using Admit = std::function<bool(bool bAlone)>;

    CTaskGraph() = default;
    CTaskGraph(const CTaskGraph&) = delete;
    CTaskGraph& operator=(const CTaskGraph&) = delete;

    // `work` runs on a worker once every task of `after` is done; `done`
    // then runs on the thread of Run. Returns the task's id (0, 1, ...).
    int Add(Work work, Done done = {}, const std::vector<int>& after = {});
    // A task that also waits for `admit` (asked again whenever a task ends).
    // Such tasks start in the order they were added, each only after those
    // before it, so that what they hold is taken in that order.
    int AddAdmitted(Admit admit, Work work, Done done = {}, const std::vector<int>& after = {});

    // Runs every task. When poll answers false no further task starts (those
    // already queued are skipped through the stop token), the running ones
    // finish and Run answers false. An exception of a task is thrown again
    // here once no task runs.
    bool Run(CThreadPool& pool, const std::function<bool()>& poll);

    int Count() const { return int(m_nodes.size()); }
    // Tasks whose completion ran (on the thread of Run only).
    int Finished() const { return m_nFinished; }

    // On a worker of a running graph: runs fn on the graph's waiting thread
    // and returns when it has; anywhere else runs it at once.
    static void CallOnMain(const std::function<void()>& fn);

    static constexpr int kPollMs = 20;

private:
    struct CNode {
        Work work;
        Done done;
        Admit admit;
        std::vector<int> next;
        int waiting = 0;
        bool ran = false;
        bool ready = false;   // an admitted task whose tasks are done
        std::exception_ptr error;
    };
    struct CCall {
        const std::function<void()>* fn;
        bool done = false;
    };

    void Start(CThreadPool& pool, int id);
    void RunCalls(std::unique_lock<std::mutex>& lock);
    // Starts the admitted tasks that may start, in order; answers how many.
    int StartAdmitted(CThreadPool& pool, bool bAlone);

    std::vector<CNode> m_nodes;
    int m_nFinished = 0;
    std::vector<int> m_admitted;   // ids of admitted tasks, in order
    size_t m_nNextAdmitted = 0;
    std::stop_source m_stop;
    std::mutex m_mutex;
    std::condition_variable m_wake;        // the waiting thread: a task ended or a call came
    std::condition_variable m_callDone;    // the workers waiting for their calls
    std::deque<int> m_ended;
    std::deque<CCall*> m_calls;
};

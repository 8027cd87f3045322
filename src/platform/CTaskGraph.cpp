/*
 * Runs tasks in dependency order: each node counts the tasks it still waits for and lists those
 * waiting for it, and the thread of Run lowers the counts as tasks end. Workers execute the work
 * functions and report back through m_ended and m_calls, both guarded by m_mutex; the counts and
 * the line of admitted tasks belong to the thread of Run and need no lock. Tasks must all be added
 * before Run, which uses the counts up. g_pRunning lets CallOnMain find the graph whose thread is
 * waiting.
 */
#include "platform/CTaskGraph.h"

#include <atomic>
#include <chrono>

#include "platform/CThreadPool.h"

namespace {
std::atomic<CTaskGraph*> g_pRunning{nullptr};
}

int CTaskGraph::Add(Work work, Done done, const std::vector<int>& after) {
    const int id = int(m_nodes.size());
    CNode node;
    node.work = std::move(work);
    node.done = std::move(done);
    m_nodes.push_back(std::move(node));
    for (int a : after) {
        // Only ids already handed out count, so no cycle can arise; an id listed twice is counted
        // twice on both sides and still balances.
        if (a < 0 || a >= id) continue;
        m_nodes[a].next.push_back(id);
        m_nodes[id].waiting++;
    }
    return id;
}

int CTaskGraph::AddAdmitted(Admit admit, Work work, Done done, const std::vector<int>& after) {
    const int id = Add(std::move(work), std::move(done), after);
    m_nodes[id].admit = std::move(admit);
    m_admitted.push_back(id);
    return id;
}

int CTaskGraph::StartAdmitted(CThreadPool& pool, bool bAlone) {
    int started = 0;
    while (m_nNextAdmitted < m_admitted.size()) {
        const int id = m_admitted[m_nNextAdmitted];
        // The first task that is not ready or not admitted holds back all later ones, which keeps
        // the order. Only the first start of a call can be alone, since after it a task is
        // running.
        if (!m_nodes[id].ready || !m_nodes[id].admit(bAlone && started == 0)) break;
        m_nNextAdmitted++;
        Start(pool, id);
        started++;
    }
    return started;
}

void CTaskGraph::Start(CThreadPool& pool, int id) {
    pool.Submit([this, id, stop = m_stop.get_token()] {
        // This reference points into m_nodes, so adding a task while workers run could move the
        // node away from under them.
        CNode& node = m_nodes[id];
        if (!stop.stop_requested()) {
            try {
                node.work();
                node.ran = true;
            } catch (...) {
                node.error = std::current_exception();
            }
        }
        // Notified under the lock: once the waiting thread sees the end of
        // the last task it may destroy the graph, condition variable and all.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended.push_back(id);
        m_wake.notify_one();
    });
}

void CTaskGraph::RunCalls(std::unique_lock<std::mutex>& lock) {
    while (!m_calls.empty()) {
        CCall* call = m_calls.front();
        m_calls.pop_front();
        // Unlocked during the call, so that other workers can still report their end or queue
        // calls of their own.
        lock.unlock();
        (*call->fn)();
        lock.lock();
        call->done = true;
        m_callDone.notify_all();
    }
}

bool CTaskGraph::Run(CThreadPool& pool, const std::function<bool()>& poll) {
    CTaskGraph* outer = g_pRunning.exchange(this);
    int running = 0;
    bool stopped = false;
    std::exception_ptr error;
    // Ready: started, or for an admitted task marked for StartAdmitted.
    auto ready = [&](int id) {
        if (m_nodes[id].admit)
            m_nodes[id].ready = true;
        else
            Start(pool, id), running++;
    };
    for (int id = 0; id < Count(); id++)
        if (m_nodes[id].waiting == 0) ready(id);
    running += StartAdmitted(pool, running == 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (running > 0) {
        // The timeout brings the loop round to poll even when no task ends.
        m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] { return !m_ended.empty() || !m_calls.empty(); });
        RunCalls(lock);
        while (!m_ended.empty()) {
            const int id = m_ended.front();
            m_ended.pop_front();
            running--;
            lock.unlock();
            // Read without the lock: the worker wrote ran and error before it locked the mutex to
            // push this id.
            CNode& node = m_nodes[id];
            if (node.error && !error) error = node.error;
            if (node.ran && !node.error) {
                // Thrown here too only once no task runs: the workers still use the graph.
                try {
                    if (node.done) node.done();
                } catch (...) {
                    if (!error) error = std::current_exception();
                }
                m_nFinished++;
                // Followers are released after done has run, so they can rely on its effects. A
                // skipped or failed task never gets here, so its followers never start; the loop
                // still ends because running counts started tasks only.
                for (int n : node.next)
                    if (--m_nodes[n].waiting == 0 && !stopped && !error) ready(n);
                if (!stopped && !error) running += StartAdmitted(pool, running == 0);
            }
            lock.lock();
            RunCalls(lock);
        }
        lock.unlock();
        try {
            if (!stopped && poll && !poll()) {
                stopped = true;
                m_stop.request_stop();
            }
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        if (error) m_stop.request_stop();
        lock.lock();
    }
    lock.unlock();
    // Puts back the graph that was running before, for a Run nested in another.
    g_pRunning.store(outer);
    if (error) std::rethrow_exception(error);
    return !stopped;
}

void CTaskGraph::CallOnMain(const std::function<void()>& fn) {
    CTaskGraph* graph = g_pRunning.load();
    if (!graph || !CThreadPool::OnWorker()) {
        fn();
        return;
    }
    // The queue holds a pointer to this local, which stays valid because the worker waits until
    // RunCalls has set done.
    CCall call{&fn};
    std::unique_lock<std::mutex> lock(graph->m_mutex);
    graph->m_calls.push_back(&call);
    graph->m_wake.notify_one();
    graph->m_callDone.wait(lock, [&] { return call.done; });
}

#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads taking tasks in the order they were
// submitted. Idle workers sleep on a condition variable; destroying the pool
// asks every worker to stop (jthread's stop token) and joins them, after the
// tasks already queued. Workers reach the user only through the host that
// CWorkerHost gives them, never directly.
class CThreadPool {
public:
    using Task = std::function<void()>;

    explicit CThreadPool(int workers);
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    int Workers() const { return int(m_threads.size()); }
    void Submit(Task task);

    // The pool of the process, with CThreadCount::Get() workers (remade when
    // the count changed). Only for the thread that runs the operations.
    static CThreadPool& Shared();
    // True on a worker of any pool.
    static bool OnWorker();

private:
    void Work(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Task> m_queue;
    std::vector<std::jthread> m_threads;   // last: joined before the queue goes
};

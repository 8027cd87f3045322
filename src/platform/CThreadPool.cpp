/*
 * Workers loop in Work, taking tasks from one queue guarded by m_mutex, while Submit adds at its
 * end. Each worker marks itself in t_bWorker and installs the worker host before its first task,
 * so tasks can count on both. Stopping does not drop queued tasks.
 */
#include "platform/CThreadPool.h"

#include <memory>

#include "platform/CThreadCount.h"
#include "platform/CWorkerHost.h"

namespace {
thread_local bool t_bWorker = false;
}

CThreadPool::CThreadPool(int workers) {
    for (int i = 0; i < workers; i++) m_threads.emplace_back([this](std::stop_token stop) { Work(stop); });
}

CThreadPool::~CThreadPool() {
    // All are asked to stop before the first join, so they wind down together.
    for (std::jthread& t : m_threads) t.request_stop();
    m_wake.notify_all();
    m_threads.clear();   // joins
}

void CThreadPool::Submit(Task task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool CThreadPool::OnWorker() { return t_bWorker; }

void CThreadPool::Work(std::stop_token stop) {
    t_bWorker = true;
    CHost::SetThreadHost(&CWorkerHost::Get());
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, stop, [&] { return !m_queue.empty(); });
            // The wait also returns on a stop request, but a worker leaves only once the queue is
            // empty.
            if (m_queue.empty()) return;   // asked to stop, nothing left
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs outside the lock so that other workers can take tasks. An exception escaping here
        // would end the process, so a task must catch its own.
        task();
    }
}

CThreadPool& CThreadPool::Shared() {
    static std::unique_ptr<CThreadPool> s_pool;
    const int n = CThreadCount::Get();
    if (!s_pool || s_pool->Workers() != n) {
        // Joins the old workers before the new ones start, so two sets never run side by side.
        s_pool.reset();
        s_pool = std::make_unique<CThreadPool>(n);
    }
    return *s_pool;
}

#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Starts the disk writes of a regular file while a writer is still filling
// it: a thread beside the writer hands what has been written so far to the
// kernel every few milliseconds, so that the closing fsync finds little left
// to do and the main thread does not submit the whole file itself. It only
// starts writeback; the caller's fsync stays what makes the data durable.
class CWriteAhead {
public:
    // The file is created (empty) when it does not exist yet.
    explicit CWriteAhead(const std::string& path);
    ~CWriteAhead();   // stops and joins the thread
    CWriteAhead(const CWriteAhead&) = delete;
    CWriteAhead& operator=(const CWriteAhead&) = delete;

private:
    void Run(std::stop_token stop);

    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread;   // last: started once the rest is set up
};

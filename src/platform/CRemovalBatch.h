#pragma once
#include <string>
#include <vector>

// Files removed together. Removing a file whose pages are still cached costs
// the time to free them (tens of milliseconds for a few hundred megabytes of
// swap files), so while a batch is open on a thread, Remove from that thread
// only queues the path; closing the batch removes the queued files spread
// over up to CThreadCount::Get() threads and returns once all are gone.
// Without an open batch Remove removes at once.
class CRemovalBatch {
public:
    CRemovalBatch();
    ~CRemovalBatch();
    CRemovalBatch(const CRemovalBatch&) = delete;
    CRemovalBatch& operator=(const CRemovalBatch&) = delete;

    static void Remove(const std::string& path);

private:
    void RemoveAll();

    std::vector<std::string> m_paths;
    CRemovalBatch* m_pOuter;
};

/*
 * Links the open batches of a thread into a stack through m_pOuter, so they must close in the
 * reverse order of opening, and a closing batch deletes just the paths queued on it.
 */
#include "platform/CRemovalBatch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/CThreadCount.h"

namespace {
thread_local CRemovalBatch* t_pOpen = nullptr;

// Fewer files than this per thread are not worth starting one for.
constexpr size_t kFilesPerThread = 2;
}  // namespace

CRemovalBatch::CRemovalBatch() : m_pOuter(t_pOpen) { t_pOpen = this; }

CRemovalBatch::~CRemovalBatch() {
    t_pOpen = m_pOuter;
    RemoveAll();
}

void CRemovalBatch::Remove(const std::string& path) {
    if (t_pOpen) t_pOpen->m_paths.push_back(path);
    else std::remove(path.c_str());
}

void CRemovalBatch::RemoveAll() {
    // Five files with eight threads allowed give min(8, 2) = 2, the caller and one helper; below
    // four files the caller works alone.
    const size_t threads = std::min(size_t(CThreadCount::Get()), m_paths.size() / kFilesPerThread);
    std::atomic<size_t> next{0};
    auto work = [this, &next] {
        for (size_t i; (i = next.fetch_add(1)) < m_paths.size();) std::remove(m_paths[i].c_str());
    };
    {
        // Leaving the block joins the helpers, which still read m_paths, before the list is
        // cleared.
        std::vector<std::jthread> helpers;
        for (size_t t = 1; t < threads; t++) helpers.emplace_back(work);
        work();
    }
    m_paths.clear();
}

#include "cli/CWriteAhead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {
constexpr off_t kMinChunk = off_t(1) << 20;   // smaller pieces are left to the fsync
constexpr auto kInterval = std::chrono::milliseconds(3);
}  // namespace

CWriteAhead::CWriteAhead(const std::string& path) {
    // Without blocking on a pipe of that name, which is left to the writer.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st;
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0) m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CWriteAhead::~CWriteAhead() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    if (m_fd >= 0) ::close(m_fd);
}

void CWriteAhead::Run(std::stop_token stop) {
    off_t started = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, stop, kInterval, [] { return false; });
        if (stop.stop_requested()) return;
        struct stat st;
        if (::fstat(m_fd, &st) != 0) return;
        // A writer that truncated or rewrote the start leaves dirty pages
        // behind `started`: the fsync takes care of those.
        if (st.st_size < started) started = 0;
        const off_t end = st.st_size & ~(kMinChunk - 1);
        if (end - started < kMinChunk) continue;
        ::sync_file_range(m_fd, started, end - started, SYNC_FILE_RANGE_WRITE);
        started = end;
    }
}

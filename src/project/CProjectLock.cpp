#include "project/CProjectLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "project/CGeneratedFiles.h"

namespace {
// Byte ranges of the lock file: open file description locks, so that each
// document holds its own, even within one process.
constexpr off_t kSaveByte = 0, kPresenceByte = 1;

bool SetLock(int fd, short type, off_t start, off_t len, bool wait) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// The name a lock was taken through still names the file locked: it was
// not removed by a process that left meanwhile.
bool StillNamed(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

std::string CProjectLock::LockFileName(const std::string& projectPath) {
    std::string folder = CGeneratedFiles::Folder(projectPath);
    return folder + "." + projectPath.substr(folder.size()) + ".lock";
}

bool CProjectLock::OpenLockFile() {
    for (int attempt = 0; attempt < 100; attempt++) {
        int fd = ::open(m_strLockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        if (!SetLock(fd, F_RDLCK, kPresenceByte, 1, true)) {
            ::close(fd);
            return false;
        }
        if (StillNamed(fd, m_strLockFile)) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool CProjectLock::Hold(const std::string& projectPath) {
    if (m_fd >= 0 && projectPath == m_strProject) return true;
    Release();
    m_strProject = projectPath;
    m_strLockFile = LockFileName(projectPath);
    return OpenLockFile();
}

void CProjectLock::Release() {
    if (m_fd < 0) return;
    // The last one out (nobody else holds either byte) removes the file.
    if (SetLock(m_fd, F_WRLCK, kSaveByte, 2, false) && StillNamed(m_fd, m_strLockFile))
        ::unlink(m_strLockFile.c_str());
    ::close(m_fd);
    m_fd = -1;
}

bool CProjectLock::LockForSave(int waitMs) {
    if (m_fd < 0) return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (SetLock(m_fd, F_WRLCK, kSaveByte, 1, false)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CProjectLock::UnlockSave() {
    if (m_fd >= 0) SetLock(m_fd, F_UNLCK, kSaveByte, 1, false);
}

bool CProjectLock::IsSoleOwner() {
    if (m_fd < 0) return false;
    if (!SetLock(m_fd, F_WRLCK, kPresenceByte, 1, false)) return false;
    SetLock(m_fd, F_RDLCK, kPresenceByte, 1, false);   // back to sharing
    return true;
}

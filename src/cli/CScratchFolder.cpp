#include "cli/CScratchFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
CScratchFolder* s_pCurrent = nullptr;

int OpenFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The folder the lock was taken on is still there under its name (a run
// cleaning up stale folders did not remove it meanwhile).
bool StillNamed(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

std::string CScratchFolder::TempDir() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec || !fs::is_directory(dir, ec)) return "/tmp";
    return dir.string();
}

namespace {
// A name mkdtemp made from the scratch pattern: the prefix and six letters
// or digits (other programs' folders, such as "vistaloom-test-...", differ).
bool IsScratchName(const std::string& name) {
    const std::string prefix = CScratchFolder::kPrefix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); i++)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Holds nothing but what a stitch puts there: its project's files and the
// project's lock file (".stitch.pan.lock").
bool HoldsOnlyStitchFiles(const std::string& path, bool& empty) {
    std::error_code ec;
    empty = true;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        empty = false;
        const std::string name = it->path().filename().string();
        const bool stitchName = name.rfind("stitch", 0) == 0 || name == ".stitch.pan.lock";
        if (!stitchName || !it->is_regular_file(ec)) return false;
    }
    return !ec;
}

// A run holds its folder from a moment after making it: until then the
// folder is empty and unlocked, and only an empty one older than that
// moment can be a killed run's.
bool JustMade(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && ::time(nullptr) - st.st_mtime < 60;
}
}  // namespace

void CScratchFolder::RemoveStale(const std::string& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsScratchName(name) || it->is_symlink(ec) || !it->is_directory(ec)) continue;
        const std::string path = it->path().string();
        bool empty = false;
        if (!HoldsOnlyStitchFiles(path, empty) || (empty && JustMade(path))) continue;
        int fd = OpenFolder(path);
        if (fd < 0) continue;
        // A running stitch holds a shared lock on its folder for its lifetime.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path)) {
            std::error_code rc;
            fs::remove_all(path, rc);
        }
        ::close(fd);
    }
}

CScratchFolder::CScratchFolder() {
    const std::string dir = m_parent = TempDir();
    RemoveStale(dir);
    for (int attempt = 0; attempt < 10 && m_path.empty(); attempt++) {
        std::string pattern = (fs::path(dir) / (std::string(kPrefix) + "XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return;
        // Another run cleaning up may take the new, still empty and unlocked
        // folder away before it is opened or locked: make another.
        int fd = OpenFolder(pattern);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_SH) == 0 && StillNamed(fd, pattern)) {
            m_path = pattern;
            m_fd = fd;
        } else {
            ::close(fd);
        }
    }
    if (m_path.empty()) return;
    static const bool registered = std::atexit(&CScratchFolder::RemoveAtExit) == 0;
    (void)registered;
    s_pCurrent = this;
}

CScratchFolder::~CScratchFolder() { Remove(); }

std::string CScratchFolder::ProjectPath() const {
    return m_path.empty() ? "" : (fs::path(m_path) / "stitch.pan").string();
}

void CScratchFolder::Remove() {
    if (s_pCurrent == this) s_pCurrent = nullptr;
    if (m_path.empty()) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
    m_path.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void CScratchFolder::RemoveAtExit() {
    if (s_pCurrent) s_pCurrent->Remove();
}

/*
 * Checks the file type on the open descriptor, so the file checked is the one handed out, which
 * the caller must close; Open wraps that descriptor in a stream, while IsRegular goes by name
 * alone.
 */
#include "image/CRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CRegularFile::EOpen CRegularFile::OpenDescriptor(const std::string& path, int* pFd, uint64_t* pBytes) {
    *pFd = -1;
    // O_NOCTTY keeps a terminal at this path from becoming the controlling one; O_CLOEXEC closes
    // the descriptor on exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return kCannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kCannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotRegular;
    }
    // Reads of a regular file never wait; the flag is cleared all the same
    // so that the stream behaves as one opened plainly.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *pFd = fd;
    if (pBytes) *pBytes = uint64_t(st.st_size);
    return kOpened;
}

CRegularFile::EOpen CRegularFile::Open(const std::string& path, FILE** ppFile, uint64_t* pBytes) {
    *ppFile = nullptr;
    int fd = -1;
    const EOpen r = OpenDescriptor(path, &fd, pBytes);
    if (r != kOpened) return r;
    *ppFile = ::fdopen(fd, "rb");
    // From here fclose also closes fd; a failed fdopen leaves it open, with the length already
    // stored.
    if (*ppFile) return kOpened;
    ::close(fd);
    return kCannotOpen;
}

bool CRegularFile::IsRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CRegularFile::NotRegularMessage(const std::string& path) {
    return path + " is not a regular file.";
}

#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Opens a file for reading only when it is a regular file. A named pipe, a
// device or a folder given where a file is expected must not block the
// program (opening a pipe for reading waits for a writer) or be read for
// ever: the path is opened without waiting, checked, and only then handed
// out as a stream.
class CRegularFile {
public:
    enum EOpen { kOpened, kCannotOpen, kNotRegular };

    // On kOpened, *ppFile is a stream opened "rb" and *pBytes the file's length.
    static EOpen Open(const std::string& path, FILE** ppFile, uint64_t* pBytes = nullptr);
    // The same as a descriptor (for libraries that take one), -1 unless kOpened.
    static EOpen OpenDescriptor(const std::string& path, int* pFd, uint64_t* pBytes = nullptr);
    // For libraries that open a file by its name: true when path names a
    // regular file (checked just before, so a pipe is never opened).
    static bool IsRegular(const std::string& path);
    // The text shown for kNotRegular.
    static std::string NotRegularMessage(const std::string& path);
};

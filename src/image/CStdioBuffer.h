#pragma once
#include <cstddef>
#include <cstdio>

// A large buffer for a stdio stream that a library reads or writes in small
// pieces (libjpeg's stdio source and destination move 4 KB at a time): one
// system call per buffer instead of one per piece. Attach right after
// fopen; Release only after fclose.
class CStdioBuffer {
public:
    static constexpr size_t kBytes = size_t(256) << 10;

    CStdioBuffer() = default;
    CStdioBuffer(const CStdioBuffer&) = delete;
    CStdioBuffer& operator=(const CStdioBuffer&) = delete;
    ~CStdioBuffer() { Release(); }

    void Attach(FILE* f);
    void Release();

private:
    char* m_pData = nullptr;
};

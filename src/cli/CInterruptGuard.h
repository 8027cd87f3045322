#pragma once
#include <string>

class CConsoleHost;

// Ctrl-C handling: the first interrupt becomes an Escape key press for the
// engine (which cancels or interrupts the running operation as that
// operation allows); a second one ends the program at once with status 130.
class CInterruptGuard {
public:
    explicit CInterruptGuard(CConsoleHost* pHost);
    ~CInterruptGuard();

    static bool WasInterrupted();
    static constexpr int kExitCancelled = 130;

    // A temporary file to remove when a second interrupt ends the program
    // (a few at a time; paths too long for the handler's table are left).
    static void AddPendingFile(const std::string& path);
    static void RemovePendingFile(const std::string& path);
};

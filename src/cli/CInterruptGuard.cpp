/*
 * Counts SIGINTs in file-level state that the handler shares with the static methods. The
 * constructor installs the handler and the destructor puts the old action back; there is one saved
 * action and one host pointer, so one guard can live at a time. The count is not reset, so
 * WasInterrupted stays true after the guard is gone.
 */
#include "cli/CInterruptGuard.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/CConsoleHost.h"

namespace {
CConsoleHost* volatile g_pGuardHost = nullptr;
volatile sig_atomic_t g_nInterrupts = 0;
struct sigaction g_oldAction;

// The handler may only unlink: the names wait in fixed buffers, each marked
// in use once it is complete.
constexpr int kPendingFiles = 4;
char g_pendingFiles[kPendingFiles][4096];
volatile sig_atomic_t g_bPendingInUse[kPendingFiles] = {};

void OnInterrupt(int) {
    int n = g_nInterrupts;
    g_nInterrupts = n + 1;
    if (n > 0) {
        for (int i = 0; i < kPendingFiles; i++)
            if (g_bPendingInUse[i]) unlink(g_pendingFiles[i]);
        _exit(CInterruptGuard::kExitCancelled);
    }
    if (g_pGuardHost) g_pGuardHost->RequestEscape();
}
}  // namespace

CInterruptGuard::CInterruptGuard(CConsoleHost* pHost) {
    g_pGuardHost = pHost;
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldAction);
}

CInterruptGuard::~CInterruptGuard() {
    sigaction(SIGINT, &g_oldAction, nullptr);
    g_pGuardHost = nullptr;
}

bool CInterruptGuard::WasInterrupted() { return g_nInterrupts > 0; }

void CInterruptGuard::AddPendingFile(const std::string& path) {
    // The terminating zero needs a byte too, so the longest path kept is 4095 characters.
    if (path.size() >= sizeof g_pendingFiles[0]) return;
    for (int i = 0; i < kPendingFiles; i++) {
        if (g_bPendingInUse[i]) continue;
        std::memcpy(g_pendingFiles[i], path.c_str(), path.size() + 1);
        g_bPendingInUse[i] = 1;
        return;
    }
}

void CInterruptGuard::RemovePendingFile(const std::string& path) {
    // Clearing the flag is enough to free the slot; the old name stays until AddPendingFile
    // overwrites it.
    for (int i = 0; i < kPendingFiles; i++)
        if (g_bPendingInUse[i] && path == g_pendingFiles[i]) g_bPendingInUse[i] = 0;
}

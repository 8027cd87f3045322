/*
 * Turns SIGINT into an escape request to a host for as long as a guard object lives. The handler's
 * count is global and outlasts the guard, so WasInterrupted can be asked from any command.
 */
#include "cli/CInterruptGuard.h"

#include <signal.h>
#include <unistd.h>

#include "platform/CConsoleHost.h"

namespace {
CConsoleHost* volatile g_pGuardHost = nullptr;
volatile sig_atomic_t g_nInterrupts = 0;
struct sigaction g_oldAction;

void OnInterrupt(int) {
    int n = g_nInterrupts;
    g_nInterrupts = n + 1;
    if (n > 0) _exit(CInterruptGuard::kExitCancelled);
    if (g_pGuardHost) g_pGuardHost->RequestEscape();
}
}  // namespace

CInterruptGuard::CInterruptGuard(CConsoleHost* pHost) {
    // Set before the handler that reads it is installed.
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

/*
 * Registers a single handler for both allocation routes and holds a heap block for that handler to
 * give back before it calls anything that allocates.
 */
#include "app/COutOfMemory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/CAllocator.h"
#include "platform/CHost.h"

namespace {
char* g_pReserve = nullptr;
}  // namespace

void COutOfMemory::Install(size_t reserveBytes) {
    // A repeated call keeps the first block and its size; a failed malloc leaves null, which free
    // accepts.
    if (!g_pReserve) {
        g_pReserve = static_cast<char*>(std::malloc(reserveBytes));
        // Touched, so that the pages are really there to give back.
        if (g_pReserve) std::memset(g_pReserve, 0, reserveBytes);
    }
    CAllocator::SetOutOfMemoryHandler(&Handler);
    CAllocator::InstallNewHandler();
}

void COutOfMemory::Handler() {
    static const char kText[] = "Out of memory!\n";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    std::free(g_pReserve);
    g_pReserve = nullptr;
    CAllocator::ReleaseCached();
    CHost::Get()->MessageBox("Out of memory!", "Alert", EMessageIcon::Error, EMessageButtons::OK);
    std::exit(1);
}

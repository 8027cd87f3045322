#include "platform/CAllocator.h"

#include <cstdlib>
#include <new>

#include "platform/CHost.h"

namespace {
size_t g_nLimit = 0;

void DefaultOutOfMemory() {
    CHost::Get()->MessageBox("Out of memory!", "Alert", EMessageIcon::Error, EMessageButtons::OK);
    std::exit(1);
}

CAllocator::Handler g_handler = &DefaultOutOfMemory;

void NewHandler() { CAllocator::OutOfMemory(); }
}  // namespace

void* CAllocator::TryAllocate(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxImageBytes || (g_nLimit != 0 && bytes > g_nLimit)) return nullptr;
    return std::malloc(bytes);
}

void* CAllocator::Allocate(size_t bytes) {
    void* p = TryAllocate(bytes);
    if (!p) OutOfMemory();
    return p;
}

void CAllocator::Free(void* p) { std::free(p); }

void CAllocator::SetLimit(size_t bytes) { g_nLimit = bytes; }
size_t CAllocator::GetLimit() { return g_nLimit; }

CAllocator::Handler CAllocator::SetOutOfMemoryHandler(Handler handler) {
    Handler old = g_handler;
    g_handler = handler ? handler : &DefaultOutOfMemory;
    return old;
}

void CAllocator::OutOfMemory() {
    g_handler();
    std::abort();   // a handler must not return
}

void CAllocator::InstallNewHandler() { std::set_new_handler(&NewHandler); }

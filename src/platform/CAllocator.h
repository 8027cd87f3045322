#pragma once
#include <cstddef>

// The one allocator for pixel and work buffers. On exhaustion it calls the
// out-of-memory handler, whose default shows "Out of memory!" in an "Alert"
// box through the host and ends the program with status 1; callers of
// Allocate never see a null result. TryAllocate is for the few places that
// have a fallback (it returns null instead).
class CAllocator {
public:
    static void* Allocate(size_t bytes);
    static void* TryAllocate(size_t bytes);
    static void Free(void* p);

    // Large blocks freed since the last large allocation are kept for it to
    // reuse (see CAllocator.cpp); these return them to the system at once.
    static void ReleaseCached();
    static size_t CachedBytes();

    // Tests: refuse any single request above limit bytes (0 = no limit).
    static void SetLimit(size_t bytes);
    static size_t GetLimit();
    // Tests replace the handler (it must not return: throw or exit).
    using Handler = void (*)();
    static Handler SetOutOfMemoryHandler(Handler handler);
    static void OutOfMemory();           // runs the handler; never returns

    // Installs the handler for operator new as well (std::set_new_handler).
    static void InstallNewHandler();

    // Largest size the engine will ever ask for one store: requests above it
    // (from absurd file headers) are refused before allocating; the
    // allocator itself treats them as exhaustion.
    static constexpr size_t kMaxImageBytes = size_t(8) << 30;

    // What memory can hold: the machine's physical memory, unless a test or
    // fuzz target set a smaller figure (0 goes back to the machine's).
    // Sizes derived from outside input (photographs, canvases, reduced
    // copies, resized images) are checked against it before they are made,
    // so that the user gets a message instead of the allocator's exit.
    static size_t MemoryBytes();
    static void SetMemoryBytes(size_t bytes);
    // Whether blocks of `bytes` in all can be had: at most kMaxImageBytes
    // each and within memory.
    static bool CanHold(size_t bytes);
};

#pragma once
#include <cstddef>

// What the desktop application does when memory runs out, for the shared
// allocator and for operator new alike: "Out of memory!" goes to standard
// error first (that needs no memory), a reserve held from the start is
// released so that the message box can be built, the box is shown through
// the host, and the program ends with status 1.
class COutOfMemory {
public:
    static void Install(size_t reserveBytes = size_t(8) << 20);

private:
    static void Handler();
};

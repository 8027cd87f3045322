#pragma once

// How many threads the long operations may use: a process-wide application
// setting (never stored in a project). 1 runs every operation on the calling
// thread alone, as a single-threaded build would.
class CThreadCount {
public:
    // The number in force: the one set, else the number of cores.
    static int Get();
    // n <= 0 goes back to the number of cores; larger counts are capped.
    static void Set(int n);
    static int Cores();

    static constexpr int kMaxThreads = 256;
};

#pragma once

// How many threads the long operations may use: a process-wide application
// setting (never stored in a project). 1 runs every operation on the calling
// thread alone, as a single-threaded build would.
class CThreadCount {
public:
    // The number in force: the one set, else the default.
    static int Get();
    // n <= 0 goes back to the default; larger counts are capped.
    static void Set(int n);
    static int Cores();
    // VISTALOOM_THREADS when it holds a positive number (capped), else the
    // number of cores: lets a machine or an emulator that runs threads
    // poorly choose fewer without a switch on every command.
    static int Default();

    static constexpr int kMaxThreads = 256;
};

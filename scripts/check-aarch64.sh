#!/usr/bin/env bash
# Cross-builds the engine, the command-line tool, the desktop application
# and the tests for 64-bit ARM (Debian's cross compiler, the arm64 libraries
# through multiarch) and runs the tests under qemu-user. Left out: the tests
# that start programs themselves (the tool's tests, death tests, the save
# test through the tool), which need a host that runs ARM programs directly,
# the tests that kill or signal a forked child (which spins under
# qemu-user), the widget tests, whose event loop does not get going there,
# the packaging check (a cross build has no manual page; the native run
# checks the package), and the thread pool's own tests: qemu-user spins in
# the pool's waits, so the other tests run on one thread
# (VISTALOOM_THREADS=1); the native runs test the threaded schedule, also
# under ThreadSanitizer.
#   bash scripts/check-aarch64.sh      (JOBS=N limits the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --aarch64
BUILD=build/aarch64
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVISTALOOM_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"
VISTALOOM_THREADS=1 ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 240 \
  -E 'DeathTest|^Cli|^ui\.|SaveFailureTest\.AReadOnlyFolderLeavesThePreviousSave|SaveCrashTest|CInterruptGuardTest|CTaskGraph|CThreadPool|ParallelStitch|AWorkersTimeIsAdded|TasksAtOnceCountTheirWallTimeOnce|OnAnyNumberOfThreads|^packaging$'

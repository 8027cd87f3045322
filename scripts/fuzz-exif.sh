#!/usr/bin/env bash
# Fuzzes what is read from photographs besides their pixels (EXIF through
# Exiv2, colour profiles) with libFuzzer for a bounded time (default 120 s;
# first argument = seconds). Builds with Debian's clang
# into build/fuzz; the committed seed corpus is tests/fuzz/exif_corpus, new
# inputs found go to build/fuzz/exif_corpus. Not part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-120}"

if ! command -v clang++ >/dev/null; then
  SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -qq --no-install-recommends clang
fi

cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j 6 --target fuzz_exif_reader
mkdir -p build/fuzz/exif_corpus
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz_exif_reader \
  -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/exif- -print_final_stats=1 build/fuzz/exif_corpus tests/fuzz/exif_corpus

# Shared by scripts/fuzz-*.sh: builds the fuzz targets with Debian's clang
# into build/fuzz and makes the image seed corpora.
#   fuzz_build                 configures and builds every target
#   fuzz_image_seeds           build/fuzz/seeds/{tiff,jpeg,bmp,project}: the files the
#                              image file tests make (their own generators), kept
#                              through VISTALOOM_FUZZ_SEEDS
#   fuzz_run TARGET SECONDS CORPUS_DIR SEED_DIR [libFuzzer options...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

fuzz_build() {
  if ! command -v clang++ >/dev/null; then
    local SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get install -y -qq --no-install-recommends clang
  fi
  mkdir -p build
  # Several scripts may start at once: one builds, the others wait for it.
  (
    flock 9
    cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build/fuzz -j "${JOBS:-6}"
  ) 9>build/fuzz.lock
}

fuzz_image_seeds() {
  exec 8>build/fuzz-seeds.lock
  flock 8
  local seeds=build/fuzz/seeds
  if [ -d "$seeds/tiff" ] && [ -n "$(ls -A "$seeds/tiff")" ]; then flock -u 8; return; fi
  # The tests' build (as `make test` configures it), only the image tests.
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTALOOM_SANITIZE=ON -DVISTALOOM_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
  cmake --build build/test -j "${JOBS:-6}" --target test_image
  rm -rf "$seeds/all"; mkdir -p "$seeds/all" "$seeds/tiff" "$seeds/jpeg" "$seeds/bmp" "$seeds/project"
  ASAN_OPTIONS=detect_leaks=0 VISTALOOM_FUZZ_SEEDS="$PWD/$seeds/all" build/test/tests/test_image \
    --gtest_brief=1 >/dev/null || true
  local f ext
  for f in "$seeds"/all/*; do
    [ -f "$f" ] || continue
    ext="${f##*.}"; ext="${ext%\$}"
    case "${ext,,}" in
      tif|tiff) cp "$f" "$seeds/tiff/" ;;
      jpg|jpeg) cp "$f" "$seeds/jpeg/" ;;
      bmp|dib) cp "$f" "$seeds/bmp/" ;;
      pan) cp "$f" "$seeds/project/" ;;
    esac
  done
  cp tests/fuzz/corpus/*.pan "$seeds/project/"
  flock -u 8
}

fuzz_run() {
  local target="$1" seconds="$2" corpus="$3" seeds="$4"; shift 4
  mkdir -p "$corpus"
  ASAN_OPTIONS=detect_leaks=1 "build/fuzz/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -artifact_prefix="build/fuzz/$target-" -print_final_stats=1 "$@" "$corpus" "$seeds"
}

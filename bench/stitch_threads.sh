#!/usr/bin/env bash
# Stitch on one and on N threads against the single-thread and the parallel
# floor: for sets of 6, 12, 24 and 60 JPEG photographs of 2000 x 1500 (made
# once into build/samples-3mp-COUNT), the release vistaloom-cli stitches them
# ("Keep all images in memory" off, as by default) under /usr/bin/time -v on
# 1 and on N threads; bench_stitch_floor decodes the same files and writes an
# 8-bit TIFF of the panorama's size, on one thread (floor 1) and decoding on
# N (floor N). One row per count and thread number, ratios to both floors,
# and the peak memory beyond the canvas (width x height x 4 bytes).
#
#   bash bench/stitch_threads.sh [-n N] [COUNT...]     (default: N 8; 6 12 24 60)
#
# Figures of a shared machine are noisy: compare the rows of one run.
set -euo pipefail
ME=stitch_threads
die() { echo "$ME: $*" >&2; exit 1; }
cd "$(dirname "$0")/.."
ROOT=$PWD
CLI=$ROOT/build/release/vistaloom-cli
FLOOR=$ROOT/build/release/bench/bench_stitch_floor
TIME=/usr/bin/time
N=8
if [ "${1:-}" = -n ]; then N=$2; shift 2; fi
COUNTS=("$@")
[ "${#COUNTS[@]}" -gt 0 ] || COUNTS=(6 12 24 60)
[ -x "$TIME" ] || die "$TIME is missing (run: bash scripts/install-deps.sh)"

TMP=$(mktemp -d "${TMPDIR:-/tmp}/$ME.XXXXXX") || die "cannot create a temporary folder"
trap 'rm -rf "$TMP"' EXIT
echo "$ME: building the release tree" >&2
make -s release >"$TMP/build.log" 2>&1 || { tail -30 "$TMP/build.log" >&2; die "make release failed"; }

. bench/bench-common.sh
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-6s %-7s %-11s %8s %9s %8s %8s %8s %8s %10s\n' photos threads panorama "stitch s" "peak MiB" \
  "floor 1" "floor $N" "x floor1" "x floor$N" "MiB>canvas"
for count in "${COUNTS[@]}"; do
  dir=$ROOT/build/samples-3mp-$count
  if [ ! -f "$dir/truth.json" ]; then
    echo "$ME: making $count photographs (once)" >&2
    /usr/bin/python3 scripts/make-samples.py --out "$dir" --count "$count" --width 2000 --height 1500 >/dev/null ||
      die "cannot make the photographs"
  fi
  read_views "$dir"
  rows=()
  for threads in 1 "$N"; do
    "$TIME" -v -o "$TMP/s.time" "$CLI" --quiet --threads "$threads" stitch "${views[@]}" -o "$TMP/pano.tif" \
      --focal-mm "$focal" --film-mm 24x36 >"$TMP/s.log" 2>&1 || { cat "$TMP/s.log" >&2; die "the stitch failed"; }
    read -r s k < <(time_figures "$TMP/s.time")
    read -r w h < <(tiffinfo "$TMP/pano.tif" 2>/dev/null | sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 \2/p' | head -1)
    rows+=("$threads $s $k")
  done
  "$TIME" -v -o "$TMP/f1.time" "$FLOOR" --width "$w" --height "$h" -o "$TMP/floor.tif" "${views[@]}" >/dev/null
  read -r f1 _ < <(time_figures "$TMP/f1.time")
  "$TIME" -v -o "$TMP/fn.time" "$FLOOR" --threads "$N" --width "$w" --height "$h" -o "$TMP/floor.tif" "${views[@]}" >/dev/null
  read -r fn _ < <(time_figures "$TMP/fn.time")
  canvas=$(( w * h * 4 / 1048576 ))
  for row in "${rows[@]}"; do
    read -r threads s k <<<"$row"
    printf '%-6s %-7s %-11s %8s %9d %8s %8s %8s %8s %10d\n' "$count" "$threads" "${w}x${h}" "$s" $((k / 1024)) \
      "$f1" "$fn" "$(ratio "$s" "$f1")" "$(ratio "$s" "$fn")" $((k / 1024 - canvas))
  done
  rm -f "$TMP/pano.tif" "$TMP/floor.tif"
done
echo "(wall time and peak resident memory from $TIME -v; floor N decodes on $N threads)"

#!/usr/bin/env bash
# The long operations a user waits for after a stitch, on one and on N
# threads: "Improve quality" of a cropped panorama and fine-tuning every
# overlap. On the large set (12 photographs of 12 megapixels, made once into
# build/samples-large) the release vistaloom-cli runs three stitches per
# thread count: plain, with --fine-tune, and cropped with --improve-quality.
# The improvement's own time is its timing category ("High quality", timed
# on the waiting thread: wall time); the fine tuning's is the difference of
# the stitches with and without it. Peak memory from /usr/bin/time -v.
#
#   bash bench/long_operations.sh [-n N] [-c CPUS]   (default: N 8; CPUS: taskset list, e.g. 0-7)
#
# Figures of a shared machine are noisy: compare the rows of one run, and
# repeat it.
set -euo pipefail
ME=long_operations
die() { echo "$ME: $*" >&2; exit 1; }
cd "$(dirname "$0")/.."
ROOT=$PWD
CLI=${CLI:-$ROOT/build/release/vistaloom-cli}   # CLI=... measures another build
TIME=/usr/bin/time
N=8
CPUS=
while [ $# -gt 0 ]; do
  case "$1" in
    -n) N=$2; shift 2 ;;
    -c) CPUS=$2; shift 2 ;;
    *) echo "usage: bash bench/long_operations.sh [-n N] [-c CPUS]" >&2; exit 2 ;;
  esac
done
[ -x "$TIME" ] || die "$TIME is missing (run: bash scripts/install-deps.sh)"
PIN=()
[ -n "$CPUS" ] && PIN=(taskset -c "$CPUS")

TMP=$(mktemp -d "${TMPDIR:-/tmp}/$ME.XXXXXX") || die "cannot create a temporary folder"
trap 'rm -rf "$TMP"' EXIT
echo "$ME: building the release tree" >&2
make -s release >"$TMP/build.log" 2>&1 || { tail -30 "$TMP/build.log" >&2; die "make release failed"; }
dir=$ROOT/$(bash scripts/make-samples.sh large | tail -1) || die "cannot make the photographs"
. bench/bench-common.sh
read_views "$dir"

category() { /usr/bin/python3 -c 'import json, sys; print("%.2f" % json.load(open(sys.argv[1]))["timing"][sys.argv[2]])' "$1" "$2"; }
# Runs one stitch (extra options after the thread count); prints "SECONDS MIB".
stitch() {
  local threads=$1; shift
  "$TIME" -v -o "$TMP/s.time" "${PIN[@]}" "$CLI" --quiet --threads "$threads" stitch "${views[@]}" \
    -o "$TMP/out.tif" --focal-mm "$focal" --film-mm 24x36 --report "$TMP/report.json" "$@" >"$TMP/s.log" 2>&1 ||
    { cat "$TMP/s.log" >&2; die "the stitch failed"; }
  time_figures "$TMP/s.time" | awk '{ printf "%s %d\n", $1, $2 / 1024 }'
}

printf '%-7s %9s %11s %9s %10s %11s %9s %10s\n' threads "stitch s" "+fine s" "fine s" "fine MiB" \
  "+improve s" "improve s" "impr. MiB"
for threads in 1 "$N"; do
  read -r plain _ < <(stitch "$threads")
  read -r w h < <(tiffinfo "$TMP/out.tif" 2>/dev/null | sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 \2/p' | head -1)
  read -r fine fineMiB < <(stitch "$threads" --fine-tune)
  # The crop leaves a tenth of the height and 200 columns at each end.
  read -r improved improveMiB < <(stitch "$threads" --crop 200,$((h / 10)),$((w - 200)),$((h - h / 10)) --improve-quality)
  improve=$(category "$TMP/report.json" "High quality")
  printf '%-7s %9s %11s %9s %10s %11s %9s %10s\n' "$threads" "$plain" "$fine" \
    "$(awk -v a="$fine" -v b="$plain" 'BEGIN { printf "%.2f", a - b }')" "$fineMiB" "$improved" "$improve" "$improveMiB"
done
echo "(12 photographs of 4000 x 3000; wall times; fine s = +fine s - stitch s; improve s: its timing category)"

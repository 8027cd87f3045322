#!/usr/bin/env bash
# End-to-end stitch benchmark: stitches the sample views with the release
# build of vistaloom-cli under /usr/bin/time -v and sets its wall time and
# peak memory next to the floor, bench_stitch_floor, which only decodes the
# same JPEG files and encodes an 8-bit TIFF of the panorama's size with the
# same libraries. Prints one row per sample set and the ratio stitch / floor.
#
#   bash bench/stitch_end_to_end.sh [small|large|all]    (default: all)
#
# Builds the release tree (make release; JOBS=N limits the parallel jobs) and
# the sample sets (build/samples, build/samples-large) when they are missing.
set -euo pipefail

ME=stitch_end_to_end
die() { echo "$ME: $*" >&2; exit 1; }

cd "$(dirname "$0")/.."
ROOT=$PWD
RELEASE=$ROOT/build/release
CLI=$RELEASE/vistaloom-cli
FLOOR=$RELEASE/bench/bench_stitch_floor
PY=/usr/bin/python3
TIME=/usr/bin/time

case "${1:-all}" in
  small) SETS=(small) ;;
  large) SETS=(large) ;;
  all) SETS=(small large) ;;
  *) echo "usage: bash bench/stitch_end_to_end.sh [small|large|all]" >&2; exit 2 ;;
esac

for tool in make cmake ninja tiffinfo; do
  command -v "$tool" >/dev/null 2>&1 || die "'$tool' is missing (run: bash scripts/install-deps.sh)"
done
[ -x "$TIME" ] || die "$TIME is missing (Debian package 'time'; run: bash scripts/install-deps.sh)"
[ -x "$PY" ] || die "$PY is missing (run: bash scripts/install-deps.sh)"
case "$("$TIME" -v true 2>&1)" in *"Maximum resident set size"*) ;; *) die "$TIME does not support -v (GNU time is needed)" ;; esac

TMP=$(mktemp -d "${TMPDIR:-/tmp}/$ME.XXXXXX") || die "cannot create a temporary folder"
trap 'rm -rf "$TMP"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "$ME: building the release tree" >&2
make -s release >"$TMP/build.log" 2>&1 || { tail -30 "$TMP/build.log" >&2; die "make release failed"; }
[ -x "$CLI" ] || die "$CLI was not built"
[ -x "$FLOOR" ] || die "$FLOOR was not built (is VISTALOOM_BENCH off in $RELEASE?)"

# Asked by the subcommand list: an unknown "stitch --help" would still print
# the general help and succeed.
STITCH=1
if ! "$CLI" --help 2>/dev/null | awk '/^Subcommands:/ { list = 1 } list && $1 == "stitch" { found = 1 } END { exit !found }'; then
  STITCH=0
  echo "$ME: stitch subcommand not available in $CLI; measuring the floor only" >&2
fi

# Prints "SECONDS KIB" from a /usr/bin/time -v report.
time_figures() {
  "$PY" - "$1" <<'EOF'
import re, sys
text = open(sys.argv[1], errors="replace").read()
wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", text)
rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
if not wall or not rss:
    sys.exit(1)
seconds = 0.0
for part in wall.group(1).split(":"):
    seconds = seconds * 60 + float(part)
print("%.2f %s" % (seconds, rss.group(1)))
EOF
}

# Prints "WIDTH HEIGHT" of a TIFF file.
tiff_size() {
  tiffinfo "$1" 2>/dev/null | sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 \2/p' | head -1
}

# Runs a command under /usr/bin/time -v; its output and the report go to
# $TMP/NAME.log and $TMP/NAME.time. Returns the command's status.
measure() {
  local name=$1; shift
  "$TIME" -v -o "$TMP/$name.time" "$@" >"$TMP/$name.log" 2>&1
}

mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

ROWS=()
NOTES=()
for set in "${SETS[@]}"; do
  if [ "$set" = large ]; then
    echo "$ME: making the large sample set (once)" >&2
    dir=$(bash scripts/make-samples.sh large | tail -1) || die "scripts/make-samples.sh large failed"
  else
    echo "$ME: making the sample set (once)" >&2
    dir=$(bash scripts/make-samples.sh | tail -1) || die "scripts/make-samples.sh failed"
  fi
  truth=$ROOT/$dir/truth.json
  [ -f "$truth" ] || die "$truth is missing"
  # focal_mm, film_mm, then the views in stitching order, one a line.
  mapfile -t info < <("$PY" -c '
import json, sys
t = json.load(open(sys.argv[1]))
print(t["focal_mm"]); print(t["film_mm"])
for v in t["views"]: print(v["file"])' "$truth") || die "cannot read $truth"
  [ "${#info[@]}" -ge 4 ] || die "$truth lists fewer than two views"
  focal=${info[0]}
  film=${info[1]}
  views=()
  for f in "${info[@]:2}"; do
    [ -f "$ROOT/$dir/$f" ] || die "$ROOT/$dir/$f is missing (delete $dir to make it again)"
    views+=("$ROOT/$dir/$f")
  done
  # The samples are rendered for a 36 mm long film side; only the longer side counts.
  awk -v f="$film" 'BEGIN { exit !(f == 36) }' || die "$truth: film_mm $film, expected 36"

  label="$set (${#views[@]} views)"
  stitch_s=- stitch_k=-
  size=()
  if [ "$STITCH" = 1 ]; then
    echo "$ME: stitching $label" >&2
    if measure stitch "$CLI" --quiet stitch "${views[@]}" -o "$TMP/pano.tif" --focal-mm "$focal" --film-mm 24x36; then
      read -r stitch_s stitch_k < <(time_figures "$TMP/stitch.time") || die "cannot read $TIME's report"
      read -r -a size < <(tiff_size "$TMP/pano.tif") || true
      [ "${#size[@]}" = 2 ] || die "the stitch of $label wrote no readable TIFF"
    else
      status=$?
      NOTES+=("$label: stitch failed (status $status): $(tail -3 "$TMP/stitch.log" | tr '\n' ' ')")
    fi
  else
    NOTES+=("$label: stitch subcommand not available")
  fi
  rm -f "$TMP/pano.tif"

  # The floor writes an image of the panorama's size; without a panorama,
  # its default (the views side by side).
  echo "$ME: floor of $label" >&2
  floor_args=()
  [ "${#size[@]}" = 2 ] && floor_args=(--width "${size[0]}" --height "${size[1]}")
  measure floor "$FLOOR" "${floor_args[@]}" -o "$TMP/floor.tif" "${views[@]}" ||
    { cat "$TMP/floor.log" >&2; die "the floor program failed on $label"; }
  read -r floor_s floor_k < <(time_figures "$TMP/floor.time") || die "cannot read $TIME's report"
  [ "${#size[@]}" = 2 ] || read -r -a size < <(tiff_size "$TMP/floor.tif")
  rm -f "$TMP/floor.tif"

  if [ "$stitch_s" = - ]; then
    ROWS+=("$(printf '%-18s %12s %9s %10s %8s %9s %7s %7s' "$label" "${size[0]}x${size[1]}" - - \
      "$floor_s" "$(mib "$floor_k")" - -)")
  else
    ROWS+=("$(printf '%-18s %12s %9s %10s %8s %9s %7s %7s' "$label" "${size[0]}x${size[1]}" "$stitch_s" \
      "$(mib "$stitch_k")" "$floor_s" "$(mib "$floor_k")" "$(ratio "$stitch_s" "$floor_s")" \
      "$(ratio "$stitch_k" "$floor_k")")")
  fi
done

echo
printf '%-18s %12s %9s %10s %8s %9s %7s %7s\n' "set" "output" "stitch s" "stitch MiB" "floor s" \
  "floor MiB" "time x" "mem x"
printf '%s\n' "${ROWS[@]}"
for note in "${NOTES[@]+"${NOTES[@]}"}"; do echo "note: $note"; done
echo "(wall time and peak resident memory from $TIME -v; x = stitch / floor)"

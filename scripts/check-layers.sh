#!/usr/bin/env bash
# Fails when a file includes what its layer must not see:
#   - the engine (platform, image, project, stitch, imageops) and src/app never
#     include Qt or a front end (src/ui, src/cli);
#   - the engine never includes src/app;
#   - src/ui stands on the engine's public classes: no pixel kernels or
#     pixel stores, no project archive, no console host;
#   - nothing in src/ includes the test support (tests/support: the scripted host).
set -u
cd "$(dirname "$0")/.."
status=0
report() {
  echo "layer rule broken: $1"
  echo "$2" | sed 's/^/  /'
  status=1
}
engine=(src/platform src/image src/project src/stitch src/imageops)
hits=$(grep -rnE '#include *[<"](Q[A-Za-z]|qt|ui/|cli/)' "${engine[@]}" src/app 2>/dev/null)
[ -n "$hits" ] && report "the engine and src/app include Qt or a front end" "$hits"
hits=$(grep -rnE '#include *"app/' "${engine[@]}" 2>/dev/null)
[ -n "$hits" ] && report "the engine includes src/app" "$hits"
hits=$(grep -rnE '#include *"[^"]*(Kernels?[A-Za-z]*|Simd[A-Za-z]*|CBlendRows|SharedPixelBuffer|CArchive[A-Za-z]*|CConsoleHost)\.h"' src/ui 2>/dev/null)
[ -n "$hits" ] && report "src/ui includes kernels, pixel stores, the archive or the console host" "$hits"
hits=$(grep -rnE '#include *"support/' src 2>/dev/null)
[ -n "$hits" ] && report "src/ includes the test support" "$hits"
# Kernel files work on raw rows: they include nothing above src/platform but
# other kernel files. A kernel file is named *Kernel* or *Avx2*, or holds one
# of the kernel classes listed here.
kernel_classes="CWarpTables CRefineSums CCandidateBatch"
is_kernel() {
  local name=${1##*/}
  name=${name%.*}
  case "$name" in *Kernel* | *Avx2*) return 0 ;; esac
  for c in $kernel_classes; do [ "$name" = "$c" ] && return 0; done
  return 1
}
kernel_hits=""
for f in $(find "${engine[@]}" -name '*.h' -o -name '*.cpp' | sort); do
  is_kernel "$f" || continue
  while IFS= read -r line; do
    inc=$(echo "$line" | sed -n 's/^[0-9]*:#include *"\([^"]*\)".*/\1/p')
    [ -n "$inc" ] || continue
    case "$inc" in platform/*) continue ;; esac
    is_kernel "$inc" && continue
    kernel_hits+="$f:$line"$'\n'
  done < <(grep -n '#include *"' "$f")
done
[ -n "$kernel_hits" ] && report "a kernel file includes more than src/platform and kernel files" "${kernel_hits%$'\n'}"

[ $status -eq 0 ] && echo "layer rules hold"
exit $status

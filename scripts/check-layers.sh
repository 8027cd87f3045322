#!/usr/bin/env bash
# Fails when a file includes what its layer must not see:
#   - the engine (platform, image, project, stitch, imageops) and src/app never
#     include Qt or a front end (src/ui, src/cli);
#   - the engine never includes src/app;
#   - src/ui stands on the engine's public classes: no pixel kernels or
#     pixel stores, no project archive, no test or console hosts.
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
hits=$(grep -rnE '#include *"[^"]*(Kernels?[A-Za-z]*|Simd[A-Za-z]*|CBlendRows|SharedPixelBuffer|CArchive[A-Za-z]*|CScriptedHost|CConsoleHost)\.h"' src/ui 2>/dev/null)
[ -n "$hits" ] && report "src/ui includes kernels, pixel stores, the archive or a test host" "$hits"
[ $status -eq 0 ] && echo "layer rules hold"
exit $status

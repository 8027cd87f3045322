#!/usr/bin/env bash
# Fails when a file includes what its layer must not see:
#   - the engine (platform, image, project, stitch, imageops) and src/app never
#     include Qt or a front end (src/ui, src/cli);
#   - the engine never includes src/app.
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
[ $status -eq 0 ] && echo "layer rules hold"
exit $status

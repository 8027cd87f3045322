#!/usr/bin/env bash
# Screenshots of the desktop application under a virtual X server, into
# build/screenshots/: the main window without a project, two project windows
# cascaded and tiled, the About box, a help page, the image pane with the
# demo's panorama and its seams, the strip during a drag, the progress
# window during a stitch, the colour tool on a 16-bit TIFF panorama, the
# histogram panel on a strip selection and on that panorama.
# Uses the test build (made when missing) and the demo project of `make run`.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/test}
OUT=build/screenshots
[ -f build/demo/demo.pan ] || make run
[ -x "$BUILD_DIR/tests/ui_screenshots" ] || make test-build
cmake --build "$BUILD_DIR" --target ui_screenshots
mkdir -p "$OUT"
# The demo's panorama at 16 bits a channel, for the colour tool.
PANORAMA16=build/demo/demo16.tif
[ -f "$PANORAMA16" ] || convert build/demo/demo.tif -depth 16 "$PANORAMA16"
# A window manager gives the windows their title bars (the progress window's
# title is its message).
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
  "$0" "$1" "$2" "$3"' "$BUILD_DIR/tests/ui_screenshots" "$OUT" build/demo/demo.pan "$PANORAMA16"

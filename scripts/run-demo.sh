#!/usr/bin/env bash
# The main job of `make run`: makes the sample photographs if they are
# missing, stitches them at their true focal length into build/demo, and
# says where the results are and what the alignment found.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/release}
CLI="$BUILD_DIR/vistaloom-cli"
SAMPLES=$(bash scripts/make-samples.sh | tail -1)
OUT=build/demo
mkdir -p "$OUT"

focal=$(/usr/bin/python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['focal_mm'])" "$SAMPLES/truth.json")
film=$(/usr/bin/python3 -c "import json,sys; print(int(json.load(open(sys.argv[1]))['film_mm']))" "$SAMPLES/truth.json")
mapfile -t views < <(/usr/bin/python3 -c "
import json, os, sys
t = json.load(open(sys.argv[1]))
for v in t['views']: print(os.path.join(os.path.dirname(sys.argv[1]), v['file']))" "$SAMPLES/truth.json")

"$CLI" --version
echo "Stitching ${#views[@]} photographs at ${focal} mm ..."
"$CLI" stitch "${views[@]}" --focal-mm "$focal" --film-mm "24x${film}" \
  -o "$OUT/demo.tif" --project "$OUT/demo.pan" --report "$OUT/report.json"

/usr/bin/python3 - "$OUT/report.json" "$SAMPLES/truth.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
t = json.load(open(sys.argv[2]))
print("Panorama %d x %d pixels, focal length %.1f pixels (true %.1f)" % (r["canvas"][0], r["canvas"][1], r["focal_px"], t["focal_px"]))
print(" pair   offset found    true offset   gain ratio")
for p, q in zip(r["pairs"], t["pairs"]):
    print(" %d-%d   %5d %5d     %5d %5d     %.3f" % (p["left"], p["right"], p["dx"], p["dy"], q["dx"], q["dy"], p["gain_ratio"]))
print("Time: %.2f s in all" % r["timing"]["Total"])
PY
echo "Results: $OUT/demo.tif (panorama), $OUT/demo.pan (project), $OUT/report.json (report)"

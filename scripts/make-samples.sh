#!/usr/bin/env bash
# Builds the sample photographs into build/samples (5 views of about
# 1600 x 1200) unless they are there already. With "large", builds the
# benchmark set of 12 views of 12 megapixels into build/samples-large.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "large" ]; then
  out=build/samples-large
  [ -f "$out/truth.json" ] || /usr/bin/python3 scripts/make-samples.py --out "$out" --count 12 --width 4000 --height 3000
else
  out=build/samples
  [ -f "$out/truth.json" ] || /usr/bin/python3 scripts/make-samples.py --out "$out"
fi
echo "$out"

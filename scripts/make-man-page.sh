#!/usr/bin/env bash
# The manual page of vistaloom-cli, made from its --help and that of each of
# its subcommands.
#   make-man-page.sh VISTALOOM_CLI OUTPUT.1
set -euo pipefail
CLI=$1 OUT=$2
export ASAN_OPTIONS=detect_leaks=0
INCLUDE=$(mktemp)
trap 'rm -f "$INCLUDE"' EXIT
{
  echo "[SUBCOMMANDS]"
  "$CLI" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }' | while read -r sub; do
    echo ".SS $sub"
    echo ".nf"
    # The program's name as a user types it, groff's escapes and control dots quoted.
    "$CLI" "$sub" --help | sed "s|$CLI|vistaloom-cli|g" | sed 's/\\/\\e/g; s/^\./\\\&./'
    echo ".fi"
  done
} > "$INCLUDE"
help2man --no-info --no-discard-stderr --include "$INCLUDE" \
  --name "stitch overlapping photographs into a cylindrical panorama" --output "$OUT" "$CLI"

#!/usr/bin/env bash
# Builds the .deb from a build folder and installs it with apt on a clean
# Debian 12 (a minimal bookworm system made by debootstrap under build/,
# kept between runs), then runs what was installed there: both programs'
# --version, a print of a project to PDF without a display, and the MIME
# type that the package's install step registered. Needs root (or sudo)
# and Debian's package mirror.
#   bash scripts/check-deb-install.sh BUILD_DIR
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:?usage: check-deb-install.sh BUILD_DIR}" && pwd)
ROOT="$SOURCE_DIR/build/debian12-root"
MIRROR=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
LOG="$BUILD_DIR/deb-install.log"
fail() { echo "deb install: $*" >&2; exit 1; }
# Runs a step quietly; its output is shown when it fails.
quietly() { "$@" >"$LOG" 2>&1 || { cat "$LOG" >&2; fail "$*"; }; }

bash "$SOURCE_DIR/scripts/install-deps.sh" --deb
rm -f "$BUILD_DIR"/vistaloom_*.deb
(cd "$BUILD_DIR" && quietly cpack -G DEB)
DEB=$(ls "$BUILD_DIR"/vistaloom_*.deb)

if [ ! -x "$ROOT/usr/bin/apt-get" ]; then
  $SUDO rm -rf "$ROOT"
  quietly $SUDO debootstrap --variant=minbase bookworm "$ROOT" "$MIRROR"
fi
in_root() { $SUDO chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
$SUDO cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
$SUDO cp "$DEB" "$ROOT/tmp/vistaloom.deb"
$SUDO cp "$SOURCE_DIR/tests/fuzz/corpus/v13_panorama.pan" "$ROOT/tmp/project.pan"
# A package left by an earlier run goes first, so that this one installs afresh.
in_root dpkg --purge vistaloom >/dev/null 2>&1 || true
quietly in_root apt-get update -qq
quietly in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/vistaloom.deb

in_root vistaloom --version | grep -q '^vistaloom ' || fail "vistaloom --version"
in_root vistaloom-cli --version | grep -q '^vistaloom-cli ' || fail "vistaloom-cli --version"
in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp vistaloom --print-to-file /tmp/out.pdf /tmp/project.pan \
  >/dev/null 2>&1 || fail "printing a project to PDF"
head -c 5 "$ROOT/tmp/out.pdf" | grep -q '%PDF-' || fail "the print is not a PDF"
[ -e "$ROOT/usr/share/mime/application/x-vistaloom-project.xml" ] || fail "the MIME type was not registered"
grep -q 'application/x-vistaloom-project' "$ROOT/usr/share/applications/mimeinfo.cache" \
  || fail "the desktop entry was not registered for projects"
echo "deb install: ok ($(basename "$DEB") on $(cat "$ROOT/etc/debian_version"))"

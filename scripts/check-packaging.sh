#!/usr/bin/env bash
# Installs a build into a staging folder as a package would and checks the
# desktop integration: the desktop entry is valid, the installed MIME type
# recognises projects by name and by content, the help and icons are in
# place and the installed program runs.
#   check-packaging.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "${1:?usage: check-packaging.sh BUILD_DIR}" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
STAGE="$BUILD_DIR/staging"
rm -rf "$STAGE"
DESTDIR="$STAGE" cmake --install "$BUILD_DIR" --prefix /usr >/dev/null
ROOT="$STAGE/usr"

fail() { echo "packaging: $*" >&2; exit 1; }

for f in bin/vistaloom bin/vistaloom-cli share/vistaloom/vistaloom.hm share/vistaloom/help/index.html \
         share/vistaloom/help/trim_corners.html share/applications/vistaloom.desktop \
         share/mime/packages/vistaloom.xml share/icons/hicolor/48x48/apps/vistaloom.png \
         share/icons/hicolor/scalable/apps/vistaloom.svg share/man/man1/vistaloom-cli.1; do
  [ -e "$ROOT/$f" ] || fail "$f is not installed"
done
# Every page the help map names is there.
while read -r name _; do
  [ -z "$name" ] || [ -e "$ROOT/share/vistaloom/help/${name,,}.html" ] || fail "help page $name.html is missing"
done < "$ROOT/share/vistaloom/vistaloom.hm"

desktop-file-validate "$ROOT/share/applications/vistaloom.desktop"

XDG_DATA_DIRS="$ROOT/share" update-mime-database "$ROOT/share/mime"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$SOURCE_DIR/tests/fuzz/corpus/v13_panorama.pan" "$WORK/current.pan"
cp "$SOURCE_DIR/tests/fuzz/corpus/v1_tiffimage.pan" "$WORK/first-version.pan"
cp "$SOURCE_DIR/tests/fuzz/corpus/v13_panorama.pan" "$WORK/no-extension"
printf 'not a project at all\n' > "$WORK/text"
type_of() {
  XDG_DATA_DIRS="$ROOT/share:/usr/share" XDG_DATA_HOME="$WORK/none" \
    gio info -a standard::content-type "$1" | sed -n 's/.*standard::content-type: //p'
}
for f in current.pan first-version.pan no-extension; do
  [ "$(type_of "$WORK/$f")" = application/x-vistaloom-project ] || fail "$f is seen as $(type_of "$WORK/$f")"
done
[ "$(type_of "$WORK/text")" != application/x-vistaloom-project ] || fail "a text file is taken for a project"

export ASAN_OPTIONS=detect_leaks=0
"$ROOT/bin/vistaloom" --version | grep -q "^vistaloom " || fail "vistaloom --version"
"$ROOT/bin/vistaloom-cli" --version >/dev/null || fail "vistaloom-cli --version"
echo "packaging: ok"

#!/usr/bin/env bash
# The main job of `make run`: shows what the command-line tool can do.
set -euo pipefail
BUILD_DIR=${1:-build/release}
"$BUILD_DIR/vistaloom-cli" --version
"$BUILD_DIR/vistaloom-cli" --help

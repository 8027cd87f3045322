#!/usr/bin/env bash
# Fuzzes the project's render path with libFuzzer for a bounded time
# (default 120 s; first argument = seconds): every input is read as a
# project and its last image computed when the project's images are small.
# Seeds are the committed projects and those the image file tests make; new
# inputs go to build/fuzz/corpus-render. Not part of `make test`.
source "$(dirname "$0")/lib/fuzz-common.sh"
fuzz_build
fuzz_image_seeds
fuzz_run fuzz_project_render "${1:-120}" build/fuzz/corpus-render build/fuzz/seeds/project \
  -max_len=8192 -dict=tests/fuzz/project.dict

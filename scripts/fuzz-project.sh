#!/usr/bin/env bash
# Fuzzes the project-file reader with libFuzzer for a bounded time
# (default 120 s; first argument = seconds). Builds with Debian's clang
# into build/fuzz; the committed seed corpus is tests/fuzz/corpus, new
# inputs found go to build/fuzz/corpus. Not part of `make test`.
source "$(dirname "$0")/lib/fuzz-common.sh"
fuzz_build
fuzz_run fuzz_project_reader "${1:-120}" build/fuzz/corpus tests/fuzz/corpus -max_len=8192 -dict=tests/fuzz/project.dict

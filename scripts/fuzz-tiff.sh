#!/usr/bin/env bash
# Fuzzes the TIFF reader with libFuzzer for a bounded time (default 120 s;
# first argument = seconds): every input is read as a photograph into both
# stores. Seeds are the files the image file tests make; new inputs go to
# build/fuzz/corpus-tiff, faults to build/fuzz/fuzz_tiff_reader-*. Not part of `make test`.
source "$(dirname "$0")/lib/fuzz-common.sh"
fuzz_build
fuzz_image_seeds
fuzz_run fuzz_tiff_reader "${1:-120}" build/fuzz/corpus-tiff build/fuzz/seeds/tiff -max_len=65536

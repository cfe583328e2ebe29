#!/bin/sh
# Builds targets of one of the test build's side folders, which cannot share
# the address sanitizer's build: "fuzz" (the libFuzzer drivers, with clang;
# STROVIX_FUZZ) or "tsan" (the ThreadSanitizer test programs; STROVIX_TSAN).
# scripts/test builds every target of both before CTest starts, beside nothing
# else, so their compilers use every processor; a CTest run outside
# scripts/test has each test build its own target here first. One folder per
# kind is shared by its programs, built one at a time under a lock, so that
# the libraries they share are compiled once.
# Usage: build_side_folder.sh fuzz|tsan SOURCE_ROOT FOLDER TARGET...
# Exit 0: built; 1: configure or build failed (the log's end is printed).
set -eu
kind=$1
src=$2
mkdir -p "$3"
folder=$(cd "$3" && pwd)
shift 3

launcher=
if command -v ccache >/dev/null 2>&1; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
# Line tables are what a sanitizer's report needs (the file and line of each
# frame); full debug information at -O1 costs an eighth more compile time.
case $kind in
  fuzz)
    compiler=-DCMAKE_CXX_COMPILER=clang++ switch=-DSTROVIX_FUZZ=ON link=
    flags="-O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" ;;
  tsan)
    compiler= switch=-DSTROVIX_TSAN=ON link=-fsanitize=thread
    flags="-O1 -g1 -fno-omit-frame-pointer -fsanitize=thread" ;;
  *) echo "build_side_folder.sh: unknown kind $kind" >&2; exit 1 ;;
esac

(
  flock 9
  # Unity batches parse the big headers once per batch, not once per source: far less processor time.
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTROVIX_BUILD_BENCH=OFF $launcher $compiler $switch \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$link" >"$folder.cmake.log" 2>&1 ||
    { cat "$folder.cmake.log"; exit 1; }
  cmake --build "$folder" --target "$@" -j "$(nproc 2>/dev/null || echo 2)" >"$folder.build.log" 2>&1 ||
    { tail -50 "$folder.build.log"; exit 1; }
) 9>"$folder.lock"

#!/bin/sh
# Builds one test program of the project under ThreadSanitizer (a target that
# exists when STROVIX_TSAN is on) in a build folder of its own, and runs it.
# ThreadSanitizer cannot be combined with the address sanitizer of the test
# build, hence the separate build.
# Usage: run_tsan_test.sh SOURCE_ROOT BUILD_DIR TARGET TEST_SUBDIR [GTEST_ARGS...]
# Exit 0: the tests passed without a report; anything else: a report, a failed
# test or a build failure. The program's own skips (no service) follow
# STROVIX_REQUIRE_SERVICES as in the main build.
set -eu
src=$1
mkdir -p "$2"
target=$3
out=$(cd "$2" && pwd)/$target
subdir=$4
shift 4

mkdir -p "$out"
launcher=
if command -v ccache >/dev/null 2>&1; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTROVIX_BUILD_BENCH=OFF -DSTROVIX_TSAN=ON \
  $launcher "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer -fsanitize=thread" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" \
  >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log"; exit 1; }
cmake --build "$out/build" --target "$target" -j3 >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }

TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}" \
  exec "$out/build/tests/$subdir/$target" "$@"

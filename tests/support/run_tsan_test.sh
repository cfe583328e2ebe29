#!/bin/sh
# Builds one test program of the project under ThreadSanitizer (a target that
# exists when STROVIX_TSAN is on) and runs it. ThreadSanitizer cannot be
# combined with the address sanitizer of the test build, hence the separate
# build: one folder shared by every such program, built one at a time, so that
# the libraries they share are compiled once.
# Usage: run_tsan_test.sh SOURCE_ROOT SHARED_BUILD_DIR TARGET TEST_SUBDIR [GTEST_ARGS...]
# Exit 0: the tests passed without a report; anything else: a report, a failed
# test or a build failure. The program's own skips (no service) follow
# STROVIX_REQUIRE_SERVICES as in the main build.
set -eu
src=$1
mkdir -p "$2"
shared=$(cd "$2" && pwd)
target=$3
subdir=$4
shift 4

launcher=
if command -v ccache >/dev/null 2>&1; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
(
  flock 9
  cmake -S "$src" -B "$shared" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTROVIX_BUILD_BENCH=OFF -DSTROVIX_TSAN=ON \
    $launcher "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer -fsanitize=thread" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" \
    >"$shared.$target.cmake.log" 2>&1 || { cat "$shared.$target.cmake.log"; exit 1; }
  cmake --build "$shared" --target "$target" -j3 >"$shared.$target.build.log" 2>&1 ||
    { tail -50 "$shared.$target.build.log"; exit 1; }
) 9>"$shared.lock" || exit 1

TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}" \
  exec "$shared/tests/$subdir/$target" "$@"

#!/bin/sh
# Builds one test program of the project under ThreadSanitizer (a target that
# exists when STROVIX_TSAN is on), unless scripts/test has built it already,
# and runs it. ThreadSanitizer cannot be combined with the address sanitizer
# of the test build, hence the separate build: one folder shared by every such
# program (build_side_folder.sh).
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

sh "$(dirname "$0")/build_side_folder.sh" tsan "$src" "$shared" "$target" || exit 1

TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}" \
  exec "$shared/tests/$subdir/$target" "$@"

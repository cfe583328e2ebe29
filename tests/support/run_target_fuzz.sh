#!/bin/sh
# Builds one libFuzzer driver of the project (a target that exists when
# STROVIX_FUZZ is on) with clang, unless scripts/test has built it already,
# and runs it for a short while on a corpus of fixture files. Every driver
# builds in one shared clang build folder (build_side_folder.sh).
# Usage: run_target_fuzz.sh SOURCE_ROOT SHARED_BUILD_DIR RUN_DIR TARGET TEST_SUBDIR SECONDS MAX_LEN CORPUS_FILE...
# Exit 0: no finding; 77: skipped (no clang++); anything else: a crash, a build
# failure, or no clang++ where STROVIX_REQUIRE_SERVICES=1 asks for every check.
# libFuzzer's own exit code for a finding is 77, which CTest would count as a
# skip, so findings exit with 1.
set -eu
src=$1
mkdir -p "$2" "$3"
shared=$(cd "$2" && pwd)
target=$4
out=$(cd "$3" && pwd)/$target
subdir=$5
seconds=$6
max_len=$7
shift 7

. "$(dirname "$0")/fuzz_require_clang.sh" "$target"

mkdir -p "$out"
sh "$(dirname "$0")/build_side_folder.sh" fuzz "$src" "$shared" "$target" || exit 1

rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/corpus" "$out/findings"
cp "$@" "$out/corpus/"
cd "$out/findings"
exec "$shared/tests/$subdir/$target" -max_total_time="$seconds" -timeout=10 -error_exitcode=1 -rss_limit_mb=2048 \
  -max_len="$max_len" -print_final_stats=1 "$out/corpus"

#!/bin/sh
# Builds one libFuzzer driver of the project (a target that exists when
# STROVIX_FUZZ is on) with clang in a build folder of its own, and runs it for a
# short while on a corpus of fixture files.
# Usage: run_target_fuzz.sh SOURCE_ROOT BUILD_DIR TARGET TEST_SUBDIR SECONDS MAX_LEN CORPUS_FILE...
# Exit 0: no finding; 77: skipped (no clang++); anything else: a crash, a build
# failure, or no clang++ where STROVIX_REQUIRE_SERVICES=1 asks for every check.
# libFuzzer's own exit code for a finding is 77, which CTest would count as a
# skip, so findings exit with 1.
set -eu
src=$1
mkdir -p "$2"
target=$3
out=$(cd "$2" && pwd)/$target
subdir=$4
seconds=$5
max_len=$6
shift 6

. "$(dirname "$0")/fuzz_require_clang.sh" "$target"

mkdir -p "$out"
cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DSTROVIX_BUILD_BENCH=OFF -DSTROVIX_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log"; exit 1; }
cmake --build "$out/build" --target "$target" -j3 >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }

rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/corpus" "$out/findings"
cp "$@" "$out/corpus/"
cd "$out/findings"
exec "$out/build/tests/$subdir/$target" -max_total_time="$seconds" -timeout=10 -error_exitcode=1 -rss_limit_mb=2048 \
  -max_len="$max_len" -print_final_stats=1 "$out/corpus"

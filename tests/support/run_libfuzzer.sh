#!/bin/sh
# Builds one libFuzzer driver with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a short while on a corpus.
# Usage: run_libfuzzer.sh NAME BUILD_DIR SECONDS MAX_LEN CORPUS_FILE... -- CLANG_ARGUMENTS...
# Exit 0: no finding; 77: skipped (no clang++); anything else: a crash, a build
# failure, or no clang++ where STROVIX_REQUIRE_SERVICES=1 asks for every check.
# libFuzzer's own exit code for a finding is 77, which CTest would count as a
# skip, so findings exit with 1.
set -eu
name=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)/$name
seconds=$3
max_len=$4
shift 4

. "$(dirname "$0")/fuzz_require_clang.sh" "$name"

rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/corpus" "$out/findings"
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  cp "$1" "$out/corpus/"
  shift
done
[ $# -gt 0 ] && shift

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  "$@" -o "$out/$name"

cd "$out/findings"
exec "$out/$name" -max_total_time="$seconds" -timeout=10 -error_exitcode=1 -rss_limit_mb=2048 -max_len="$max_len" \
  -print_final_stats=1 "$out/corpus"

#!/bin/sh
# Builds the compound-file reader fuzzer with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a short
# while on the fixture workbooks.
# Usage: run_cfb_fuzz.sh SOURCE_ROOT BUILD_DIR [SECONDS]
# Exit 0: no finding; 77: skipped (no clang++); anything else: a crash or a build failure.
set -eu
src=$1
out=$2/cfb_fuzz
seconds=${3:-30}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "SKIPPED: clang++ is not installed, so the compound-file reader fuzzer was not run"
  exit 77
fi

mkdir -p "$out"
rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/corpus" "$out/findings"
cp "$src"/tests/data/fixtures/workbooks/*.xls "$out/corpus/"

cfb=$src/platform/cfb
core=$src/core
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$cfb" -I"$core" \
  "$src/tests/platform/CfbReaderFuzz.cpp" "$cfb/CompoundFile.cpp" "$core/UUnicode.cpp" "$core/UFileIO.cpp" \
  -o "$out/cfb_reader_fuzz"

cd "$out/findings"
exec "$out/cfb_reader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=200000 \
  -print_final_stats=1 "$out/corpus"

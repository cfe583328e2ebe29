#!/bin/sh
# The BIFF reader under libFuzzer for a short while, on the fixture workbooks.
# The libraries it needs are built with clang in a build folder of their own.
# Usage: run_biff_fuzz.sh SOURCE_ROOT BUILD_DIR [SECONDS]
# Exit 0: no finding; 77: skipped (no clang++); anything else: a crash or a build failure.
set -eu
src=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)/biff_reader_fuzz
mkdir -p "$out"
seconds=${3:-30}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "SKIPPED: clang++ is not installed, so the biff_reader_fuzz fuzzer was not run"
  exit 77
fi

cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DSTROVIX_BUILD_BENCH=OFF -DSTROVIX_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log"; exit 1; }
cmake --build "$out/build" --target biff_reader_fuzz -j3 >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }

rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/corpus" "$out/findings"
cp "$src"/tests/data/fixtures/workbooks/*.xls "$out/corpus/"
cd "$out/findings"
exec "$out/build/tests/xls/biff_reader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=200000 -print_final_stats=1 "$out/corpus"

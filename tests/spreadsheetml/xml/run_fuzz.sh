#!/bin/sh
# Builds the XML reader fuzzer with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a short while on the corpus.
# Usage: run_fuzz.sh SOURCE_ROOT BUILD_DIR [SECONDS]
# Exit 0: no finding; 77: skipped (no clang++); anything else: a crash, a build
# failure, or no clang++ where STROVIX_REQUIRE_SERVICES=1 asks for every check.
set -eu
src=$1
out=$2/xml_fuzz
seconds=${3:-30}

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "${STROVIX_REQUIRE_SERVICES:-}" = 1 ]; then
    echo "FAILED: clang++ is not installed, so the XML reader fuzzer was not run (scripts/setup installs it)"
    exit 1
  fi
  echo "SKIPPED: clang++ is not installed, so the XML reader fuzzer was not run"
  exit 77
fi

mkdir -p "$out"
rm -rf "$out/corpus" "$out/findings"
mkdir -p "$out/corpus" "$out/findings"
cp "$src"/tests/data/xml/*.xml "$out/corpus/"

xml=$src/spreadsheetml/xml
rtl=$src/platform/rtl
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$xml" -I"$rtl" \
  "$src/tests/spreadsheetml/xml/XmlReaderFuzz.cpp" \
  "$xml/XLSXmlStream.cpp" "$xml/XLSReadXML.cpp" "$xml/XLSWriteXML.cpp" "$xml/XLSXmlValues.cpp" "$xml/XLSSimpleDOM.cpp" \
  "$rtl/UUnicode.cpp" "$rtl/UFormatSettings.cpp" "$rtl/UDateTime.cpp" \
  -o "$out/xml_reader_fuzz"

cd "$out/findings"
exec "$out/xml_reader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$out/corpus"

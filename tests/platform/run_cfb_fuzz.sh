#!/bin/sh
# The compound-file reader under libFuzzer for a short while, on the fixture workbooks.
# Usage: run_cfb_fuzz.sh SOURCE_ROOT BUILD_DIR [SECONDS]
set -eu
src=$1
cfb=$src/platform/cfb
rtl=$src/platform/rtl
exec sh "$src/tests/support/run_libfuzzer.sh" cfb_reader_fuzz "$2" "${3:-30}" 200000 \
  "$src"/tests/data/fixtures/workbooks/*.xls -- \
  -I"$cfb" -I"$rtl" \
  "$src/tests/platform/CfbReaderFuzz.cpp" "$cfb/CompoundFile.cpp" "$rtl/UUnicode.cpp" "$rtl/UFileIO.cpp"

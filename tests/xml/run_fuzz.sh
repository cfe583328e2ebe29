#!/bin/sh
# The XML reader under libFuzzer for a short while, on the XML corpus.
# Usage: run_fuzz.sh SOURCE_ROOT BUILD_DIR [SECONDS]
set -eu
src=$1
xml=$src/xml
rtl=$src/platform/rtl
exec sh "$src/tests/support/run_libfuzzer.sh" xml_reader_fuzz "$2" "${3:-30}" 65536 "$src"/tests/data/xml/*.xml -- \
  -I"$xml" -I"$rtl" \
  "$src/tests/xml/XmlReaderFuzz.cpp" \
  "$xml/XLSXmlStream.cpp" "$xml/XLSReadXML.cpp" "$xml/XLSWriteXML.cpp" "$xml/XLSXmlValues.cpp" "$xml/XLSSimpleDOM.cpp" \
  "$rtl/UUnicode.cpp" "$rtl/UFormatSettings.cpp" "$rtl/UDateTime.cpp"

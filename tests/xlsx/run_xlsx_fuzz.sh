#!/bin/sh
# The XLSX reader under libFuzzer for a short while, on the fixture workbooks.
# Usage: run_xlsx_fuzz.sh SOURCE_ROOT BUILD_DIR [SECONDS]
set -eu
src=$1
mkdir -p "$2"
gen=$(cd "$2" && pwd)/xlsx_reader_fuzz_generated
mkdir -p "$gen"
# The schema classes are generated from the binding tables, as the build does.
python3 "$src/spreadsheetml/schema/xpg_generate.py" "$gen" "$src/spreadsheetml/xml/XLSXmlEnumTable.inc" \
  "$src"/spreadsheetml/schema/*.xpg
core=$src/core
wb=$src/workbook
sml=$src/spreadsheetml
xml=$src/spreadsheetml/xml
xlsx=$src/xlsx
exec sh "$src/tests/support/run_libfuzzer.sh" xlsx_reader_fuzz "$2" "${3:-30}" 200000 \
  "$src"/tests/data/fixtures/workbooks/*.xlsx -- \
  -I"$core" -I"$wb" -I"$sml" -I"$xml" -I"$xlsx" -I"$gen" \
  "$src/tests/xlsx/XlsxReaderFuzz.cpp" \
  "$xlsx/XLSReadXLSX.cpp" "$xlsx/XLSReadStyles.cpp" "$xlsx/XLSReadSheetData.cpp" "$xlsx/XLSFormulaShift.cpp" \
  "$xlsx/WbFileData.cpp" "$xlsx/WbFileDataTexts.cpp" "$xlsx/XLSOPC.cpp" "$xlsx/XPGDocPropsApp.cpp" \
  "$xlsx/XbStreamAdapters.cpp" \
  "$sml/XPGBase.cpp" "$sml/XPGCommon.cpp" "$sml/XPGDocXLSX.cpp" "$sml/XPGFontFillBorder.cpp" \
  "$sml/XPGSharedStrings.cpp" "$sml/XPGSheetData.cpp" "$gen/XPGSchema.cpp" \
  "$xml/XLSReadXML.cpp" "$xml/XLSSimpleDOM.cpp" "$xml/XLSWriteXML.cpp" "$xml/XLSXbLists.cpp" "$xml/XLSXmlEnums.cpp" \
  "$xml/XLSXmlStream.cpp" "$xml/XLSXmlValues.cpp" \
  "$wb/CellAreas.cpp" "$wb/WbCommon.cpp" "$wb/WbDataSST.cpp" "$wb/WbDataStyleSheet.cpp" "$wb/WbDataWorkbook.cpp" \
  "$wb/WbDataWorksheet.cpp" "$wb/WbManager.cpp" "$wb/WbUtils.cpp" "$wb/XLSBookZip.cpp" "$wb/XLSCellMMU.cpp" \
  "$wb/XLSMMU.cpp" "$wb/XLSServices.cpp" "$wb/XLSUtils.cpp" "$wb/XLSZip.cpp" \
  "$core/UDebugHelper.cpp" "$core/ULog.cpp" "$core/ULogUtil.cpp" "$core/ULogger.cpp" "$core/UMemoryLogAppender.cpp" \
  "$core/UObject.cpp" "$core/UStringUtil.cpp" "$core/UDateTime.cpp" "$core/UFormatSettings.cpp" "$core/UUnicode.cpp" \
  -lz

#pragma once
// The conditional formats, data validations and autofilter of one sheet of an
// XLS file, kept as the records the file had so that a workbook written back
// keeps them. The writer puts each group at its own place in the sheet: the
// autofilter after DEFCOLWIDTH, the conditional formats after the merged
// cells, the validations after the hyperlinks.
//
// Their formulas reach other sheets only through the workbook's EXTERNSHEET
// entries, which the container shifts in place when sheets come and go, and
// their ranges are cell places that appending rows leaves alone; so the
// records stay valid as read, and a deleted sheet's records go with it. Only
// their references to defined names change: the container renumbers them
// when a deleted sheet takes its own names out of the name table.
#include <cstdint>

#include "BIFF_RecordStorage.h"

class TBIFFContainer;
class TBIFFFormulaContext;
class TWbDataStyleSheet;
class TWbDataWorksheet;
class TWbDefinedNames;
class TWbManager;
struct TWbPalette;

// CONDFMT with the CF records after it, and the CONDFMT12, CF12 and CFEX
// records of newer files, in file order.
class TBIFFConditionalFormats : public TBaseRecordStorage {
public:
  static bool Takes(uint16_t id);
  // The conditional-format ranges held (CONDFMT and CONDFMT12 records).
  int FormatCount() const;
  // The rules of the CONDFMT and CF records into the sheet's model, as an
  // XLSX package holds them: each with a differential format added to the
  // style sheet and its formulas as text (sheetIndex: the sheet's model
  // index). Answers the rules that could not be carried: those of the
  // CONDFMT12 and CF12 records of newer files, and those whose records are
  // cut short, whose formulas cannot be read, that compare with two values
  // but give one, or whose ranges all lie past the sheet's last column.
  int ToModel(TWbDataWorksheet& sheet, TWbDataStyleSheet& styles, const TWbPalette& palette,
              const TBIFFFormulaContext& context, int sheetIndex) const;
};

// DVAL with the DV records after it, in file order.
class TBIFFValidations : public TBaseRecordStorage {
public:
  static bool Takes(uint16_t id);
  // The validations held (DV records).
  int ValidationCount() const;
  // The DV records into the sheet's model, as an XLSX package holds them;
  // answers those that could not be carried (cut short, a formula that
  // cannot be read, a list of its own with a comma in an item, ranges all
  // past the sheet's last column).
  int ToModel(TWbDataWorksheet& sheet, const TBIFFFormulaContext& context, int sheetIndex) const;
};

// FILTERMODE, DROPDOWNOBJIDS, AUTOFILTERINFO, the AUTOFILTER records of the
// columns with criteria and the AUTOFILTER12 records of newer files, in file
// order.
class TBIFFAutoFilter : public TBaseRecordStorage {
public:
  static bool Takes(uint16_t id);
  // Keeps one record of the sheet being read and tells the sheet's model what
  // it says: AUTOFILTERINFO gives the filter range (from the sheet's
  // _FilterDatabase name, sheetIndex being the sheet's place in the file),
  // AUTOFILTER a column with criteria.
  void Read(uint16_t id, const uint8_t* data, int length, TWbDataWorksheet& model, const TWbDefinedNames& names,
            int sheetIndex);
};

namespace BIFFSheetFormats {
// The conditional formats and validations every sheet of the container
// keeps as records go into the sheets' models for the XLSX form, their
// formulas read through the context; those that cannot be carried are told
// as one warning per sheet with their count.
void ToModel(TBIFFContainer& container, TWbManager& manager, const TBIFFFormulaContext& context);
} // namespace BIFFSheetFormats

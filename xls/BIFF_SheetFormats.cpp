#include "BIFF_SheetFormats.h"

#include <memory>

#include "BIFF_LittleEndian.h"
#include "WbDataWorkbook.h"
#include "WbDataWorksheet.h"

namespace {
int CountIds(const TBaseRecordStorage& records, uint16_t a, uint16_t b) {
  int count = 0;
  for (int i = 0; i < records.Count(); ++i)
    if (const TBIFFRecord* record = records.GetItems(i); record && (record->Id == a || record->Id == b)) ++count;
  return count;
}

// The area of a _FilterDatabase name's tokens: one 3-D area (or a plain one).
// The stored tokens start with one byte of their own before the file's.
bool FilterArea(const TWbDefinedName& name, TXLSCellArea& area) {
  const std::vector<uint8_t>& ptgs = name.Ptgs;
  if (ptgs.size() < 2 || ptgs[0] != 0xFF) return false;
  const uint8_t* p = ptgs.data() + 1;
  const std::size_t size = ptgs.size() - 1;
  const uint8_t base = p[0] & 0x1F;
  std::size_t at = 0;
  if (base == 0x1B && size >= 11)
    at = 3;  // ptgArea3d: the EXTERNSHEET index first
  else if (base == 0x05 && size >= 9)
    at = 1;  // ptgArea
  else
    return false;
  const int row1 = LittleEndian::GetU16(p + at);
  const int row2 = LittleEndian::GetU16(p + at + 2);
  const int col1 = LittleEndian::GetU16(p + at + 4) & 0x3FFF;
  const int col2 = LittleEndian::GetU16(p + at + 6) & 0x3FFF;
  area.Assign(col1, row1, col2, row2);
  return true;
}

} // namespace

bool TBIFFConditionalFormats::Takes(uint16_t id) {
  return id == BIFFId::CONDFMT || id == BIFFId::CF || id == BIFFId::CONDFMT12 || id == BIFFId::CF12 ||
         id == BIFFId::CFEX;
}

int TBIFFConditionalFormats::FormatCount() const { return CountIds(*this, BIFFId::CONDFMT, BIFFId::CONDFMT12); }

bool TBIFFValidations::Takes(uint16_t id) { return id == BIFFId::DVAL || id == BIFFId::DV; }

int TBIFFValidations::ValidationCount() const { return CountIds(*this, BIFFId::DV, BIFFId::DV); }

bool TBIFFAutoFilter::Takes(uint16_t id) {
  return id == BIFFId::FILTERMODE || id == BIFFId::DROPDOWNOBJIDS || id == BIFFId::AUTOFILTERINFO ||
         id == BIFFId::AUTOFILTER || id == BIFFId::AUTOFILTER12;
}

void TBIFFAutoFilter::Read(uint16_t id, const uint8_t* data, int length, TWbDataWorksheet& model,
                           const TWbDefinedNames& names, int sheetIndex) {
  Add(BIFFHeader(id, static_cast<uint16_t>(length)), data);
  if (id == BIFFId::AUTOFILTERINFO) {
    TXLSAutofilter& filter = model.ModelAutoFilter();
    for (int i = 0; i < names.Count(); ++i) {
      const TWbDefinedName& name = *names.GetItems(i);
      if (!name.Deleted && name.GetBuiltIn() == bnFilterDatabase && name.LocalSheetId == sheetIndex && FilterArea(name, filter.Ref))
        break;
    }
  } else if (id == BIFFId::AUTOFILTER && length >= 2) {
    model.ModelAutoFilter().AddColumn()->ColId = LittleEndian::GetU16(data);
  }
}

/*
 * Holds two lists, the SUPBOOKs with the records that follow them and the EXTERNSHEET entries, and
 * renumbers the entries that point into this workbook as sheets come and go. Entries name their
 * SUPBOOK by position and are themselves named by position, so a sheet change rewrites them in
 * place and removes none. Each sheet change also moves the sheet count in this workbook's own
 * SUPBOOK by one.
 */
#include "BIFF_ExternRefs.h"

#include "BIFF_LittleEndian.h"
#include "UException.h"

void TBIFFExternRefs::Clear() {
  FSupBooks.clear();
  FXti.clear();
}

void TBIFFExternRefs::AddSupBook(const uint8_t* data, int length) {
  FSupBooks.emplace_back();
  FSupBooks.back().Data.assign(data, data + length);
}

void TBIFFExternRefs::AddToLastSupBook(uint16_t id, const uint8_t* data, int length) {
  if (FSupBooks.empty()) return;
  FSupBooks.back().Records.emplace_back(id, std::vector<uint8_t>(data, data + length));
}

void TBIFFExternRefs::AddToSupBook(int book, uint16_t id, const uint8_t* data, int length) {
  FSupBooks.at(static_cast<std::size_t>(book)).Records.emplace_back(id, std::vector<uint8_t>(data, data + length));
}

int TBIFFExternRefs::AddXti(const TXti& xti) {
  FXti.push_back(xti);
  return static_cast<int>(FXti.size()) - 1;
}

void TBIFFExternRefs::SetExternSheet(const uint8_t* data, int length) {
  if (length < 2) throw Exception("EXTERNSHEET record too short");
  const int count = LittleEndian::GetU16(data);
  // Both length checks come before the list is cleared, so a short record raises and leaves the
  // old entries standing. Two entries need 14 bytes.
  if (2 + 6 * count > length) throw Exception("EXTERNSHEET record too short");
  FXti.clear();
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = data + 2 + 6 * i;
    FXti.push_back({LittleEndian::GetU16(p), LittleEndian::GetU16(p + 2), LittleEndian::GetU16(p + 4)});
  }
}

bool TBIFFExternRefs::PointsHere(const TXti& xti) const {
  return xti.SupBook < FSupBooks.size() && FSupBooks[xti.SupBook].IsSelf();
}

void TBIFFExternRefs::SetSelfSheetCount(int delta) {
  for (TSupBook& book : FSupBooks)
    if (book.IsSelf()) LittleEndian::PutU16(book.Data.data(), static_cast<uint16_t>(LittleEndian::GetU16(book.Data.data()) + delta));
}

// Inserting at 2 turns the range 1..3 into 1..4 and 2..2 into 3..3.
void TBIFFExternRefs::SheetInserted(int index) {
  for (TXti& xti : FXti) {
    if (!PointsHere(xti)) continue;
    // Workbook-level and deleted references name no sheet.
    if (xti.FirstTab >= 0xFFFE) continue;
    if (xti.FirstTab >= index) ++xti.FirstTab;
    if (xti.LastTab >= index && xti.LastTab < 0xFFFE) ++xti.LastTab;
  }
  SetSelfSheetCount(1);
}

// Deleting 2 turns 1..3 into 1..2 and 2..3 into 2..2. An entry for 2..2 alone is marked deleted
// but keeps its slot.
void TBIFFExternRefs::SheetDeleted(int index) {
  for (TXti& xti : FXti) {
    if (!PointsHere(xti) || xti.FirstTab >= 0xFFFE) continue;
    if (xti.FirstTab == index && xti.LastTab == index) {
      xti.FirstTab = xti.LastTab = DeletedTab;
      continue;
    }
    if (xti.FirstTab > index) --xti.FirstTab;
    if (xti.LastTab >= index && xti.LastTab < 0xFFFE) --xti.LastTab;
  }
  SetSelfSheetCount(-1);
}

std::vector<uint8_t> TBIFFExternRefs::ExternSheetData() const {
  std::vector<uint8_t> data(2 + 6 * FXti.size());
  LittleEndian::PutU16(data.data(), static_cast<uint16_t>(FXti.size()));
  for (std::size_t i = 0; i < FXti.size(); ++i) {
    uint8_t* p = data.data() + 2 + 6 * i;
    LittleEndian::PutU16(p, FXti[i].SupBook);
    LittleEndian::PutU16(p + 2, FXti[i].FirstTab);
    LittleEndian::PutU16(p + 4, FXti[i].LastTab);
  }
  return data;
}

#pragma once
// The external-reference records of a read BIFF8 workbook (SUPBOOK,
// EXTERNNAME, EXTERNSHEET, XCT/CRN), kept as read so that the writer puts
// them back. Names and 3-D references address sheets through the EXTERNSHEET
// entries; when a sheet is inserted or deleted the entries that point into
// this workbook are shifted, so those references keep their sheets.
#include <cstdint>
#include <vector>

#include "UObject.h"

class TBIFFExternRefs : public TObject {
public:
  // One EXTERNSHEET entry: SUPBOOK index and first and last sheet.
  struct TXti {
    uint16_t SupBook = 0;
    uint16_t FirstTab = 0;
    uint16_t LastTab = 0;
  };
  // A SUPBOOK with the EXTERNNAME and XCT/CRN records that follow it.
  struct TSupBook {
    std::vector<uint8_t> Data;
    // Each record's id and data, in file order.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Records;
    // The SUPBOOK that stands for this workbook (sheet count, then $0401).
    bool IsSelf() const { return Data.size() == 4 && Data[2] == 0x01 && Data[3] == 0x04; }
  };

  // The ref index a deleted sheet's entries get (a reference to no sheet).
  static constexpr uint16_t DeletedTab = 0xFFFF;

  void Clear();
  void AddSupBook(const uint8_t* data, int length);
  // EXTERNNAME, XCT and CRN belong to the last SUPBOOK; without one they are dropped.
  void AddToLastSupBook(uint16_t id, const uint8_t* data, int length);
  // A record (EXTERNNAME) for the SUPBOOK of that index.
  void AddToSupBook(int book, uint16_t id, const uint8_t* data, int length);
  // Appends an EXTERNSHEET entry and returns its index.
  int AddXti(const TXti& xti);
  // An EXTERNSHEET record's data (count, then 6-byte entries); raises on a short record.
  void SetExternSheet(const uint8_t* data, int length);

  void SheetInserted(int index);
  void SheetDeleted(int index);

  bool Empty() const { return FSupBooks.empty() && FXti.empty(); }
  const std::vector<TSupBook>& SupBooks() const { return FSupBooks; }
  const std::vector<TXti>& Xti() const { return FXti; }
  // The EXTERNSHEET record's data as the entries stand now.
  std::vector<uint8_t> ExternSheetData() const;

private:
  bool PointsHere(const TXti& xti) const;
  void SetSelfSheetCount(int delta);

  std::vector<TSupBook> FSupBooks;
  std::vector<TXti> FXti;
};

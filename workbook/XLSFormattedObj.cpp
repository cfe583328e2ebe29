/*
 * Gives a cell, a row or a column its format: a facade is moved to a position, given an XF, and
 * Apply writes the choice back. Cells and rows hand an XF index to the cell store. Columns live in
 * sorted records that each cover a range, so formatting one column may split a record, and the XF
 * references that records hold are counted along the way.
 */
#include "XLSFormattedObj.h"

#include "WbDataStyleSheet.h"

namespace {
void UseXF(TWbDataStyleSheet* styleSheet, TWbXF* xf) {
  if (xf) styleSheet->XFEditor().UseXF(xf);
}
void ReleaseXF(TWbDataStyleSheet* styleSheet, TWbXF* xf) {
  if (xf) styleSheet->XFEditor().ReleaseXF(xf);
}
} // namespace

int TXLSFormattedObj::XFIndex() const { return FXF ? FXF->Index : 0; }

// ---------------------------------------------------------------------------
// Cell

bool TXLSCell::SetCell(int col, int row) {
  Col = col;
  Row = row;
  // Emptied before the lookup, so that after a miss Apply finds no item and leaves the store
  // alone.
  Item = TXLSCellItem();
  if (!FCells->FindCell(col, row, Item)) return false;
  FXF = FStyleSheet->XFs().GetItems(TXLSCellMMU::GetXF(Item));
  return true;
}

void TXLSCell::Apply() {
  if (Item.Item) FCells->SetCellXF(Col, Row, XFIndex(), Item);
}

// ---------------------------------------------------------------------------
// Rows

TXLSRow::TXLSRow(TXLSRows* rows) : TXLSFormattedObj(rows->StyleSheet()), FRows(rows) {
  FXF = FStyleSheet->XFs().GetItems(0);
}

void TXLSRow::Apply() { FRows->Cells()->SetRowXF(Row, XFIndex()); }

TXLSRows::TXLSRows(TXLSCellMMU* cells, TWbDataStyleSheet* styleSheet) : FStyleSheet(styleSheet), FCells(cells) {
  FRow = std::make_unique<TXLSRow>(this);
}

TXLSRows::~TXLSRows() = default;

TXLSRow* TXLSRows::GetItems(int row) {
  FRow->Row = row;
  const TXLSRowHeader* header = FCells->GetRowHeader(row);
  // A row without a header reads as XF 0. The facade is shared, so the next call moves the row
  // returned here.
  FRow->SetXF(FStyleSheet->XFs().GetItems(header ? header->XF : 0));
  return FRow.get();
}

// ---------------------------------------------------------------------------
// Columns

TXLSColumn::TXLSColumn(TXLSColumns* columns, TWbDataStyleSheet* styleSheet)
    : TXLSFormattedObj(styleSheet), FColumns(columns) {
  FXF = FStyleSheet->XFs().GetItems(0);
}

void TXLSColumn::SetCol(int col) {
  FCol = col;
  FRecord = FColumns->FindColumn(col);
  FXF = FRecord ? FRecord->XF : FStyleSheet->XFs().GetItems(0);
}

void TXLSColumn::InitColumn() {
  FRecord->Min = FRecord->Max = FCol;
  FRecord->Width = TWbColumn::NewWidth;
}

// Gives FCol a record of its own. Columns 2 to 8 split at 5 become 2 to 4, 5, and 6 to 8; split at
// 2 they become 2 and 3 to 8. FRecord ends on the one-column record, whose reference Apply takes.
void TXLSColumn::SplitColumn() {
  TWbColumn* record = FRecord;
  if (record->Min == FCol && record->Max == FCol) {
    record->XF = FXF;
    return;
  }
  TWbColumns& records = FColumns->Records();
  int at = FColumns->FindIndex(FCol);
  auto own = std::make_unique<TWbColumn>();
  own->Assign(*record);
  own->Min = own->Max = FCol;
  own->XF = FXF;
  // The columns on either side keep the old format, one reference per record;
  // Apply released the reference the whole range held.
  TWbXF* old = record->XF;
  if (record->Min == FCol) {
    record->Min = FCol + 1;
    FRecord = records.Insert(at, std::move(own));
  } else if (record->Max == FCol) {
    record->Max = FCol - 1;
    FRecord = records.Insert(at + 1, std::move(own));
  } else {
    auto after = std::make_unique<TWbColumn>();
    after->Assign(*record);
    after->Min = FCol + 1;
    record->Max = FCol - 1;
    FRecord = records.Insert(at + 1, std::move(own));
    records.Insert(at + 2, std::move(after));
    // Two outer records keep the old format here, so it needs this reference besides the one
    // below.
    UseXF(FStyleSheet, old);
  }
  UseXF(FStyleSheet, old);
}

void TXLSColumn::Apply() {
  // A column without a record already reads as XF 0, so none is made for it.
  if (!FRecord && XFIndex() == 0) return;
  if (FRecord && FRecord->XF == FXF) return;
  if (!FRecord) {
    TWbColumns& records = FColumns->Records();
    int at = 0;
    while (at < records.Count() && records.GetItems(at)->Min < FCol) ++at;
    // Going in before the first record that starts at or after FCol keeps the order FindIndex
    // relies on.
    FRecord = records.Insert(at, std::make_unique<TWbColumn>(FXF));
    InitColumn();
  } else {
    ReleaseXF(FStyleSheet, FRecord->XF);
    SplitColumn();
  }
  UseXF(FStyleSheet, FXF);
  // FRecord covers just FCol by now, so both bounds are that column.
  if (FColumns->OnChange) FColumns->OnChange(this, FRecord->Min, FRecord->Max);
}

TXLSColumns::TXLSColumns(TWbColumns* records, TWbDataStyleSheet* styleSheet)
    : FRecords(records), FStyleSheet(styleSheet) {
  FColumn = std::make_unique<TXLSColumn>(this, styleSheet);
}

TXLSColumns::~TXLSColumns() = default;

TXLSColumn* TXLSColumns::GetItems(int col) {
  FColumn->SetCol(col);
  return FColumn.get();
}

TWbColumn* TXLSColumns::FindColumn(int col) const {
  const int index = FindIndex(col);
  return index >= 0 ? FRecords->GetItems(index) : nullptr;
}

int TXLSColumns::FindIndex(int col) const {
  int lo = 0;
  int hi = FRecords->Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const TWbColumn* record = FRecords->GetItems(mid);
    if (record->Min <= col && col <= record->Max) return mid;
    if (col < record->Max) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

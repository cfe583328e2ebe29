// The cell data of a worksheet part: cells with their values, styles and
// formulas, row headers and columns.
#include <cmath>

#include "UException.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XLSXmlValues.h"
#include "XLSEnumLiterals.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace {

bool ReadBoolean(std::string_view v) {
  return v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True" ||
         (v.size() == 4 && (v[0] | 0x20) == 't' && (v[1] | 0x20) == 'r' && (v[2] | 0x20) == 'u' && (v[3] | 0x20) == 'e');
}

// An error literal; one the model does not know still reads as an error.
TWbCellError ReadError(std::string_view v) {
  const TWbCellError e = WbUtils::ErrorTextToCellError(v);
  return e == errUnknown ? errNA : e;
}

// Text as SpreadsheetML writes it, with its _xHHHH_ escapes resolved.
std::string_view PlainText(const std::string& v, std::string& buffer) {
  if (v.find("_x") == std::string::npos) return v;
  buffer = v;
  TWbDataSST::UnescapeUnderscoreX(buffer);
  return buffer;
}

// The serial number of an ISO date or date-time; false when it is none.
bool DateSerial(std::string_view v, bool date1904, double& serial) {
  const TDateTime d = XmlStrToDateTime(v);
  if (d == 0) return false;
  serial = d;
  if (date1904) serial -= 1462;
  // The 1900 date system counts a 29 February 1900 that never was: days
  // before March 1900 are one less than the days since 30 December 1899.
  else if (serial < 61 && serial >= 1) serial -= 1;
  return true;
}
} // namespace

int TXLSReadXLSX::CheckXF(int xf) {
  TWbXFs& xfs = FManager->StyleSheet().XFs();
  if (xf >= 0 && xf < xfs.Count() && xfs.GetItems(xf)) return xf;
  return StyleIndex(xf, 0, "cell format");
}

void TXLSReadXLSX::TakeFormulaResult(TCT_Cell& cell) {
  TXLSFormulaHelper& h = FWorksheet->Cells().FormulaHelper();
  switch (cell.t) {
  case XbCellType::B: h.SetBooleanResult(ReadBoolean(cell.v)); break;
  case XbCellType::E: h.SetErrorResult(ReadError(cell.v)); break;
  case XbCellType::Str: {
    std::string buffer;
    h.SetStringResult(PlainText(cell.v, buffer));
    break;
  }
  case XbCellType::D: {
    double serial = 0;
    if (!DateSerial(cell.v, FDate1904, serial)) serial = 0;
    h.SetFloatResult(serial);
    break;
  }
  // Other producers give a text result as a shared or an inline string: the
  // text is the result, as for str.
  case XbCellType::S: {
    const int64_t index = XmlStrToIntDef(cell.v, -1);
    std::string text;
    if (index >= 0 && index < FManager->SST().Count()) text = FManager->SST().GetItemText(static_cast<int>(index));
    std::string buffer;
    h.SetStringResult(PlainText(text, buffer));
    break;
  }
  case XbCellType::InlineStr: {
    std::string text = cell.is->r.Count() == 0 ? cell.is->t : std::string();
    for (int i = 0; i < cell.is->r.Count(); ++i) text += cell.is->r[i]->t;
    std::string buffer;
    h.SetStringResult(PlainText(text, buffer));
    break;
  }
  default:
    // A formula saved without its value gets none, rather than a 0 a reader would show.
    if (cell.v.empty()) h.SetNoResult();
    else h.SetFloatResult(XmlStrToFloatDef(cell.v));
    break;
  }
}

void TXLSReadXLSX::ReadFormulaCell(TCT_Cell& cell, int col, int row, int xf) {
  TXLSCellMMU& cells = FWorksheet->Cells();
  TXLSFormulaHelper& h = cells.FormulaHelper();
  TCT_CellFormula& f = *cell.f;
  h.Clear();
  h.Col = col;
  h.Row = row;
  h.XF = xf;
  h.FormulaType = xcftNormal;
  switch (f.t) {
  case XbFormulaType::Array:
  case XbFormulaType::DataTable: {
    TXLSCellArea area;
    WbUtils::RefStrToCellArea(f.ref, area);
    if (!area.IsValid()) area.AssignCell(col, row);
    if (area.Col2 < 0) area.Col2 = area.Col1, area.Row2 = area.Row1;
    FArrayAreas.push_back({area, col, row, f.t == XbFormulaType::DataTable});
    h.SetRefArea(area.Col1, area.Row1, area.Row2, area.Col2);
    h.SetFormulaText(f.Text);
    if (f.t == XbFormulaType::Array) {
      h.FormulaType = xcftArray;
      if (f.aca) h.Options |= TXLSFormulaHelper::OptAca;
    } else {
      h.FormulaType = xcftDataTable;
      h.DataTableOptions = static_cast<uint8_t>(
          (f.del1 ? TXLSFormulaHelper::DtDel1 : 0) | (f.del2 ? TXLSFormulaHelper::DtDel2 : 0) |
          (f.dt2D ? TXLSFormulaHelper::Dt2D : 0) | (f.dtr ? TXLSFormulaHelper::DtR : 0));
      if (!f.r1.empty()) {
        h.SetR1(f.r1);
        if (!f.r2.empty()) h.SetR2(f.r2);
      }
    }
    break;
  }
  case XbFormulaType::Shared:
    if (!f.Text.empty()) {
      // The master: its text (without line breaks) is kept once, in the
      // cell store, for it and every member.
      TXLSSharedFormulaText text;
      text.Text.reserve(f.Text.size());
      for (char c : f.Text)
        if (c != '\r' && c != '\n') text.Text += c;
      text.Col = col;
      text.Row = row;
      if (!WbUtils::AreaStrToColRow(f.ref, text.Col1, text.Row1, text.Col2, text.Row2)) {
        text.Col1 = text.Col2 = col;
        text.Row1 = text.Row2 = row;
      }
      TXLSSharedFormula* master = FSharedFormulas.Add(f.si);
      master->Index = cells.AddSharedFormula(std::move(text));
      h.SetShared(master->Index, 0, 0);
    } else {
      const TXLSSharedFormula* known = FSharedFormulas.GetItems(f.si);
      const TXLSSharedFormulaText* master = known ? &cells.SharedFormula(known->Index) : nullptr;
      if (!master || col < master->Col1 || col > master->Col2 || row < master->Row1 || row > master->Row2) {
        // A member without its master keeps its value, as a cell without formula.
        cell.f->Clear();
        return ReadCellAt(cell, col, row, xf);
      }
      h.SetShared(known->Index, col - master->Col, row - master->Row);
    }
    break;
  default: h.SetFormulaText(f.Text); break;
  }
  if (f.bx) h.Options |= TXLSFormulaHelper::OptBx;
  if (f.ca) h.Options |= TXLSFormulaHelper::OptCa;
  TakeFormulaResult(cell);
  cells.StoreFormula();
}

void TXLSReadXLSX::ReadCell(TCT_Cell& cell) {
  FManager->CheckStopRead();
  if (!FRowTouched) {
    const TCT_Row& row = *FRowObject;
    FRow = row.r > 0 ? row.r - 1 : FNextRow;
    if (FRow > XLS_MAXROW) throw Exception("Row number " + std::to_string(FRow + 1) + " out of range");
    FNextCol = 0;
    FRowTouched = true;
  }
  int col = FNextCol, row = FRow;
  // Some producers write the column letters in lower case ("a1").
  if (!cell.r.empty() && !WbUtils::RefStrToColRow(cell.r, col, row) &&
      !WbUtils::RefStrToColRow(UUnicode::AsciiUpperCase(cell.r), col, row))
    throw Exception("Invalid cell reference \"" + cell.r + "\"");
  if (col < 0 || col > XLS_MAXCOL || row < 0 || row > XLS_MAXROW)
    throw Exception("Cell reference \"" + cell.r + "\" out of range");
  FNextCol = col + 1;
  ReadCellAt(cell, col, row, CheckXF(cell.s));
}

void TXLSReadXLSX::ReadCellAt(TCT_Cell& cell, int col, int row, int xf) {
  TXLSCellMMU& cells = FWorksheet->Cells();
  if (cell.f->WasRead()) return ReadFormulaCell(cell, col, row, xf);

  if (!FArrayAreas.empty()) {
    for (const TArrayArea& a : FArrayAreas) {
      if (col < a.Area.Col1 || col > a.Area.Col2 || row < a.Area.Row1 || row > a.Area.Row2) continue;
      if (col == a.Col && row == a.Row) break;
      TXLSFormulaHelper& h = cells.FormulaHelper();
      h.Clear();
      h.Col = col;
      h.Row = row;
      h.XF = xf;
      h.ParentCol = a.Col;
      h.ParentRow = a.Row;
      h.FormulaType = a.DataTable ? xcftDataTableChild : xcftArrayChild;
      TakeFormulaResult(cell);
      cells.StoreFormula();
      return;
    }
  }

  std::string buffer;
  if (!cell.v.empty() && cell.t != XbCellType::InlineStr) {
    switch (cell.t) {
    case XbCellType::B: cells.StoreBoolean(col, row, ReadBoolean(cell.v), xf); break;
    case XbCellType::E: cells.StoreError(col, row, ReadError(cell.v), xf); break;
    case XbCellType::S: {
      int64_t index = XmlStrToIntDef(cell.v, -1);
      if (index < 0 || index >= FManager->SST().Count()) RaiseListIndexError(static_cast<int>(std::min<int64_t>(index, INT32_MAX)));
      cells.StoreSSTIndex(col, row, static_cast<int>(index), xf);
      break;
    }
    case XbCellType::Str: cells.StoreString(col, row, PlainText(cell.v, buffer), xf); break;
    case XbCellType::D: {
      double serial;
      if (DateSerial(cell.v, FDate1904, serial)) cells.StoreFloat(col, row, serial, xf);
      else cells.StoreString(col, row, cell.v, xf);
      break;
    }
    default: cells.StoreFloat(col, row, XmlStrToFloatDef(cell.v), xf); break;
    }
    return;
  }
  if (cell.t == XbCellType::InlineStr && cell.is->WasRead()) {
    const TCT_Rst& is = *cell.is;
    if (is.r.Count() == 0) {
      cells.StoreString(col, row, PlainText(is.t, buffer), xf);
    } else {
      std::string text;
      for (int i = 0; i < is.r.Count(); ++i) text += is.r[i]->t;
      cells.StoreString(col, row, PlainText(text, buffer), xf);
    }
    return;
  }
  cells.StoreBlank(col, row, xf);
}

void TXLSReadXLSX::ReadRow(TCT_Row& row) {
  if (!FRowTouched) {
    FRow = row.r > 0 ? row.r - 1 : FNextRow;
    if (FRow > XLS_MAXROW) throw Exception("Row number " + std::to_string(FRow + 1) + " out of range");
  }
  const bool hadCells = FRowTouched;
  FRowTouched = false;
  FNextRow = FRow + 1;
  const bool plain = row.s == 0 && row.ht == 0 && !row.hidden && !row.customHeight && !row.collapsed &&
                     !row.thickTop && !row.thickBot && !row.ph && row.outlineLevel == 0;
  // A row its cells made, with nothing of its own, already has the default header.
  if (plain && hadCells) return;
  TXLSCellMMU& cells = FWorksheet->Cells();
  cells.SetRowXF(FRow, CheckXF(row.s));
  TXLSRowHeader* header = cells.GetRowHeader(FRow);
  if (row.ht != 0) header->Height = static_cast<uint16_t>(std::clamp(std::lround(row.ht * 20), 0l, 0xFFFEl));
  else header->Height = 0xFFFF;
  header->Flags = static_cast<uint8_t>((row.hidden ? XLSRowFlag::Hidden : 0) | (row.customHeight ? XLSRowFlag::CustomHeight : 0) |
                                       (row.collapsed ? XLSRowFlag::Collapsed : 0) | (row.thickTop ? XLSRowFlag::ThickTop : 0) |
                                       (row.thickBot ? XLSRowFlag::ThickBottom : 0) | (row.ph ? XLSRowFlag::Phonetic : 0));
  header->OutlineLevel = static_cast<uint8_t>(std::clamp(row.outlineLevel, 0, 7));
}

void TXLSReadXLSX::ReadCol(TCT_Col& col) {
  if (col.min < 1 || col.max < col.min || col.max > XLS_MAXCOL + 1)
    throw Exception("Invalid column range " + std::to_string(col.min) + ":" + std::to_string(col.max));
  TWbXF* xf = FManager->StyleSheet().XFs().GetItems(CheckXF(col.style));
  FManager->StyleSheet().XFEditor().UseXF(xf);
  TWbColumn* c = FWorksheet->Columns().Add(xf);
  c->Min = col.min - 1;
  c->Max = col.max - 1;
  c->Width = col.width;
  c->OutlineLevel = col.outlineLevel;
  c->Flags = static_cast<uint8_t>((col.hidden ? TWbColumn::HiddenFlag : 0) | (col.bestFit ? TWbColumn::BestFitFlag : 0) |
                                  (col.customWidth ? TWbColumn::CustomWidthFlag : 0) |
                                  (col.phonetic ? TWbColumn::PhoneticFlag : 0) |
                                  (col.collapsed ? TWbColumn::CollapsedFlag : 0));
}

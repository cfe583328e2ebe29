#pragma once
// What a worksheet of the spreadsheet component shows of its drawing: the
// pictures with their blobs, names and anchors, taken from the BIFF sheet's
// kept drawing after a read, and the cell notes as plain-text comments. The
// BIFF sheet keeps the records themselves; these are views for the model.
#include <cstdint>
#include <string>
#include <vector>

#include "UObject.h"
#include "XLSWorkbook.h"

class TSheetDrawing;

class TXLSSheetDrawing : public TObject {
public:
  // Named "Pict<sheet>_<picture>.<kind>".
  using TPicture = TXLSPicture;

  // The BIFF sheet's drawing whose objects this sheet shows; nullptr in XLSX form.
  void Attach(const TSheetDrawing* drawing) { FBiffDrawing = drawing; }
  const TSheetDrawing* BiffDrawing() const { return FBiffDrawing; }
  std::vector<TPicture> Pictures;

private:
  const TSheetDrawing* FBiffDrawing = nullptr;
};

#pragma once
// A new XLS workbook as the spreadsheet component keeps one: the model root
// in BIFF mode, its sheet list with one sheet, the XLS container and the
// template's styles; the BIFF8 writer is the one RegisterAll() hands in.
// Shared by the writer's tests and its benchmark.
#include <memory>

#include "BIFF_Container.h"
#include "BIFF_Writer.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSWorkbook.h"

class TXLSNewBook : public TWbModel {
public:
  TXLSNewBook() {
    Manager.CreateObjects();
    Manager.SetVersion(xvExcel97);
    Book.SetManager(&Manager);
    Book.CreateObjects();
    Manager.Clear();
    Book.Clear();
    Book.Add();
    auto container = std::make_unique<TBIFFContainer>(&Manager);
    Container = container.get();
    Book.SetBiffContainer(std::move(container));
    TBIFFWriter::UseTemplateStyles(Manager);
  }

  TXLSCellMMU& Cells(int sheet = 0) { return Manager.Worksheets().GetItems(sheet)->Cells(); }
  TWbDataWorksheet& Sheet(int sheet = 0) { return *Manager.Worksheets().GetItems(sheet); }

  class TSheetList : public TXLSWorkbook {
  public:
    using TXLSWorkbook::SetManager;
  };

  TSheetList Book;
  TBIFFContainer* Container = nullptr;
};

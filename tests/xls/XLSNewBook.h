#pragma once
// A new XLS workbook as the spreadsheet component keeps one: the model root
// in BIFF mode, its sheet list with one sheet, the XLS container and the
// template's styles; the BIFF8 writer is the one RegisterAll() hands in.
// Shared by the writer's tests and its benchmark.
#include <memory>
#include <string>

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

// A workbook's sheet list over its model with an empty XLS container, as the
// spreadsheet component keeps them before it reads a file (the reader and
// writer are RegisterAll()'s).
class TXLSReadWriteBook : public TWbModel {
public:
  TXLSReadWriteBook() {
    Manager.CreateObjects();
    Book.SetManager(&Manager);
    Book.CreateObjects();
    Manager.Clear();
    Book.Clear();
    auto owned = std::make_unique<TBIFFContainer>(&Manager);
    Container = owned.get();
    Book.SetBiffContainer(std::move(owned));
  }
  void Load(const std::string& file) {
    Container->SetFilename(file);
    Container->LoadFromFile();
    Book.AfterRead();
  }
  void Save(const std::string& file) {
    Container->SetFilename(file);
    Container->SaveToFile();
  }

  TXLSNewBook::TSheetList Book;
  TBIFFContainer* Container = nullptr;
};

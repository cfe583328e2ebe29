#pragma once
// A stand-in workbook format for the destination's own rules: sheets and cells
// as lines of text behind a ZIP signature, so the component takes it for an
// XLSX package. Registered for one test and removed after it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UFieldType.h"
#include "XLSBook.h"

struct TFakeCell {
  int Col, Row;
  bool Number;
  std::string Text; // the number's text for number cells
  bool operator==(const TFakeCell&) const = default;
};
struct TFakeSheet {
  std::string Name;
  std::vector<TFakeCell> Cells;
  int StoredLastRow = -2; // a stored dimension to read back, -2 for none
  bool operator==(const TFakeSheet&) const = default;
};

// Writes the stand-in file directly.
void WriteFakeBook(const std::string& fileName, const std::vector<TFakeSheet>& sheets);
// Reads the stand-in file directly.
std::vector<TFakeSheet> ReadFakeBook(const std::string& fileName);
// Sheet names in order.
std::vector<std::string> FakeSheetNames(const std::string& fileName);
// The sheet's cells as rows of texts ("" for an empty cell; numbers as "n:<text>").
std::vector<std::vector<std::string>> FakeRows(const std::string& fileName, const std::string& sheet);

class FakeFormat : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::string Dir;

private:
  TXLSBookFormats FSaved;
};

// A file's bytes, read whole.
std::string Bytes(const std::string& file);
// The export's road into an existing workbook: it is read, a sheet of one
// row added (or put in place of the one of that name), and written back.
void AppendOneRow(const std::string& file, const std::string& sheet);
// The path of a workbook among the test data's fixtures.
std::string Fixture(const std::string& name);

// Runs a writer as the engine does: table structure, BeforeWork, records, AfterWork.
struct TExportData {
  std::vector<std::string> Columns;
  std::vector<TFieldType> Types; // empty: no types known
  std::vector<std::vector<std::string>> Rows;
};
class TExcelExportOptions;
// Configures the options' writer for the file as the file destination options do
// and runs it; notices are collected.
// With numbersAsNumbers, a value a database reader holds as a number (an
// integer of at most 15 digits, or a double written in its shortest form) is
// offered to the writer as that number first, as the engine does.
std::vector<std::string> RunExport(TExcelExportOptions& options, const std::string& fileName, const TExportData& data,
                                   bool numbersAsNumbers = false);

// The lines drawing_counts.py prints of each file, by the file's path as
// given: one run, with one LibreOffice start, reads them all. Where the run as
// a whole failed, each file gets the lines that tell why.
std::map<std::string, std::vector<std::string>> DrawingCountLines(const std::vector<std::string>& files);

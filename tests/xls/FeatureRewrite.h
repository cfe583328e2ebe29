#pragma once
// Checks that what a user built into an existing XLS workbook survives when
// the program edits the workbook and writes it back: a case names a fixture,
// an edit made through the program's own roads, and the features (keys of
// tests/support/xls_feature_counts.py's per-sheet view) that must come back.
// Outside readers decide: LibreOffice (through openpyxl) for the features,
// xlrd for rows and names, olefile for the raw records.
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

enum class TBookEdit {
  Rewrite,       // read and written back unchanged
  Append,        // rows appended to Sheet through the Excel destination
  ReplaceSheet,  // Sheet replaced through the Excel destination
  DeleteSheet,   // Sheet deleted from the workbook
};

struct TRewriteCase {
  std::string Name;     // the test's name
  std::string Fixture;  // path under tests/data
  TBookEdit Edit = TBookEdit::Rewrite;
  std::string Sheet;    // the sheet the edit works on
  // Per-sheet facts that must survive, of LibreOffice's view
  // ("conditional_formats", ...) and of xlrd's ("rows", "notes", ...).
  std::vector<std::string> Features;
  // Facts (keys of feature_lines.py) whose value the edit changes on purpose.
  std::map<std::string, std::string> Changed;
  // Byte texts (hex) the edit rewrites on purpose in the kept records of the
  // sheets it leaves alone, each found at least once: the indexes of names
  // that move when names before them go.
  std::vector<std::pair<std::string, std::string>> RecordBytes;
};

// Test names show the case's name.
void PrintTo(const TRewriteCase& c, std::ostream* os);

// The rows the append and replace edits write (a header row comes first on a
// replaced sheet).
constexpr int EditRows = 3;

using TFeatureLines = std::map<std::string, std::string>;

// What tests/xls/feature_lines.py prints for the file; error gets the tools'
// message when they fail (xlrd or LibreOffice could not open the file).
TFeatureLines FeatureLines(const std::string& file, std::string& error);
// The records of the ids (hex, comma-separated) of each worksheet, as
// tests/xls/biff_records.py lists them: sheet name -> "ID DATA" lines.
std::map<std::string, std::vector<std::string>> SheetRecords(const std::string& file, const std::string& ids);
// Copies the fixture into the folder, makes the edit and answers the written file.
std::string ApplyEdit(const TRewriteCase& c, const std::string& dir);
// The feature facts of every sheet the edit did not touch are as before; a
// replaced sheet has none; the sheet order, rows and names follow the edit.
void ExpectFeaturesSurvive(const TRewriteCase& c, const TFeatureLines& before, const TFeatureLines& after);

#define REQUIRE_FEATURE_READERS()                                                                       \
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, xlrd, olefile, shutil, sys; "                   \
               "sys.exit(shutil.which(\"soffice\") is None)'",                                         \
               "LibreOffice with Python's openpyxl, xlrd and olefile")

/*
 * Builds small workbooks in memory, saves them through the BIFF writer and checks the bytes that
 * come out. The usual path is TWriterBook to fill and save the model, WorkbookStream to take the
 * stream out of the compound file, Records to cut it up, then RecordsOfSheet and Select to narrow
 * it down to the payloads compared by byte offset. Other tests read the saved file back with
 * TXLSReadWriteBook or hand it to outside programs, xlrd, ssconvert and msoffcrypto, behind a
 * check that the tool is there. A save reflects the model as it stands at that moment, so several
 * tests change the model and save again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_Utils.h"
#include "BIFF_Writer.h"
#include "CompoundFile.h"
#include "TestSupport.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSNewBook.h"
#include "XLSWorkbook.h"

namespace {

// Data is the payload without the 4-byte header, so the offsets in the tests count from the first
// payload byte, which lies at Position + 4 in the stream.
struct TWrittenRecord {
  uint16_t Id;
  std::vector<uint8_t> Data;
  int Position;  // of the header in the stream

  // Little-endian: the bytes 34 12 give 0x1234. Data.at throws when the offset lies past the
  // payload, so a record that is too short fails the test instead of yielding stray bytes.
  uint16_t Word(int at) const { return static_cast<uint16_t>(Data.at(at) | Data.at(at + 1) << 8); }
  // Low word first. The high word is widened to 32 bits unsigned before the shift, since a word of
  // 0x8000 or more shifted as an int would run into the sign bit.
  uint32_t Long(int at) const { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }
  // Copied with memcpy because the number sits at an unaligned offset, such as 6 in a cell record.
  // The caller must pass an offset with 8 payload bytes from there on.
  double Double(int at) const {
    double d;
    std::memcpy(&d, Data.data() + at, 8);
    return d;
  }
};

// The new workbook with what the tests ask of it.
struct TWriterBook : TXLSNewBook {
  // A cell format of the model: font, number format and the rest default.
  int AddXF(int numFmt = 0, TWbFont* font = nullptr) {
    // The defaults are set first so that the font and number format given here replace them.
    // Returns the model's index, which is not the one in the file: a format added this way is
    // written one position lower, as the tests' xf - 1 shows, while model format 0 becomes XF 15.
    TWbDataStyleSheet& ss = Manager.StyleSheet();
    TWbXF* xf = ss.XFs().Add();
    ss.SetXFDefaults(*xf);
    // Position 1 of the font list is the one written as font 0 of the file; position 0 is the
    // model's own default entry and has no record of its own.
    xf->SetFont(font ? font : ss.Fonts().GetItems(1));
    xf->SetNumberFormat(ss.NumberFormats().GetItems(numFmt));
    return xf->Index;
  }

  // Returns the bytes of the whole compound file, so WorkbookStream has to unpack them before
  // Records can walk them. The string is a copy that outlives the local stream.
  std::string Save() {
    TMemoryStream stream;
    Container->SaveToStream(&stream);
    return std::string(stream.View());
  }

  // Asking for the test folder empties it, so a file from an earlier call is gone after the next
  // one; read it before saving again. The name stays set on the container, and a later
  // Container->SaveToFile writes to the same path.
  std::string SaveToFile(const std::string& name) {
    const std::string file = MakeTestDir("writer") + "/" + name;
    Container->SetFilename(file);
    Container->SaveToFile();
    return file;
  }
};

// The argument is the content of a compound file, not its path; for a file on disk pass
// ReadAll(path). A missing stream throws, which ends the test with a readable message.
std::string WorkbookStream(const std::string& file) {
  TCompoundFile cfb;
  cfb.LoadFromBytes(file);
  const TCfbEntry* stream = cfb.Root().Find("Workbook");
  if (!stream) throw std::runtime_error("no Workbook stream");
  return stream->Data;
}

// Opened in binary so that no byte is translated on the way. A file that can't be opened gives an
// empty string.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Walks the stream by the record headers, a 16-bit id and a 16-bit payload length, both
// little-endian. The header 09 08 10 00 is id 0x0809 with 16 bytes of payload, and the next header
// follows 20 bytes on. It expects whole records and stops when fewer than 4 bytes are left.
std::vector<TWrittenRecord> Records(const std::string& stream) {
  std::vector<TWrittenRecord> out;
  std::size_t at = 0;
  while (at + 4 <= stream.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data() + at);
    const uint16_t id = static_cast<uint16_t>(p[0] | p[1] << 8);
    const uint16_t length = static_cast<uint16_t>(p[2] | p[3] << 8);
    out.push_back({id, std::vector<uint8_t>(p + 4, p + 4 + length), static_cast<int>(at)});
    at += 4 + length;
  }
  return out;
}

// Keeps the stream's order. The result is empty when there is no such record, so callers check the
// size first or use at(0), which throws.
std::vector<TWrittenRecord> Select(const std::vector<TWrittenRecord>& records, uint16_t id) {
  std::vector<TWrittenRecord> out;
  for (const TWrittenRecord& r : records)
    if (r.Id == id) out.push_back(r);
  return out;
}

// The records of sheet n (its BOF to its EOF).
std::vector<TWrittenRecord> RecordsOfSheet(const std::vector<TWrittenRecord>& records, int n) {
  // The first BOF opens the globals and brings the count to 0, so sheet n is the stretch where the
  // count is n + 1: sheet 0 after the second BOF. With n = -1 the same test picks the globals. It
  // relies on one BOF per sheet, with no substream nested inside.
  int bofs = -1;
  std::vector<TWrittenRecord> out;
  for (const TWrittenRecord& r : records) {
    if (r.Id == 0x0809) ++bofs;
    if (bofs == n + 1) out.push_back(r);
  }
  return out;
}

// The command's output, with its exit status appended when it failed.
std::string RunCommand(const std::string& command) {
  // The status line makes a failure visible even when the command printed nothing, so comparing
  // the output with an empty string also checks the exit code.
  std::string out;
  const int status = CaptureOutput(command, out);
  if (status != 0) out += "\n(exit " + std::to_string(status) + ")";
  return out;
}

// A set, so the order of the lines and repeated lines are lost; count(line) then asks for a match
// of the whole line, not of a part of it.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The file name is quoted for the shell, and the error output is joined to the normal one so that
// a Python traceback shows up in the message of the failing check.
std::string XlsDump(const std::string& file, bool cellsOnly = false) {
  return RunCommand("/usr/bin/python3 '" XLS_TEST_DIR "/xls_dump.py' '" + file + "'" + (cellsOnly ? " --cells-only" : "") +
             " 2>&1");
}

// Asks the same interpreter that XlsDump runs; another python3 on the path could have a different
// set of modules.
#define REQUIRE_XLRD() REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd'", "Python's xlrd")

}  // namespace

// ---------------------------------------------------------------------------
// Values

TEST(BIFFWriter, NumbersGetTheRKFormOnlyWhenItGivesBackTheSameDouble) {
  // HasRK false means that the number must go out as a full 8-byte NUMBER; RK is then not
  // compared.
  struct TCase {
    double Value;
    bool HasRK;
    uint32_t RK;
  };
  // An RK value holds the top 30 bits of a double, or a 30-bit signed integer when bit 1 is set;
  // bit 0 means that the value was multiplied by 100. 12.34 becomes 1234.0, whose high half
  // 0x40934800 gets bit 0: 0x40934801. 123456789 loses bits as a short double and goes as an
  // integer: 0x075BCD15 shifted left by 2, plus 2, is 0x1D6F3456. 536870911 is the largest such
  // integer; one more fits the double form again.
  const TCase cases[] = {
      {1, true, 0x3FF00000},         {-3.5, true, 0xC00C0000},       {0.01, true, 0x3FF00001},
      {12.34, true, 0x40934801},     {123456789, true, 0x1D6F3456},  {536870911, true, 0x7FFFFFFE},
      {536870912, true, 0x41C00000}, {0.000015, false, 0},           {0, true, 0},
      {-536870912, true, 0xC1C00000}, {1e300, false, 0},             {0.1, true, 0x40240001},
      {NAN, false, 0},               {INFINITY, false, 0},
  };
  for (const TCase& c : cases) {
    // Preset to a value that is not among the expected ones, so that an encoder that answers true
    // without filling rk fails the comparison.
    uint32_t rk = 0xDEADBEEF;
    EXPECT_EQ(TBIFFWriter::EncodeRK(c.Value, rk), c.HasRK) << c.Value;
    if (c.HasRK) {
      EXPECT_EQ(rk, c.RK) << c.Value;
      // Compared for exact equality, not for nearness: a number that comes back one bit off would
      // change the user's data on each save.
      EXPECT_EQ(BIFF_Utils::DecodeRK(rk), c.Value) << c.Value;
    }
  }
  // Values whose x 100 integer form would decode to a neighbouring double.
  for (double v : {1.1, 2.675, 1234567.89, -0.07, 5e-324}) {
    // Whether these values get an RK form is left open. What is required is that a form, once
    // accepted, decodes to the very same double.
    uint32_t rk = 0;
    if (TBIFFWriter::EncodeRK(v, rk)) {
      EXPECT_EQ(BIFF_Utils::DecodeRK(rk), v) << v;
    }
  }
}

// Turns each cell record into one line of text, so that a single comparison covers kinds, order,
// places and values. Packing needs neighbouring columns of the same kind: a gap or another kind of
// cell ends the run.
TEST(BIFFWriter, CellRecordsPackBlanksAndNumbersOfARow) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  // Row 0: three blanks in columns 2-4.
  for (int c = 2; c <= 4; ++c) cells.StoreBlank(c, 0, 0);
  // Row 1: blanks in columns 2 and 4 with a gap.
  cells.StoreBlank(2, 1, 0);
  cells.StoreBlank(4, 1, 0);
  // Row 2: a blank, a number, a blank: the number waits for the row's end.
  cells.StoreBlank(1, 2, 0);
  cells.StoreFloat(2, 2, 7, 0);
  cells.StoreBlank(3, 2, 0);
  // Row 3: numbers, one without an RK form, a text, a boolean and an error.
  cells.StoreFloat(0, 3, 1, 0);
  cells.StoreFloat(1, 3, 2.5, 0);
  // Has no RK form and therefore ends the run of packed numbers: columns 0 and 1 go out as one
  // MULRK, this one as a NUMBER.
  cells.StoreFloat(2, 3, 0.000015, 0);
  cells.StoreString(3, 3, "x", 0);
  cells.StoreBoolean(4, 3, true, 0);
  cells.StoreError(5, 3, errDiv0, 0);
  // Goes out with code 42 (0x2A), the same code errNA gets, as the expected list shows.
  cells.StoreError(6, 3, errGettingData, 0);

  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  std::vector<std::string> cellRecords;
  for (const TWrittenRecord& r : sheet) {
    char text[64];
    switch (r.Id) {
      case 0x00BE:
        // The packed records start with the row and the first column and end with the last column,
        // hence the word two bytes before the end of the payload. In between come a format per
        // cell and, in MULRK, its number.
        std::snprintf(text, sizeof text, "MULBLANK %d %d-%d", r.Word(0), r.Word(2), r.Word(r.Data.size() - 2));
        break;
      case 0x0201: std::snprintf(text, sizeof text, "BLANK %d %d", r.Word(0), r.Word(2)); break;
      // The single-cell records share one layout: row at 0, column at 2, format at 4 and the value
      // from 6 on. The check of Word(4) below relies on it, and also holds for the packed ones,
      // whose first format is at 4 too.
      case 0x027E: std::snprintf(text, sizeof text, "RK %d %d %08X", r.Word(0), r.Word(2), r.Long(6)); break;
      case 0x00BD:
        std::snprintf(text, sizeof text, "MULRK %d %d-%d", r.Word(0), r.Word(2), r.Word(r.Data.size() - 2));
        break;
      case 0x0203: std::snprintf(text, sizeof text, "NUMBER %d %d %g", r.Word(0), r.Word(2), r.Double(6)); break;
      case 0x00FD: std::snprintf(text, sizeof text, "LABELSST %d %d %u", r.Word(0), r.Word(2), r.Long(6)); break;
      case 0x0205:
        // Byte 6 is the value or the error code, byte 7 tells them apart: 0 for a boolean, 1 for
        // an error.
        std::snprintf(text, sizeof text, "BOOLERR %d %d %d %d", r.Word(0), r.Word(2), r.Data[6], r.Data[7]);
        break;
      default: continue;
    }
    cellRecords.push_back(text);
    // Every cell record carries the default cell format XF 15.
    EXPECT_EQ(r.Word(4), 15) << text;
  }
  // The order is that of the stream, not of the columns: in row 2 the blanks of columns 1 and 3
  // precede the number of column 2. Those two blanks stay single because the number stands between
  // them.
  const std::vector<std::string> expected = {
      "MULBLANK 0 2-4", "BLANK 1 2",   "BLANK 1 4",        "BLANK 2 1",    "BLANK 2 3",
      "RK 2 2 401C0000", "MULRK 3 0-1", "NUMBER 3 2 1.5e-05", "LABELSST 3 3 0", "BOOLERR 3 4 1 0",
      "BOOLERR 3 5 7 1", "BOOLERR 3 6 42 1",
  };
  EXPECT_EQ(cellRecords, expected);
}

TEST(BIFFWriter, EveryCellOfARowKeepsItsFormatValueAndPlace) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  // Two formats, so that a packed record that repeats its first format or shifts formats by one
  // cell is caught.
  const int odd = b.AddXF(), even = b.AddXF();
  // Row 0: numbers in columns 250-260 alternating two formats: the cells past
  // column 255 are left out, the others form one MULRK.
  for (int c = 250; c <= 260; ++c) cells.StoreFloat(c, 0, c, c % 2 ? odd : even);
  // Shared strings beyond the 65,536th, added through cells past the last
  // column so that only the row 1 cells reach the file.
  for (int i = 0; i < 65537; ++i) cells.StoreString(300, 2 + i, "s" + std::to_string(i), 0);
  // Row 1: texts with formats, a number, a formula between numbers, formatted blanks.
  cells.StoreString(0, 1, "s65536", odd);
  cells.StoreString(1, 1, "s1", even);
  cells.StoreFloat(2, 1, 0.5, odd);
  TXLSFormulaHelper& f = cells.FormulaHelper();
  // The tokens of the constant 1: an integer token followed by the 16-bit value, low byte first.
  const uint8_t one[] = {0x1E, 1, 0};
  // The helper belongs to the cell store and is reused, so it is cleared before each formula; a
  // format or area left from an earlier one would otherwise go into this cell.
  f.Clear();
  f.Col = 3;
  f.Row = 1;
  f.XF = even;
  f.SetPtgs(one, sizeof one);
  f.SetFloatResult(1);
  cells.StoreFormula();
  // The formula in column 3 splits the numbers of columns 2 and 4, so each is expected as an RK
  // record of its own.
  cells.StoreFloat(4, 1, 2, 0);
  cells.StoreBlank(5, 1, odd);
  cells.StoreBlank(6, 1, even);

  // The expected lines use the writer's own mapping from model to file index, so this test does
  // not depend on how many formats the template brings along.
  const uint16_t oddXF = TBIFFWriter::XFIndex(odd), evenXF = TBIFFWriter::XFIndex(even);
  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  std::vector<std::string> got;
  for (const TWrittenRecord& r : sheet) {
    char text[96];
    switch (r.Id) {
      case 0x00BD: {  // MULRK: every cell's format and number
        std::string t = "MULRK " + std::to_string(r.Word(0)) + " " + std::to_string(r.Word(2));
        // A payload is 4 bytes of place, 6 bytes per cell and 2 bytes of last column. For the six
        // cells here that is 42: with i = 5 the bound is 40 <= 40, with i = 6 it is 46 and the
        // loop ends before it takes the last column for a cell.
        for (std::size_t i = 0; 6 + 6 * i + 4 <= r.Data.size() - 2; ++i) {
          uint32_t rk = r.Long(static_cast<int>(6 + 6 * i));
          t += " " + std::to_string(r.Word(static_cast<int>(4 + 6 * i))) + ":" + std::to_string(BIFF_Utils::DecodeRK(rk));
        }
        got.push_back(t + " -" + std::to_string(r.Word(static_cast<int>(r.Data.size() - 2))));
        continue;
      }
      case 0x00BE:
        // Laid out for a run of exactly two cells: formats at 4 and 6, last column at 8.
        std::snprintf(text, sizeof text, "MULBLANK %d %d %d %d -%d", r.Word(0), r.Word(2), r.Word(4), r.Word(6),
                      r.Word(8));
        break;
      case 0x027E:
        std::snprintf(text, sizeof text, "RK %d %d %d %g", r.Word(0), r.Word(2), r.Word(4),
                      BIFF_Utils::DecodeRK(r.Long(6)));
        break;
      case 0x00FD: std::snprintf(text, sizeof text, "LABELSST %d %d %d %u", r.Word(0), r.Word(2), r.Word(4), r.Long(6)); break;
      case 0x0006: std::snprintf(text, sizeof text, "FORMULA %d %d %d %g", r.Word(0), r.Word(2), r.Word(4), r.Double(6)); break;
      default: continue;
    }
    got.push_back(text);
  }
  auto x = [](uint16_t v) { return std::to_string(v); };
  // The text s65536 has index 65536, which doesn't fit in 16 bits, so an index cut to a word would
  // show up as 0. Both texts in row 1 were already in the table and take the index they had.
  const std::vector<std::string> expected = {
      "MULRK 0 250 " + x(evenXF) + ":250.000000 " + x(oddXF) + ":251.000000 " + x(evenXF) + ":252.000000 " + x(oddXF) +
          ":253.000000 " + x(evenXF) + ":254.000000 " + x(oddXF) + ":255.000000 -255",
      "LABELSST 1 0 " + x(oddXF) + " 65536",
      "LABELSST 1 1 " + x(evenXF) + " 1",
      "RK 1 2 " + x(oddXF) + " 0.5",
      "FORMULA 1 3 " + x(evenXF) + " 1",
      "RK 1 4 15 2",
      "MULBLANK 1 5 " + x(oddXF) + " " + x(evenXF) + " -6",
  };
  EXPECT_EQ(got, expected);
}

TEST(BIFFWriter, CellsBeyondTheFileLimitsAreLeftOut) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  // The last cell the format can hold, column 255 of row 65535. The three after it each break one
  // limit.
  cells.StoreFloat(255, 65535, 1, 0);
  cells.StoreFloat(256, 0, 2, 0);
  cells.StoreFloat(0, 65536, 3, 0);
  cells.StoreFloat(0, 69999, 4, 0);
  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  const std::vector<TWrittenRecord> rks = Select(sheet, 0x027E);
  ASSERT_EQ(rks.size(), 1u);
  EXPECT_EQ(rks[0].Word(0), 65535);
  EXPECT_EQ(rks[0].Word(2), 255);
  // Rows past the limit get no ROW record; row 0 has one for the cell that is left out.
  std::vector<int> rows;
  // Word 4 is the column after the last used one, so 256 is the highest value it can take even
  // though a cell was stored in column 256.
  for (const TWrittenRecord& r : Select(sheet, 0x0208)) {
    rows.push_back(r.Word(0));
    EXPECT_EQ(r.Word(4), 256);  // the used area reaches past column 255
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 65535}));
  const TWrittenRecord dimensions = Select(sheet, 0x0200).at(0);
  // First row and the row after the last as 32-bit numbers, then the same for columns as words.
  // The row end of 65536 is the reason for 32 bits.
  EXPECT_EQ(dimensions.Long(0), 0u);
  EXPECT_EQ(dimensions.Long(4), 65536u);
  EXPECT_EQ(dimensions.Word(8), 0);
  EXPECT_EQ(dimensions.Word(10), 256);
}

TEST(BIFFWriter, RowAndColumnRecordsCarryTheirOptions) {
  TWriterBook b;
  TWbDataWorksheet& ws = b.Sheet();
  TXLSCellMMU& cells = b.Cells();
  cells.StoreFloat(0, 3, 1, 0);
  TXLSRowHeader* h = cells.GetRowHeader(3);
  h->Height = 300;
  h->Flags = XLSRowFlag::Hidden;
  const int xf = b.AddXF(14);
  // Row 5 has no cells. Its format, height flag and outline level alone are enough to give it a
  // ROW record.
  cells.SetRowXF(5, xf);
  cells.GetRowHeader(5)->OutlineLevel = 2;
  cells.GetRowHeader(5)->Flags = XLSRowFlag::Collapsed | XLSRowFlag::CustomHeight;

  TWbXF* columnXF = b.Manager.StyleSheet().XFs().GetItems(xf);
  TWbColumn* c1 = ws.Columns().Add(columnXF);
  c1->Min = 1;
  c1->Max = 2;
  c1->Width = 12.5;
  c1->OutlineLevel = 2;
  c1->Flags = TWbColumn::HiddenFlag | TWbColumn::CustomWidthFlag;
  TWbColumn* c2 = ws.Columns().Add(nullptr);
  // Lies wholly past the last column of the format. It isn't dropped but drawn in to 255-255, as
  // the second COLINFO below shows.
  c2->Min = 300;
  c2->Max = 400;
  c2->Width = 3;
  c2->Flags = TWbColumn::CollapsedFlag;

  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  const std::vector<TWrittenRecord> rows = Select(sheet, 0x0208);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Word(6), 300);
  // 0x0100 is set in both rows and 0x0020 is the hidden bit. The height of 300 does not by itself
  // set the custom-height bit 0x0040, which comes from the row's flag.
  EXPECT_EQ(rows[0].Word(12), 0x0120);
  EXPECT_EQ(rows[0].Word(14), 15);
  EXPECT_EQ(rows[1].Word(0), 5);
  EXPECT_EQ(rows[1].Word(6), 300);  // the cell store's default row height
  // From left to right: the base bit, the row has a format of its own, custom height, collapsed,
  // and outline level 2 in the low bits.
  EXPECT_EQ(rows[1].Word(12), 0x0100 | 0x0080 | 0x0040 | 0x0010 | 2);
  EXPECT_EQ(rows[1].Word(14), xf - 1);

  const std::vector<TWrittenRecord> cols = Select(sheet, 0x007D);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].Word(0), 1);
  EXPECT_EQ(cols[0].Word(2), 2);
  // Widths are stored in 1/256 of a character but computed with 255: 12.5 x 255 is 3187.5, rounded
  // up to 3188.
  EXPECT_EQ(cols[0].Word(4), 3188);  // 12.5 x 255
  EXPECT_EQ(cols[0].Word(6), xf - 1);
  // Outline level 2 sits in bits 8 to 10 and gives 0x0200; the low bits add custom width (2) and
  // hidden (1).
  EXPECT_EQ(cols[0].Word(8), 0x0203);
  EXPECT_EQ(cols[1].Word(0), 255);
  EXPECT_EQ(cols[1].Word(2), 255);
  EXPECT_EQ(cols[1].Word(4), 765);
  EXPECT_EQ(cols[1].Word(6), 15);
  EXPECT_EQ(cols[1].Word(8), 0x1000);  // collapsed

  // The gutter record counts one more than the deepest outline level: level 2 gives 3, for rows
  // and columns alike.
  const TWrittenRecord guts = Select(sheet, 0x0080).at(0);
  EXPECT_EQ(guts.Word(4), 3);
  EXPECT_EQ(guts.Word(6), 3);
}

TEST(BIFFWriter, FormulasCarryTheirTokensAndArrayConstantsFollowThem) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  TXLSFormulaHelper& f = cells.FormulaHelper();
  // =1+2 with a number result.
  const uint8_t plus[] = {0x1E, 1, 0, 0x1E, 2, 0, 0x03};
  // Each formula starts from a cleared helper, since one object is filled again for every cell in
  // this test.
  f.Clear();
  f.Col = 0;
  f.Row = 0;
  f.SetPtgs(plus, sizeof plus);
  f.SetFloatResult(3);
  cells.StoreFormula();
  // A string result is followed by STRING.
  f.Clear();
  f.Col = 1;
  f.Row = 0;
  f.SetPtgs(plus, sizeof plus);
  f.SetStringResult("abc");
  cells.StoreFormula();
  // An ordinary formula with an array constant {1,2}: ptgArray, then the constant.
  const uint8_t withArray[] = {0x60, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x00,
                               0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40};
  f.Clear();
  f.Col = 2;
  f.Row = 0;
  // The first 8 bytes are tokens, the rest is the array constant. The two lengths are passed apart
  // because the length word in the record counts the tokens alone.
  f.SetPtgsEx(withArray, 8, sizeof withArray - 8);
  f.SetFloatResult(1);
  cells.StoreFormula();
  // An array formula over A2:B3 whose tokens carry the same constant.
  f.Clear();
  f.Col = 0;
  f.Row = 1;
  f.FormulaType = xcftArray;
  f.SetRefArea(0, 1, 2, 1);
  // Comes out as the option word of the ARRAY record, checked below at offset 6.
  f.Options = TXLSFormulaHelper::OptCa;
  f.SetPtgsEx(withArray, 8, sizeof withArray - 8);
  f.SetErrorResult(errNA);
  cells.StoreFormula();

  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  const std::vector<TWrittenRecord> formulas = Select(sheet, 0x0006);
  ASSERT_EQ(formulas.size(), 4u);
  // A FORMULA payload has the cached result in the 8 bytes from offset 6, the token length at 20
  // and the tokens from 22 on.
  EXPECT_EQ(formulas[0].Double(6), 3);
  EXPECT_EQ(formulas[0].Word(20), sizeof plus);
  EXPECT_EQ(std::vector<uint8_t>(formulas[0].Data.begin() + 22, formulas[0].Data.end()),
            std::vector<uint8_t>(std::begin(plus), std::end(plus)));
  // A result that is not a number is marked by 0xFFFF in the last word of the 8 result bytes; byte
  // 6 then tells its kind, 0 for a text. The text itself doesn't fit here and goes into the STRING
  // record.
  EXPECT_EQ(formulas[1].Data[6], 0);
  EXPECT_EQ(formulas[1].Word(12), 0xFFFF);
  // The length counts the 8 token bytes, yet the payload goes on with the constant. A reader finds
  // it by the array token, not by the length.
  EXPECT_EQ(formulas[2].Word(20), 8);
  EXPECT_EQ(formulas[2].Data.size(), 22u + sizeof withArray);
  EXPECT_EQ(std::vector<uint8_t>(formulas[2].Data.begin() + 22, formulas[2].Data.end()),
            std::vector<uint8_t>(std::begin(withArray), std::end(withArray)));
  // The array master points at itself and the ARRAY record holds tokens and constants.
  EXPECT_EQ(formulas[3].Data[6], 2);
  // Byte 6 gives the kind, 2 for an error, and byte 8 the error code, 0x2A for errNA.
  EXPECT_EQ(formulas[3].Data[8], 0x2A);
  // Taken from offset 20: token length 5, then a token that refers to row 1, column 0, which is
  // this very cell. Cells of an array formula find the ARRAY record through that reference.
  EXPECT_EQ(std::vector<uint8_t>(formulas[3].Data.begin() + 20, formulas[3].Data.end()),
            (std::vector<uint8_t>{5, 0, 0x01, 1, 0, 0, 0}));
  const std::vector<TWrittenRecord> strings = Select(sheet, 0x0207);
  ASSERT_EQ(strings.size(), 1u);
  // Length 3, then an option byte of 1 for 16-bit characters: the text is written wide although
  // all of it would fit in 8 bits.
  EXPECT_EQ(strings[0].Data, (std::vector<uint8_t>{3, 0, 1, 'a', 0, 'b', 0, 'c', 0}));
  const std::vector<TWrittenRecord> arrays = Select(sheet, 0x0221);
  ASSERT_EQ(arrays.size(), 1u);
  const TWrittenRecord& a = arrays[0];
  // The area comes first, the rows as two words and then the columns as two bytes: rows 1 to 2,
  // columns 0 to 1, which is A2:B3. The token length follows at 12 and the tokens at 14.
  EXPECT_EQ(a.Word(0), 1);
  EXPECT_EQ(a.Word(2), 2);
  EXPECT_EQ(a.Data[4], 0);
  EXPECT_EQ(a.Data[5], 1);
  EXPECT_EQ(a.Word(6), 1);
  EXPECT_EQ(a.Word(12), 8);
  EXPECT_EQ(std::vector<uint8_t>(a.Data.begin() + 14, a.Data.end()),
            std::vector<uint8_t>(std::begin(withArray), std::end(withArray)));
}

// ---------------------------------------------------------------------------
// Shared strings

namespace {

// The SST record and its CONTINUE records joined: payloads and where each
// record started in the stream.
struct TSSTParts {
  // The SST record is the first element and its CONTINUE records follow in stream order; the list
  // is empty when the stream has no SST.
  std::vector<TWrittenRecord> Parts;
  TWrittenRecord ExtSST;
};

TSSTParts SSTParts(const std::vector<TWrittenRecord>& records) {
  TSSTParts out;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].Id == 0x00FC) {
      out.Parts.push_back(records[i]);
      // A CONTINUE belongs to the record it directly follows, so the run ends at the first record
      // with another id.
      for (std::size_t k = i + 1; k < records.size() && records[k].Id == 0x003C; ++k) out.Parts.push_back(records[k]);
      for (std::size_t k = i + 1; k < records.size(); ++k)
        if (records[k].Id == 0x00FF) {
          out.ExtSST = records[k];
          break;
        }
      break;
    }
  return out;
}

// Reads the strings back as a reader must: a continued character block
// starts with a fresh option byte. pairsCut counts the strings continued
// between the two halves of a surrogate pair.
std::vector<std::u16string> ReadSST(const TSSTParts& sst, int* pairsCut = nullptr) {
  std::vector<std::u16string> strings;
  // Starts past the two 32-bit counts at the head of the SST record, the references in total and
  // the strings in the table.
  std::size_t part = 0, at = 8;
  // Steps into the next record when the current one is used up. It takes no option byte there, so
  // it suits headers and formatting runs; the character loop has to look for the boundary itself
  // before it calls this.
  auto byte = [&]() -> uint8_t {
    while (at >= sst.Parts[part].Data.size()) {
      ++part;
      at = 0;
    }
    return sst.Parts[part].Data[at++];
  };
  const uint32_t count = sst.Parts[0].Long(4);
  for (uint32_t k = 0; k < count; ++k) {
    const int len = byte() | byte() << 8;
    uint8_t option = byte();
    int runs = 0;
    if (option & 8) runs = byte() | byte() << 8;
    std::u16string s;
    for (int i = 0; i < len; ++i) {
      // Tested before each character: the first byte of the new record is an option byte and not
      // text. It may also switch the rest of the string between 8-bit and 16-bit characters.
      if (at >= sst.Parts[part].Data.size()) {
        // A last character in D800-DBFF is the first half of a pair, so its second half would lie
        // in the next record.
        if (pairsCut && !s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) ++*pairsCut;
        ++part;
        at = 0;
        option = byte();
      }
      s.push_back(option & 1 ? static_cast<char16_t>(byte() | byte() << 8) : byte());
    }
    // Formatting runs follow the characters, 4 bytes each. They are passed over so that the next
    // string starts at the right place.
    for (int i = 0; i < 4 * runs; ++i) byte();
    strings.push_back(s);
  }
  return strings;
}

}  // namespace

TEST(BIFFWriter, AnEmptyTableWritesEmptySSTAndEXTSST) {
  TWriterBook b;
  const TSSTParts sst = SSTParts(Records(WorkbookStream(b.Save())));
  ASSERT_EQ(sst.Parts.size(), 1u);
  // Both counts are zero and nothing follows. The EXTSST still names a bucket size of 8, with no
  // entries after it.
  EXPECT_EQ(sst.Parts[0].Data, std::vector<uint8_t>(8, 0));
  EXPECT_EQ(sst.ExtSST.Data, (std::vector<uint8_t>{8, 0}));
}

TEST(BIFFWriter, SharedStringsSplitAtTheRecordBoundaryWithAFreshOptionByte) {
  // Wide and 8-bit strings placed so that each crosses a boundary. A filler
  // of F 8-bit characters leaves 8213 - F bytes in the SST record; with
  // fewer than 16 the next string starts in a CONTINUE record.
  struct TCase {
    int FirstLength;  // 8-bit characters of a filler string
    bool Wide;
    int Length;
  };
  // With 8197 there are 16 bytes free and 13 after the string header: six wide characters take 12
  // and one byte stays unused. With 8196 seven characters fill the record to 8224. With 8190 an
  // 8-bit string is split, 9000 wide characters run over more than one CONTINUE, and 8201 leaves
  // 12 bytes, too few to start a string.
  const TCase cases[] = {{8197, true, 40}, {8196, true, 40}, {8190, false, 41}, {8150, true, 3000}, {3, true, 9000}, {8201, true, 40}};
  for (const TCase& c : cases) {
    TWriterBook b;
    TWbDataSST& sst = b.Manager.SST();
    const std::string filler(static_cast<std::size_t>(c.FirstLength), 'f');
    std::u16string second;
    // The characters change along the string, so one lost or written twice at the boundary shows
    // up in the comparison.
    for (int i = 0; i < c.Length; ++i) second.push_back(static_cast<char16_t>(c.Wide ? 0x0400 + i % 64 : 'a' + i % 26));
    sst.AppendString(filler);
    sst.AppendString(UUnicode::Utf16ToUtf8(second));
    // A string after the split one: it is read correctly only if the split string ended at the
    // right byte.
    sst.AppendString("tail");
    const TSSTParts parts = SSTParts(Records(WorkbookStream(b.Save())));
    ASSERT_GE(parts.Parts.size(), 2u) << c.FirstLength;
    // 8224 bytes is the largest payload of a BIFF8 record.
    for (const TWrittenRecord& r : parts.Parts) EXPECT_LE(r.Data.size(), 8224u);
    // Bytes left for the second string's characters after its 3-byte header.
    const int free = 8213 - c.FirstLength;
    const int left = free - 3;
    if (free >= 16 && c.Wide && left < c.Length * 2) {
      // A 16-bit character is not cut in half, so an odd number of bytes left leaves the last one
      // unused and the record one byte short of full.
      EXPECT_EQ(parts.Parts[0].Data.size(), left % 2 ? 8223u : 8224u) << c.FirstLength;
      EXPECT_EQ(parts.Parts[1].Data[0], 1);
    }
    if (free < 16) {
      EXPECT_EQ(static_cast<int>(parts.Parts[0].Data.size()), 8224 - free);
      // The first word of the CONTINUE is the string's length and not an option byte: the string
      // starts here and was not split.
      EXPECT_EQ(parts.Parts[1].Word(0), c.Length);  // the whole string in the CONTINUE
    }
    if (!c.Wide && left < c.Length) {
      EXPECT_EQ(parts.Parts[1].Data[0], 0);
    }
    const std::vector<std::u16string> strings = ReadSST(parts);
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0].size(), filler.size());
    EXPECT_EQ(strings[1], second) << c.FirstLength;
    EXPECT_EQ(strings[2], u"tail");
  }
}

// Texts of emoji (surrogate pairs) after a filler string, compressed or
// wide, that puts the record boundary at either half of a pair, with or
// without one character before the emoji; and texts of 7,000 emoji that go
// on over two CONTINUE records. xlrd and our reader read every text back.
TEST(BIFFWriter, ASurrogatePairIsNeverCutBetweenTwoRecords) {
  REQUIRE_XLRD();
  struct TCase {
    std::string Filler;
    int Prefix;  // characters before the emoji
    int Emoji;
  };
  std::vector<TCase> cases;
  for (const std::string& filler : {std::string(8100, 'f'), std::string(8101, 'f'), UUnicode::Utf16ToUtf8(std::u16string(4050, u'\u0436')),
                                    UUnicode::Utf16ToUtf8(std::u16string(4051, u'\u0436'))})
    for (int prefix : {0, 1}) cases.push_back({filler, prefix, 100});
  // With no filler the text is the first string of the table. 7,000 emoji are 28,000 bytes, so
  // several boundaries fall inside one string.
  for (int prefix : {0, 1}) cases.push_back({"", prefix, 7000});
  int straddled = 0;  // cases whose first boundary falls inside a pair where the bytes end
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.Filler.size()) + "/" + std::to_string(c.Prefix) + "/" + std::to_string(c.Emoji);
    std::u16string text(static_cast<std::size_t>(c.Prefix), u'p');
    for (int i = 0; i < c.Emoji; ++i) {
      const char32_t emoji = U'\U0001F600' + static_cast<char32_t>(i % 64);
      // The usual split of a code point above U+FFFF: for U+1F600 the rest 0xF600 gives 0x3D in
      // the upper ten bits and 0x200 in the lower, so D83D and DE00.
      text.push_back(static_cast<char16_t>(0xD800 + ((emoji - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((emoji - 0x10000) & 0x3FF)));
    }
    const std::string utf8 = UUnicode::Utf16ToUtf8(text);
    const std::u16string filler = UUnicode::Utf8ToUtf16(c.Filler);
    const bool wideFiller = std::any_of(filler.begin(), filler.end(), [](char16_t u) { return u > 0xFF; });
    const int fillerBytes = filler.empty() ? 0 : 3 + static_cast<int>(filler.size()) * (wideFiller ? 2 : 1);
    // The text's characters start after the counts, the filler and its own
    // header; the last whole character in the SST record:
    const int lastUnit = (8224 - 8 - fillerBytes - 3) / 2 - 1;
    // After the prefix the first halves stand at even distances. If the last character that fits
    // is a first half, filling the record to the end would cut the pair, and the writer has to
    // stop one character earlier.
    if (lastUnit >= c.Prefix && (lastUnit - c.Prefix) % 2 == 0) ++straddled;

    TWriterBook b;
    TXLSCellMMU& cells = b.Cells();
    if (!c.Filler.empty()) cells.StoreString(0, 0, c.Filler, 0);
    cells.StoreString(0, 1, utf8, 0);
    cells.StoreString(0, 2, "tail", 0);
    const std::string file = b.SaveToFile("pairs.xls");
    const TSSTParts parts = SSTParts(Records(WorkbookStream(ReadAll(file))));
    ASSERT_GE(parts.Parts.size(), 2u) << what;
    int pairsCut = 0;
    const std::vector<std::u16string> strings = ReadSST(parts, &pairsCut);
    EXPECT_EQ(pairsCut, 0) << what;
    // Searched for rather than taken by index, because the filler comes before it in some cases
    // and is absent in others.
    EXPECT_NE(std::find(strings.begin(), strings.end(), text), strings.end()) << what;

    const std::set<std::string> lines = Lines(XlsDump(file, true));
    EXPECT_TRUE(lines.count("cell 0 1 0 1 '" + utf8 + "'")) << what << "\n" << XlsDump(file, true).substr(0, 300);
    EXPECT_TRUE(lines.count("cell 0 2 0 1 'tail'")) << what;

    TXLSReadWriteBook read;
    read.Load(file);
    TXLSCellMMU& readCells = read.Manager.Worksheets().GetItems(0)->Cells();
    TXLSCellItem item;
    ASSERT_TRUE(readCells.FindCell(0, 1, item)) << what;
    EXPECT_EQ(readCells.GetString(item), utf8) << what;
  }
  // Both halves of the table meet a boundary inside a pair.
  EXPECT_EQ(straddled, 5);
}

TEST(BIFFWriter, ExtSSTHasOneBucketPerEightStringsOrMore) {
  struct TCase {
    int Count;
    int Bucket;
    int Entries;
  };
  // Eight strings fill one bucket and a ninth opens a second. For long tables the bucket grows
  // instead of the list: 10,000 strings go 10 to a bucket, which makes 1,000 entries.
  for (const TCase& c : {TCase{8, 8, 1}, TCase{9, 8, 2}, TCase{10000, 10, 1000}}) {
    TWriterBook b;
    for (int i = 0; i < c.Count; ++i) b.Manager.SST().AppendString("s" + std::to_string(i));
    const std::string stream = WorkbookStream(b.Save());
    const TSSTParts sst = SSTParts(Records(stream));
    EXPECT_EQ(sst.ExtSST.Word(0), c.Bucket) << c.Count;
    // A word for the bucket size, then 8 bytes per entry: a 32-bit position in the stream, a
    // 16-bit offset in the record and two more bytes.
    EXPECT_EQ(static_cast<int>(sst.ExtSST.Data.size()), 2 + 8 * c.Entries) << c.Count;
    // Each entry names where its bucket's first string starts, and how far
    // into its record.
    for (int e = 0; e < c.Entries; ++e) {
      const uint32_t position = sst.ExtSST.Long(2 + 8 * e);
      const uint16_t offset = sst.ExtSST.Word(6 + 8 * e);
      const std::string expected = "s" + std::to_string(e * c.Bucket);
      ASSERT_LT(position + 3 + expected.size(), stream.size());
      // The 3 bytes skipped are the string's length word and option byte. The names are plain
      // ASCII written in 8 bits, so they can be compared as they stand.
      EXPECT_EQ(stream.substr(position + 3, expected.size()), expected) << e;
      const TWrittenRecord* holder = nullptr;
      // Positions rise along the list, so the last record that starts at or before the string is
      // the one that holds it.
      for (const TWrittenRecord& r : sst.Parts)
        if (r.Position <= static_cast<int>(position)) holder = &r;
      ASSERT_NE(holder, nullptr);
      // The offset counts from the record's header, which is why Position is subtracted without
      // adding the 4 header bytes.
      EXPECT_EQ(static_cast<int>(offset), static_cast<int>(position) - holder->Position) << e;
    }
  }
}

TEST(BIFFWriter, AReleasedSlotIsWrittenEmptyAndARunOnTheDefaultFontRefersToFontZero) {
  TWriterBook b;
  TWbDataSST& sst = b.Manager.SST();
  const int gone = sst.AppendString("gone");
  sst.AddRef(gone);
  b.Cells().StoreString(0, 1, "kept", 0);
  // The slot is still written, as an empty string: cells refer to strings by position, so closing
  // the gap would move "kept" from 1 to 0 and leave its cell pointing at the wrong text.
  sst.Release(gone);
  TWbFonts& fonts = b.Manager.StyleSheet().Fonts();
  const TWbFontRun runs[2] = {{0, fonts.GetItems(0)}, {2, fonts.GetItems(3)}};
  sst.AppendRichString("rich", runs, 2);
  const TSSTParts parts = SSTParts(Records(WorkbookStream(b.Save())));
  const std::vector<std::u16string> strings = ReadSST(parts);
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[0], u"");
  EXPECT_EQ(strings[1], u"kept");
  EXPECT_EQ(strings[2], u"rich");
  const std::vector<uint8_t>& data = parts.Parts[0].Data;
  // The rich string is the last of the table, so its two formatting runs of 4 bytes end the
  // record: first character, then font. Font position 0 is written as 0 and position 3 as 2.
  const std::vector<uint8_t> tail(data.end() - 8, data.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 2, 0}));
}

// ---------------------------------------------------------------------------
// Globals

TEST(BIFFWriter, TheGlobalsFollowTheModel) {
  TWriterBook b;
  // Together with the sheet a new book has, this makes three, the number the tab ids and
  // BOUNDSHEET records are checked against.
  b.Book.Add();
  b.Book.Add();
  TWbDataWorkbook& wb = b.Manager.Workbook();
  wb.UserName = std::string(60, 'u');
  wb.WorkbookPr.Date1904 = true;
  wb.WorkbookProtection.LockStructure = true;
  wb.WorkbookProtection.WorkbookPassword = 0xCAFE;
  TWbBookView* view = wb.BookViews.Count() ? wb.BookViews.GetItems(0) : wb.BookViews.Add();
  // The bit in WINDOW1 has the opposite sense: switching the grouping off sets 0x0040.
  view->AutoFilterDateGrouping = false;
  view->ActiveTab = 2;

  std::vector<TWrittenRecord> records = Records(WorkbookStream(b.Save()));
  // Sheet -1 is the globals, the records before the first sheet's BOF.
  const std::vector<TWrittenRecord> globals = RecordsOfSheet(records, -1);
  const std::vector<TWrittenRecord> tabid = Select(globals, 0x013D);
  ASSERT_EQ(tabid.size(), 1u);
  EXPECT_EQ(tabid[0].Data, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
  EXPECT_EQ(Select(globals, 0x0012).size(), 1u);
  EXPECT_EQ(Select(globals, 0x0012)[0].Word(0), 1);
  EXPECT_EQ(Select(globals, 0x0013)[0].Word(0), 0xCAFE);
  EXPECT_EQ(Select(globals, 0x0022)[0].Word(0), 1);
  const TWrittenRecord window1 = Select(globals, 0x003D).at(0);
  EXPECT_EQ(window1.Word(8) & 0x0040, 0x0040);
  EXPECT_EQ(window1.Word(10), 2);
  const TWrittenRecord access = Select(globals, 0x005C).at(0);
  // The record has a fixed size, filled up with blanks. The 60 letters are cut to 54: 3 bytes of
  // header and 108 of text make 111, leaving one blank at the end. The last letter is at 3 + 2 x
  // 53.
  EXPECT_EQ(access.Data.size(), 112u);
  EXPECT_EQ(access.Word(0), 54);
  EXPECT_EQ(access.Data[2], 1);
  EXPECT_EQ(access.Data[3 + 2 * 53], 'u');
  EXPECT_EQ(access.Data.back(), ' ');
  EXPECT_EQ(Select(globals, 0x00E1).size(), 1u);  // INTERFACEHDR added after BOF
  EXPECT_TRUE(Select(globals, 0x0092).empty());   // default palette: no PALETTE
  EXPECT_EQ(Select(globals, 0x0293).size(), 6u);
  EXPECT_EQ(Select(globals, 0x00E0).size(), 21u);
  EXPECT_EQ(Select(globals, 0x0031).size(), 4u);

  // Each BOUNDSHEET points at its sheet's BOF.
  const std::vector<TWrittenRecord> boundsheets = Select(globals, 0x0085);
  ASSERT_EQ(boundsheets.size(), 3u);
  std::vector<int> bofs;
  for (const TWrittenRecord& r : records)
    if (r.Id == 0x0809) bofs.push_back(r.Position);
  // The first BOF is that of the globals, so sheet i has the one at i + 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<int>(boundsheets[i].Long(0)), bofs.at(i + 1));

  // A changed palette entry writes all 56.
  b.Manager.Palette().Colors[40] = 0x123456;
  records = Records(WorkbookStream(b.Save()));
  const std::vector<TWrittenRecord> palette = Select(records, 0x0092);
  ASSERT_EQ(palette.size(), 1u);
  // A count word and 56 colours of 4 bytes. The first 8 entries of the model's palette are not in
  // the record, so entry 40 is found at place 32.
  EXPECT_EQ(palette[0].Data.size(), 226u);
  EXPECT_EQ(palette[0].Long(2 + 4 * 32), 0x123456u);
}

TEST(BIFFWriter, FontsSkipThePositionOfTheMissingFontIndexFour) {
  TWriterBook b;
  TWbFonts& fonts = b.Manager.StyleSheet().Fonts();
  // The new font therefore gets position 6. Positions 1 to 4 are written as file indexes 0 to 3,
  // and the placeholder at 5 stands for index 4, which has no record.
  ASSERT_EQ(fonts.Count(), 6);  // default, four template fonts, the placeholder
  TWbFont* bold = fonts.Add();
  bold->SetName("Courier New");
  bold->SetSize(12);
  bold->SetStyle(xfsBold | xfsItalic);
  bold->SetUnderline(xulDoubleAccount);
  const int xf6 = b.AddXF(0, bold);
  const int xf1 = b.AddXF(0, fonts.GetItems(1));
  const std::vector<TWrittenRecord> globals = RecordsOfSheet(Records(WorkbookStream(b.Save())), -1);
  const std::vector<TWrittenRecord> fontRecords = Select(globals, 0x0031);
  ASSERT_EQ(fontRecords.size(), 5u);
  // The fifth record in the stream, yet cells refer to it as font 5, because readers skip index 4
  // when they count.
  const TWrittenRecord& f = fontRecords[4];
  // The size in twentieths of a point, 12 x 20. The words after it are the style bits, the
  // automatic colour and the weight, 700 for bold; byte 14 is the length of the name.
  EXPECT_EQ(f.Word(0), 240);
  EXPECT_EQ(f.Word(2), 0x0003);
  EXPECT_EQ(f.Word(4), 0x7FFF);
  EXPECT_EQ(f.Word(6), 700);
  EXPECT_EQ(f.Data[10], 0x22);
  EXPECT_EQ(f.Data[14], 11);
  const std::vector<TWrittenRecord> xfs = Select(globals, 0x00E0);
  // Model format n is written as record n - 1, so the last one added has an index equal to the
  // number of records.
  ASSERT_EQ(static_cast<int>(xfs.size()), xf1);
  EXPECT_EQ(xfs[xf6 - 1].Word(0), 5);  // model position 6: file index 5
  EXPECT_EQ(xfs[xf1 - 1].Word(0), 0);
  EXPECT_EQ(xfs[15].Word(4), 0x0001);  // the default cell format, locked
  // The first record is a style format: the locked bit, the style bit and a parent of 0xFFF, which
  // means none.
  EXPECT_EQ(xfs[0].Word(4), 0xFFF5);
}

TEST(BIFFWriter, DefinedNamesGetTheSelfReferenceAndTheirConstantsAfterTheTokens) {
  TWriterBook b;
  b.Book.Add();
  TWbDefinedNames& names = b.Manager.Workbook().DefinedNames();
  TWbDefinedName* area = names.Add("Data", -1);
  area->SetContent("Sheet2!$B$2:$C$5");
  TWbDefinedName* print = names.AddBuiltIn(bnPrintArea, 0);
  print->SetContent("Sheet1!$A$1:$D$10");
  TWbDefinedName* constants = names.Add("Consts", 1);
  // $FE block: constants length 10, tokens ptgArray (8 bytes), constants {1} as one number.
  constants->Ptgs = {0xFE, 10, 0, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  // Held to 21 bytes, 3 of head, 8 of tokens and 10 of constants, so that the length in the head
  // agrees with what follows.
  constants->Ptgs.resize(3 + 8 + 10);
  const std::vector<TWrittenRecord> globals = RecordsOfSheet(Records(WorkbookStream(b.Save())), -1);
  const std::vector<TWrittenRecord> supbook = Select(globals, 0x01AE);
  ASSERT_EQ(supbook.size(), 1u);
  // The reference to the workbook itself: the number of sheets, then the marker 0x0401 in place of
  // a file name.
  EXPECT_EQ(supbook[0].Data, (std::vector<uint8_t>{2, 0, 1, 4}));
  // Two entries of three words: the book, the first and the last sheet. Entry 0 is Sheet1 and
  // entry 1 is Sheet2; the tokens of the names refer to sheets by these entries.
  EXPECT_EQ(Select(globals, 0x0017).at(0).Data, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));
  const std::vector<TWrittenRecord> nameRecords = Select(globals, 0x0018);
  ASSERT_EQ(nameRecords.size(), 3u);
  const TWrittenRecord& data = nameRecords[0];
  // The name's length is at 3, the token length at 4 and the scope at 8, where 0 means the whole
  // workbook and other values are sheet numbers counted from 1.
  EXPECT_EQ(data.Data[3], 4);
  EXPECT_EQ(data.Word(4), 11);
  EXPECT_EQ(data.Word(8), 0);
  EXPECT_EQ(std::vector<uint8_t>(data.Data.begin() + 23, data.Data.end()),
            (std::vector<uint8_t>{0x3B, 1, 0, 1, 0, 4, 0, 1, 0, 2, 0}));
  const TWrittenRecord& printArea = nameRecords[1];
  // The built-in bit. The name is then a single code character, 6 for the print area, right after
  // the option byte at 14.
  EXPECT_EQ(printArea.Word(0), 0x0020);
  EXPECT_EQ(printArea.Word(8), 1);
  EXPECT_EQ(printArea.Data[15], 6);
  const TWrittenRecord& consts = nameRecords[2];
  // As in a cell's formula, the length covers the tokens alone, while the payload also carries the
  // 10 bytes of constants: 14 fixed, 1 option byte, 12 for six wide letters, 8 and 10.
  EXPECT_EQ(consts.Word(4), 8);
  EXPECT_EQ(consts.Data.size(), 14u + 1 + 12 + 8 + 10);
}

// A name whose text is not one sheet's area (a constant, a union, a formula)
// is written with its formula's tokens; one the encoder refuses is told about.
TEST(BIFFWriter, DefinedNamesOfAnyFormulaAreEncoded) {
  TWriterBook b;
  // Keeps the messages in a list that can be looked at after the save.
  b.Errors.SetSaveToList(true);
  TWbDefinedNames& names = b.Manager.Workbook().DefinedNames();
  names.Add("Rate", -1)->SetContent("0.05");
  names.AddBuiltIn(bnPrintArea, 0)->SetContent("Sheet1!$A$1:$B$3,Sheet1!$D$1:$D$3");
  names.Add("Grow", -1)->SetContent("=OFFSET(Sheet1!$A$1,0,0,COUNTA(Sheet1!$A:$A),1)");
  names.Add("Twice", 0)->SetContent("Sheet1!$A$1*2");
  names.Add("Bad", -1)->SetContent("NOSUCH(1)");
  names.Add("Plain", -1)->SetContent("Sheet1!$A$1:$B$2");
  const std::string file = b.SaveToFile("names.xls");

  const std::vector<TWrittenRecord> nameRecords = Select(RecordsOfSheet(Records(WorkbookStream(ReadAll(file))), -1), 0x0018);
  // The refused name has its record too. It is written without tokens, which is why its text comes
  // back empty below.
  ASSERT_EQ(nameRecords.size(), 6u);
  // Rate, its four characters 16-bit: tNum 0.05.
  EXPECT_EQ(std::vector<uint8_t>(nameRecords[0].Data.begin() + 14 + 1 + 2 * 4, nameRecords[0].Data.end()),
            (std::vector<uint8_t>{0x1F, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xA9, 0x3F}));
  ASSERT_EQ(b.Errors.Messages().size(), 1u);
  EXPECT_EQ(b.Errors.Messages()[0].Code, 2006);
  EXPECT_NE(b.Errors.Messages()[0].Text.find("1, the first \"Bad\": Unknown function \"NOSUCH\""), std::string::npos)
      << b.Errors.Messages()[0].Text;

  TXLSReadWriteBook read;
  read.Load(file);
  TBIFFContainerFormulaContext context(*read.Container);
  std::vector<std::string> texts;
  TWbDefinedNames& back = read.Manager.Workbook().DefinedNames();
  for (int i = 0; i < back.Count(); ++i) {
    const TWbDefinedName& n = *back.GetItems(i);
    // A name without tokens has nothing to decode and stands for the refused one.
    texts.push_back(n.Ptgs.empty() ? std::string()
                                   : DecodeBIFFFormula(n.Ptgs.data(), static_cast<int>(n.Ptgs.size()), context, -1));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"0.05", "Sheet1!$A$1:$B$3,Sheet1!$D$1:$D$3",
                                             "OFFSET(Sheet1!$A$1,0,0,COUNTA(Sheet1!$A:$A),1)", "Sheet1!$A$1*2", "",
                                             "Sheet1!$A$1:$B$2"}));
}

TEST(BIFFWriter, ASheetListOutOfStepWithTheModelIsRefused) {
  TWriterBook b;
  b.Manager.Worksheets().Add(-1);  // a model sheet the XLS side never heard of
  // The count in the message is that of the model: the first sheet and the one added behind the
  // XLS side's back.
  EXPECT_EQ(ErrorOf([&] { b.Save(); }), "The XLS sheet list does not match the workbook's 2 sheets");
}

TEST(BIFFWriter, AWorkbookReadFromBIFF5OrBIFF4IsNotSavedWithItsTextsLost) {
  for (TExcelVersion version : {xvExcel40, xvExcel50}) {
    TWriterBook b;
    // Setting the version on the container stands in for having read such an older file.
    b.Container->SetVersion(version);
    EXPECT_EQ(ErrorOf([&] { b.Save(); }), "Can not write Excel 4.0/5.0 files");
  }
}

// ---------------------------------------------------------------------------
// Sheet settings

TEST(BIFFWriter, SheetSettingsFollowTheModel) {
  TWriterBook b;
  TWbDataWorksheet& ws = b.Sheet();
  ws.SheetFormatPr.BaseColWidth = 12;
  ws.PageSetup.PageOrder = 1;
  ws.PageSetup.Orientation = 2;
  ws.HeaderFooter.OddHeader = "&CTitle";
  TWbSheetView* view = ws.SheetViews().Count() ? ws.SheetViews().GetItems(0) : ws.SheetViews().Add();
  // The position of a split pane is given in points and written in twentieths: 30.5 becomes 610
  // and 10 becomes 200.
  view->Pane.XSplit = 30.5;
  view->Pane.YSplit = 10;
  view->Pane.State = xpsSplit;
  ws.SheetProtection.Password = 0x1234;
  ws.SheetProtection.Sheet = true;
  TSheet* sheet = b.Container->Sheets().GetSheet(0);
  TSheetProtections set = TSheetProtections::FromBits(AllSheetProtections);
  set.Exclude(spSortCellRange);
  sheet->SheetProtection = set;
  // Every second row, so that no two areas touch. An area takes 8 bytes after a count word: 1027
  // of them make 8218 bytes and one more would pass the limit of 8224, hence a second record with
  // the other 3.
  for (int i = 0; i < 1030; ++i) {
    TXLSCellArea area;
    area.Assign(0, i * 2, 1, i * 2);
    ws.MergedCells()->Add(area);
  }
  TXLSCellArea tooWide;
  // Ends in column 256, one past the last, and is left out: the two counts below add up to 1030.
  tooWide.Assign(250, 0, 256, 0);
  ws.MergedCells()->Add(tooWide);

  std::vector<TWrittenRecord> s = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  EXPECT_EQ(Select(s, 0x0055).at(0).Word(0), 12);
  const TWrittenRecord setup = Select(s, 0x00A1).at(0);
  EXPECT_EQ(setup.Word(10) & 0x0003, 0x0001);  // over then down, landscape
  EXPECT_EQ(Select(s, 0x0014).at(0).Word(0), 7);
  const TWrittenRecord pane = Select(s, 0x0041).at(0);
  EXPECT_EQ(pane.Word(0), 610);
  EXPECT_EQ(pane.Word(2), 200);
  // The two bits for frozen panes must stay clear for a plain split, or a reader would take the
  // position for rows and columns.
  EXPECT_EQ(Select(s, 0x023E).at(0).Word(0) & 0x0108, 0);
  EXPECT_EQ(Select(s, 0x0012).size(), 1u);
  EXPECT_EQ(Select(s, 0x0012)[0].Word(0), 1);
  const std::vector<TWrittenRecord> merged = Select(s, 0x00E5);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].Word(0), 1027);
  EXPECT_EQ(merged[1].Word(0), 3);
  const TWrittenRecord protection = Select(s, 0x0867).at(0);
  EXPECT_EQ(protection.Data.size(), 23u);
  EXPECT_EQ(protection.Long(19) & (1u << 11), 0u);  // sorting not allowed

  // A frozen pane counts rows and columns and sets the frozen bits.
  view->Pane.State = xpsFrozen;
  view->Pane.XSplit = 2;
  view->Pane.YSplit = 1;
  // Zero stands for no width set, and then the record for the default column width is not written.
  b.Sheet().SheetFormatPr.BaseColWidth = 0;
  s = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  EXPECT_EQ(Select(s, 0x0041).at(0).Word(0), 2);
  EXPECT_EQ(Select(s, 0x0041).at(0).Word(2), 1);
  EXPECT_EQ(Select(s, 0x023E).at(0).Word(0) & 0x0108, 0x0108);
  EXPECT_TRUE(Select(s, 0x0055).empty());
}

TEST(BIFFWriter, HyperlinksSetTheFlagsOfTheTextsTheyCarry) {
  TWriterBook b;
  TWbHyperlinks* links = b.Sheet().Hyperlinks();
  TWbHyperlink* url = links->Add();
  url->Target.AssignCell(0, 0);
  url->SetAddress("http://example.com/");
  url->Display = "site";
  url->Location = "part";
  url->Tooltip = "tip";
  TWbHyperlink* place = links->Add();
  place->Target.AssignCell(1, 1);
  place->Location = "Sheet1!A1";
  TWbHyperlink* file = links->Add();
  file->Target.AssignCell(2, 2);
  file->SetAddress("..\\..\\docs\\a.xls");
  const std::vector<TWrittenRecord> s = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  const std::vector<TWrittenRecord> hlinks = Select(s, 0x01B8);
  ASSERT_EQ(hlinks.size(), 3u);
  // The flags follow the 8-byte range, a 16-byte class id and a 4-byte version. An address gives
  // 0x01, an absolute one 0x02 as well, a place in the document 0x08, and a display text 0x14.
  EXPECT_EQ(hlinks[0].Long(28), 0x03u | 0x08 | 0x14);
  EXPECT_EQ(hlinks[1].Long(28), 0x08u);
  EXPECT_EQ(hlinks[2].Long(28), 0x01u);
  // After the flags and a 16-byte moniker id comes the number of parent folders: the two "..\" at
  // the start are counted here.
  EXPECT_EQ(hlinks[2].Word(48), 2);  // two levels up
  const std::vector<TWrittenRecord> tips = Select(s, 0x0800);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].Word(0), 0x0800);
  // Ten bytes of record id and range, then "tip" as three wide characters and a terminating zero.
  EXPECT_EQ(tips[0].Data.size(), 10u + 8);
}

// ---------------------------------------------------------------------------
// Outside readers

TEST(BIFFWriter, XlrdReadsTheWorkbookAsBuilt) {
  REQUIRE_XLRD();
  TWriterBook b;
  b.Book.Add();
  b.Book.GetItems(0)->SetName("Données");
  b.Book.GetItems(1)->SetName("Second");
  TWbDataStyleSheet& ss = b.Manager.StyleSheet();
  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Arial");
  bold->SetSize(12);
  bold->SetStyle(xfsBold);
  const int boldXF = b.AddXF(0, bold);
  const int dateXF = b.AddXF(14);
  TWbNumberFormat* custom = ss.NumberFormats().SetFormat("0.000", 164);
  const int customXF = b.AddXF(custom->Index);
  TWbXF* styled = ss.XFs().GetItems(b.AddXF());
  styled->Alignment().Horizontal = 2;
  styled->Alignment().Options = 1;
  TWbBorder* border = ss.Borders().Add();
  border->Left().Style = cbsThin;
  styled->SetBorder(border);
  TWbFill* fill = ss.Fills().Add();
  fill->SetPatternType(efpSolid);
  fill->FgColor() = WbUtils::IndexToWbColor(10);
  styled->SetFill(fill);

  TXLSCellMMU& c0 = b.Cells(0);
  c0.StoreString(0, 0, "Name", boldXF);
  c0.StoreString(1, 0, "Ünïcødé ✓", 0);
  c0.StoreFloat(0, 1, 42, 0);
  c0.StoreFloat(1, 1, 0.1, customXF);
  c0.StoreFloat(2, 1, 46000.5, dateXF);
  c0.StoreBoolean(3, 1, true, 0);
  c0.StoreError(4, 1, errNA, 0);
  c0.StoreString(5, 1, "styled", styled->Index);
  c0.StoreFloat(0, 2, -1234567.25, 0);
  TXLSCellArea merge;
  merge.Assign(0, 3, 2, 4);
  b.Sheet(0).MergedCells()->Add(merge);
  c0.StoreString(0, 3, "merged", 0);
  // Looks like the escape for a character used in XLSX files. In an XLS file it is plain text and
  // must come back letter for letter.
  c0.StoreString(1, 3, "a_x0041_b", 0);
  TWbColumn* column = b.Sheet(0).Columns().Add(nullptr);
  column->Min = column->Max = 1;
  column->Width = 20;
  b.Cells(1).StoreString(0, 0, "Name", 0);
  b.Manager.Workbook().WorkbookPr.Date1904 = false;

  const std::string file = b.SaveToFile("built.xls");
  const std::set<std::string> lines = Lines(XlsDump(file));
  // A cell line gives sheet, row, column, type and value, so row and column are the other way
  // round from the Store calls. The ends of a merged area lie one past the last row and column:
  // rows 3 to 4 and columns 0 to 2 are shown as 3 5 0 3.
  const std::vector<std::string> expected = {
      "datemode 0",
      "sheet 0 Données 5 6 0",
      "sheet 1 Second 1 1 0",
      "cell 0 0 0 1 'Name'",
      "cell 0 0 1 1 'Ünïcødé ✓'",
      "cell 0 1 0 2 42.0",
      "cell 0 1 1 2 0.1",
      "cell 0 1 2 3 46000.5",
      "cell 0 1 3 4 1",
      "cell 0 1 4 5 42",
      "cell 0 1 5 1 'styled'",
      "cell 0 2 0 2 -1234567.25",
      "cell 0 3 0 1 'merged'",
      "cell 0 3 1 1 'a_x0041_b'",
      "cell 1 0 0 1 'Name'",
      "style 0 0 0 Arial 1 240 0 0 0 0 General",
      "style 0 1 1 Arial 0 200 0 0 0 0 0.000",
      "style 0 1 2 Arial 0 200 0 0 0 0 m/d/yy",
      "style 0 1 5 Arial 0 200 2 1 1 1 General",
      "merged 0 3 5 0 3",
      "width 0 1 5100 0",
  };
  // The message is built when a check fails, so the dump is run again for a failing line and not
  // for the others.
  for (const std::string& line : expected) EXPECT_TRUE(lines.count(line)) << line << "\nxlrd saw:\n" << XlsDump(file);
}

TEST(BIFFWriter, XlrdReadsSheetsAtBothLimitsAndLongSharedStrings) {
  REQUIRE_XLRD();
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  for (int c = 0; c < 256; ++c) cells.StoreFloat(c, 0, c, 0);
  cells.StoreString(255, 65535, "last", 0);
  // One character outside the 8-bit range makes all 10,001 go out as 16-bit ones, about 20,000
  // bytes, so the string crosses more than one record boundary.
  cells.StoreString(0, 65535, std::string(5000, 'a') + "\xE2\x9C\x93" + std::string(5000, 'b'), 0);
  for (int i = 0; i < 3000; ++i) cells.StoreString(1, 1 + i, "text " + std::to_string(i) + " \xC3\xA9", 0);
  // One column too far. It must neither reach the file nor widen the sheet, whose size is checked
  // below as 256 columns.
  cells.StoreFloat(256, 1, 1, 0);
  const std::string file = b.SaveToFile("limits.xls");
  const std::string dump = XlsDump(file, true);
  const std::set<std::string> lines = Lines(dump);
  EXPECT_TRUE(lines.count("sheet 0 Sheet1 65536 256 0")) << dump.substr(0, 300);
  EXPECT_TRUE(lines.count("cell 0 0 255 2 255.0"));
  EXPECT_TRUE(lines.count("cell 0 65535 255 1 'last'"));
  EXPECT_TRUE(lines.count("cell 0 2000 1 1 'text 1999 é'"));
  EXPECT_TRUE(lines.count("cell 0 65535 0 1 '" + std::string(5000, 'a') + "✓" + std::string(5000, 'b') + "'"));
}

TEST(BIFFWriter, GnumericConvertsTheWorkbookToCSV) {
  REQUIRE_TOOL("command -v ssconvert", "Gnumeric's ssconvert");
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  cells.StoreString(0, 0, "id", 0);
  cells.StoreString(1, 0, "name", 0);
  for (int r = 1; r <= 3; ++r) {
    cells.StoreFloat(0, r, r * 1.5, 0);
    cells.StoreString(1, r, "row " + std::to_string(r), 0);
  }
  const std::string file = b.SaveToFile("gnumeric.xls");
  const std::string csv = file + ".csv";
  const std::string log = RunCommand("ssconvert '" + file + "' '" + csv + "' 2>&1");
  std::ifstream in(csv);
  std::stringstream text;
  text << in.rdbuf();
  // The program's own output is shown on failure, since a missing or empty CSV file says nothing
  // about the cause.
  EXPECT_EQ(text.str(), "id,name\n1.5,\"row 1\"\n3,\"row 2\"\n4.5,\"row 3\"\n") << log;
}

TEST(BIFFWriter, AFailedSaveLeavesTheTargetAsItWas) {
  // Into a stream: nothing reaches it.
  {
    TWriterBook b;
    b.Cells().StoreError(1, 0, errNull, 0);
    TXLSCellItem item;
    // The item gives access to the stored value itself. Writing a code there goes past StoreError
    // and yields a cell that the writer has no error value for.
    ASSERT_TRUE(b.Cells().FindCell(1, 0, item));
    *TXLSCellMMU::GetValuePtr(item) = 0x55;
    TMemoryStream stream;
    // The message names the row before the column: the cell was stored at column 1, row 0.
    EXPECT_EQ(ErrorOf([&] { b.Container->SaveToStream(&stream); }), "Invalid error value in cell 0:1");
    EXPECT_EQ(stream.GetSize(), 0);
  }
  // Over a file: the file keeps its bytes.
  TWriterBook b;
  b.Cells().StoreFloat(0, 0, 1, 0);
  const std::string file = b.SaveToFile("kept.xls");
  const std::string before = WorkbookStream(ReadAll(file));
  // A cell whose error code the format has no value for stops the write.
  TXLSCellItem item;
  b.Cells().StoreError(1, 0, errNull, 0);
  ASSERT_TRUE(b.Cells().FindCell(1, 0, item));
  *TXLSCellMMU::GetValuePtr(item) = 0x55;
  // Called on the container and not through the helper, which would empty the folder first and
  // with it the file that has to survive. The name is still set from the first save.
  EXPECT_EQ(ErrorOf([&] { b.Container->SaveToFile(); }), "Invalid error value in cell 0:1");
  EXPECT_TRUE(WorkbookStream(ReadAll(file)) == before);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

TEST(BIFFWriter, AWorkbookReadEncryptedIsWrittenEncrypted) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import msoffcrypto, olefile, xlrd'", "Python's msoffcrypto-tool and xlrd");
  TWriterBook b;
  b.Cells().StoreString(0, 0, "secret text", 0);
  b.Cells().StoreFloat(1, 0, 2.5, 0);
  b.Container->PasswordToOpen = "pa55word";
  const std::string file = b.SaveToFile("encrypted.xls");
  const std::vector<TWrittenRecord> records = Records(WorkbookStream(ReadAll(file)));
  ASSERT_GE(records.size(), 2u);
  // The FILEPASS record has to come right after the BOF, since a reader needs it to decrypt what
  // follows. Record headers are left in plain form, so Records can still walk the stream.
  EXPECT_EQ(records[1].Id, 0x002F);
  const std::string plain = file + ".plain.xls";
  const std::string decrypt = RunCommand(
      "/usr/bin/python3 -c 'import sys, msoffcrypto; f = msoffcrypto.OfficeFile(open(sys.argv[1], \"rb\")); "
      "f.load_key(password=sys.argv[3]); f.decrypt(open(sys.argv[2], \"wb\"))' '" +
      file + "' '" + plain + "' pa55word 2>&1");
  // An empty text also means exit status 0, because RunCommand appends any other.
  EXPECT_EQ(decrypt, "");
  const std::set<std::string> lines = Lines(XlsDump(plain, true));
  EXPECT_TRUE(lines.count("cell 0 0 0 1 'secret text'")) << XlsDump(plain, true);
  EXPECT_TRUE(lines.count("cell 0 0 1 2 2.5"));
}

TEST(BIFFWriter, AnErrorInTheGlobalsNamesItsRecord) {
  TWriterBook b;
  const int index = b.Manager.SST().AppendString("odd");
  // An option value that the string writer has no case for, which makes it fail in the middle of
  // the globals.
  b.Manager.SST().GetItems(index)->Options = 0x20;
  const std::string error = ErrorOf([&] { b.Save(); });
  // Put back once the error has been caught, so that the table is in order for the calls that
  // follow.
  b.Manager.SST().GetItems(index)->Options = 0;
  // The position of the shared-strings place in the globals list written.
  const int sst = b.Container->Globals().IndexOfId(BIFFId::PseudoSST);
  ASSERT_GT(sst, 0);
  // The outer part names the record by its place in the list, the inner part the option value in
  // hex and the string's index.
  EXPECT_EQ(error, "Error on writing record # " + std::to_string(sst) + ". STT: Unhandled string type in Write (20) # 0");
}

// A text formula the encoder takes becomes a FORMULA record; one it refuses
// keeps its cached value as a plain cell: a number, or a text whole through
// the shared strings (not cut to 255 characters, nor through a surrogate pair).
TEST(BIFFWriter, ATextFormulaTheEncoderRefusesKeepsItsCachedValue) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  // 254 letters, a character outside the BMP (units 255 and 256), and more.
  std::string text(254, 'a');
  text += "\xF0\x9F\x98\x80";
  text += std::string(44, 'z');
  // 254 letters, two units for the character outside the BMP and 44 letters. A cut at 255 units
  // would leave half a pair.
  ASSERT_EQ(UUnicode::Utf8ToUtf16(text).size(), 300u);
  // A null result stands for the number 12.5, so the same lambda covers both kinds of cached
  // value.
  const auto store = [&](int col, const char* formula, const std::string* result) {
    TXLSFormulaHelper& f = cells.FormulaHelper();
    f.Clear();
    f.Col = col;
    f.Row = 0;
    f.SetFormulaText(formula);
    if (result)
      f.SetStringResult(*result);
    else
      f.SetFloatResult(12.5);
    cells.StoreFormula();
  };
  store(0, "NOSUCHFUNCTION(B1:B2)", nullptr);
  store(1, "NOSUCHFUNCTION(A1)&\"x\"", &text);
  store(2, "SUM(B1:B2)", nullptr);
  TWbDataSST& sst = b.Manager.SST();
  // Counts the strings in use. A slot that is given back stays in the table as free, so Count
  // alone would differ after the save even when nothing was leaked.
  const int liveStrings = sst.Count() - sst.FreeCount();
  const std::string file = b.SaveToFile("refused.xls");
  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(ReadAll(file))), 0);
  const std::vector<TWrittenRecord> formulas = Select(sheet, 0x0006);
  ASSERT_EQ(formulas.size(), 1u);
  EXPECT_EQ(formulas[0].Word(2), 2);
  // The cached number goes out as a NUMBER record, although 12.5 would also fit the shorter RK
  // form used for ordinary cells.
  const std::vector<TWrittenRecord> numbers = Select(sheet, 0x0203);
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0].Double(6), 12.5);
  EXPECT_TRUE(Select(sheet, 0x0204).empty()) << "no LABEL record";
  ASSERT_EQ(Select(sheet, 0x00FD).size(), 1u);

  TXLSReadWriteBook read;
  read.Load(file);
  EXPECT_EQ(read.Book.GetItems(0)->GetAsString(1, 0), text);
  // The string the write took is given back: the table is as before.
  EXPECT_EQ(sst.Count() - sst.FreeCount(), liveStrings);
  // Asked as a condition rather than required, so that the checks before it also count where xlrd
  // is missing; the requirement itself stands at the very end.
  if (OutsideToolPresent("/usr/bin/python3 -c 'import xlrd'")) {
    const std::set<std::string> lines = Lines(XlsDump(file, true));
    std::string expected = "cell 0 0 1 1 '";
    for (int i = 0; i < 254; ++i) expected += 'a';
    expected += "\xF0\x9F\x98\x80" + std::string(44, 'z') + "'";
    EXPECT_TRUE(lines.count(expected)) << XlsDump(file, true);
  }
  REQUIRE_XLRD();
}

// A refused formula whose cached text is also a text cell's gives back at
// the write's end only the reference it took: the cell keeps its string
// through the next save and after the next new text.
TEST(BIFFWriter, ARefusedFormulaSharingItsTextWithACellLeavesTheCellItsString) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  cells.StoreString(0, 0, "Total", 0);
  TXLSFormulaHelper& f = cells.FormulaHelper();
  f.Clear();
  f.Col = 1;
  f.Row = 0;
  f.SetFormulaText("NOSUCHFUNCTION(A1)");
  f.SetStringResult("Total");
  cells.StoreFormula();
  // Saved twice on purpose: a reference given back once too often in the first save would do its
  // damage in the second.
  for (const char* name : {"shared-text-1.xls", "shared-text-2.xls"}) {
    SCOPED_TRACE(name);
    const std::string file = b.SaveToFile(name);
    TXLSReadWriteBook read;
    read.Load(file);
    EXPECT_EQ(read.Book.GetItems(0)->GetAsString(0, 0), "Total");
    EXPECT_EQ(read.Book.GetItems(0)->GetAsString(1, 0), "Total");
  }
  // Had the slot of "Total" been freed, this new text could be put into it and the first cell
  // would read "Other".
  cells.StoreString(0, 1, "Other", 0);
  EXPECT_EQ(b.Book.GetItems(0)->GetAsString(0, 0), "Total");
}

// Each sheet that had text formulas written as their values is told once,
// with their count, the first cell and the encoder's reason; formulas the
// encoder takes, compiled formulas and sheets without any are not.
TEST(BIFFWriter, TextFormulasWrittenAsValuesAreCountedPerSheet) {
  TWriterBook b;
  b.Book.Add();
  b.Book.Add();
  b.Errors.SetSaveToList(true);
  // A null text stores ready-made tokens for 1+2 instead, a formula that the encoder never sees.
  const auto store = [&](int sheet, int col, const char* text) {
    TXLSFormulaHelper& f = b.Cells(sheet).FormulaHelper();
    f.Clear();
    f.Col = col;
    f.Row = 0;
    if (text) {
      f.SetFormulaText(text);
    } else {
      const uint8_t plus[] = {0xFF, 0x1E, 1, 0, 0x1E, 2, 0, 0x03};
      f.SetPtgs(plus + 1, sizeof plus - 1);
    }
    f.SetFloatResult(3);
    b.Cells(sheet).StoreFormula();
  };
  // In the first sheet B1 and E1 are refused, while C1 is compiled and D1 is a valid reference, so
  // the message counts 2 and two FORMULA records remain. The second sheet has nothing to tell and
  // the third one refusal, at F1.
  store(0, 1, "NOSUCHFUNCTION(1)");
  store(0, 2, nullptr);
  store(0, 3, "A1");
  store(0, 4, "1+");
  store(1, 0, nullptr);
  store(2, 3, "SUM(A1:C1)");
  store(2, 5, "SUM(");
  // Takes the reason from the encoder itself, so the expected message follows its wording. It also
  // makes sure that the text really is refused: no tokens and an error that is not empty.
  const auto reason = [&](const char* text) {
    TWriterBook other;
    TBIFFContainerFormulaContext context(*other.Container);
    std::string error;
    EXPECT_EQ(EncodeBIFFFormula(text, context, 0, 0, 0, error), "");
    EXPECT_NE(error, "");
    return error;
  };
  const std::vector<TWrittenRecord> records = Records(WorkbookStream(b.Save()));
  std::vector<std::string> told;
  for (const auto& m : b.Errors.Messages()) told.push_back(m.Text);
  const std::string text = "W2005: Formulas written as their values, the formula encoder could not take them: ";
  EXPECT_EQ(told, (std::vector<std::string>{
                      text + "2 in sheet \"" + b.Sheet(0).Name + "\", the first at B1: " + reason("NOSUCHFUNCTION(1)"),
                      text + "1 in sheet \"" + b.Sheet(2).Name + "\", the first at F1: " + reason("SUM(")}));
  EXPECT_EQ(Select(RecordsOfSheet(records, 0), 0x0006).size(), 2u);
  EXPECT_EQ(Select(RecordsOfSheet(records, 1), 0x0006).size(), 1u);
  EXPECT_EQ(Select(RecordsOfSheet(records, 2), 0x0006).size(), 1u);
}

// An array formula the encoder refuses goes out as values in every cell of
// its range: no cell points at a first cell without formula.
TEST(BIFFWriter, ARefusedArrayFormulaGoesOutAsValuesInEveryCell) {
  TWriterBook b;
  b.Errors.SetSaveToList(true);
  TXLSCellMMU& cells = b.Cells();
  TXLSFormulaHelper& f = cells.FormulaHelper();
  // The first round stores the cell that owns the array formula, the second a cell that merely
  // points at it. The second has no text to encode, so it can become a value only because its
  // owner was refused.
  for (int r = 0; r < 2; ++r) {
    f.Clear();
    f.Col = 0;
    f.Row = r;
    if (r == 0) {
      f.FormulaType = xcftArray;
      f.SetRefArea(0, 0, 1, 0);
      f.SetFormulaText("NOSUCHFUNCTION(B1:B2)");
      f.SetFloatResult(4);
    } else {
      f.FormulaType = xcftArrayChild;
      f.ParentCol = 0;
      f.ParentRow = 0;
      f.SetStringResult("second");
    }
    cells.StoreFormula();
  }
  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  EXPECT_TRUE(Select(sheet, 0x0006).empty());
  EXPECT_TRUE(Select(sheet, 0x0221).empty()) << "no ARRAY record";
  ASSERT_EQ(Select(sheet, 0x0203).size(), 1u);
  ASSERT_EQ(Select(sheet, 0x00FD).size(), 1u);
  // The text belongs to row 1: the second cell keeps its own cached value and does not repeat the
  // first cell's.
  EXPECT_EQ(Select(sheet, 0x00FD)[0].Word(0), 1);
  ASSERT_EQ(b.Errors.Messages().size(), 1u);
  // Both cells are counted, in one message for the sheet.
  EXPECT_NE(b.Errors.Messages()[0].Text.find(": 2 in sheet"), std::string::npos) << b.Errors.Messages()[0].Text;
}

TEST(BIFFWriter, ALargeWorkbookWrittenToAFileInBlocksHasTheBytesOfOneWrittenWhole) {
  // Shared strings and a sheet each larger than the block that goes out at
  // once, so that the sheet's position, the string count and the sheet's
  // index are patched into bytes already in the file.
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  for (int r = 0; r < 65536; ++r) {
    // A different text in each row, so nothing is shared and the table grows to 65,536 strings.
    cells.StoreString(0, r, "string " + std::to_string(r) + std::string(60, 'x'), 0);
    for (int c = 1; c <= 5; ++c) cells.StoreFloat(c, r, r * 0.1 + c / 3.0, 0);
  }
  const std::string whole = b.Save();
  const std::string file = b.SaveToFile("large.xls");
  const std::string stream = WorkbookStream(ReadAll(file));
  // Guards the test itself: if the data shrank, the stream might fit into one block and the
  // patching would no longer be exercised.
  EXPECT_GT(stream.size(), 10'000'000u);
  // Compared as a truth value so that a difference does not print megabytes of binary data.
  EXPECT_TRUE(stream == WorkbookStream(whole));

  // Read before the next save, which starts the folder afresh.
  if (OutsideToolPresent("/usr/bin/python3 -c 'import xlrd'")) {
    const std::string dump = XlsDump(file, true);
    const std::set<std::string> lines = Lines(dump);
    EXPECT_TRUE(lines.count("sheet 0 Sheet1 65536 6 0")) << dump.substr(dump.size() > 600 ? dump.size() - 600 : 0);
    EXPECT_TRUE(lines.count("cell 0 65535 0 1 'string 65535" + std::string(60, 'x') + "'"));
    // Seventeen digits are enough to tell any double from its neighbours, so the text has to match
    // the stored value exactly: row 3, column 1.
    EXPECT_TRUE(lines.count("cell 0 3 1 2 " + [] {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", 3 * 0.1 + 1 / 3.0);
      return std::string(text);
    }())) << dump.substr(0, 300);
  }

  // An encrypted workbook is kept whole until it is encrypted.
  b.Container->PasswordToOpen = "pa55word";
  const std::string encrypted = WorkbookStream(ReadAll(b.SaveToFile("large-encrypted.xls")));
  // Holds only if two saves of the same book encrypt to the same bytes, so the key data must not
  // change from one save to the next.
  EXPECT_TRUE(encrypted == WorkbookStream(b.Save()));
  EXPECT_EQ(Records(encrypted).at(1).Id, 0x002F);

  REQUIRE_XLRD();
}

// An array formula typed as text is evaluated as an array: its ARRAY record
// holds the operands of value places in array class, as Excel and
// LibreOffice write them (tAreaA for SUM(B1:B3*2)); the top token stays a value.
TEST(BIFFWriter, ATextArrayFormulaIsEncodedInArrayClass) {
  TWriterBook b;
  TXLSCellMMU& cells = b.Cells();
  TXLSFormulaHelper& f = cells.FormulaHelper();
  f.Clear();
  f.Col = 3;
  f.Row = 0;
  f.FormulaType = xcftArray;
  f.SetRefArea(3, 0, 3, 0);
  f.SetFormulaText("SUM(B1:B3*2)");
  f.SetFloatResult(12);
  cells.StoreFormula();
  const std::vector<TWrittenRecord> sheet = RecordsOfSheet(Records(WorkbookStream(b.Save())), 0);
  const std::vector<TWrittenRecord> arrays = Select(sheet, 0x0221);
  ASSERT_EQ(arrays.size(), 1u);
  // Read from offset 14: the area as an array operand (0x65) with rows 0 to 2 and column 1, whose
  // 0xC0 marks row and column as relative; the integer 2; the multiplication; then a call with one
  // argument of function 4, SUM. Its 0x42 is the value class; 0x62 would be the array class.
  EXPECT_EQ(std::vector<uint8_t>(arrays[0].Data.begin() + 14, arrays[0].Data.end()),
            (std::vector<uint8_t>{0x65, 0, 0, 2, 0, 1, 0xC0, 1, 0xC0, 0x1E, 2, 0, 0x05, 0x42, 1, 4, 0}));
}

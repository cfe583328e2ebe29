// Charts, chart sheets, pictures and notes of read XLS files written back:
// the records as read, the sheet directory with the chart sheets in their
// places, and the drawing group's counts after a sheet with a drawing goes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "CompoundFile.h"
#include "TestSupport.h"
#include "UException.h"
#include "WbDataWorkbook.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSWorkbook.h"
#include "XLSNewBook.h"

namespace {

const std::string FeatureDir = std::string(STROVIX_TEST_DATA) + "/xls/features/";
const std::string XlsDir = std::string(STROVIX_TEST_DATA) + "/xls/";

using TSheetList = TXLSNewBook::TSheetList;

struct TDrawingBook : TXLSReadWriteBook {
  explicit TDrawingBook(const std::string& file) { Load(file); }
};

struct TRec {
  uint16_t Id;
  std::string Data;
  std::size_t Pos;
};

std::vector<TRec> DrawingRecords(const std::string& file) {
  TCompoundFile cf;
  cf.LoadFromFile(file);
  const TCfbEntry* wb = cf.Root().Find("Workbook");
  std::vector<TRec> out;
  if (!wb) return out;
  const std::string& s = wb->Data;
  for (std::size_t p = 0; p + 4 <= s.size();) {
    const auto* u = reinterpret_cast<const uint8_t*>(s.data() + p);
    const uint16_t id = LittleEndian::GetU16(u);
    const uint16_t length = LittleEndian::GetU16(u + 2);
    out.push_back({id, s.substr(p + 4, length), p});
    p += 4u + length;
  }
  return out;
}

uint16_t Word(const std::string& s, std::size_t at) {
  return LittleEndian::GetU16(reinterpret_cast<const uint8_t*>(s.data() + at));
}

bool IsChartBOF(const TRec& r) { return r.Id == BIFFId::BOF && r.Data.size() >= 4 && Word(r.Data, 2) == 0x0020; }

// What a file holds of charts and drawings, as text to compare: every chart
// substream (the top-level ones marked as chart sheets), the drawing group,
// and per worksheet its drawing, object, text-box and note records.
struct TDrawingView {
  std::vector<std::string> Charts;
  std::string Group;
  std::vector<std::string> SheetDrawings;
};

TDrawingView DrawingView(const std::string& file) {
  TDrawingView view;
  int depth = 0;
  int substream = -1;
  std::string* chart = nullptr;
  int chartDepth = 0;
  uint16_t last = 0;
  for (const TRec& r : DrawingRecords(file)) {
    const std::string bytes = std::string(1, char(r.Id & 0xFF)) + char(r.Id >> 8) + r.Data;
    if (r.Id == BIFFId::BOF) {
      if (depth == 0) ++substream;
      if (IsChartBOF(r) && !chart) {
        view.Charts.push_back(depth == 0 ? "sheet:" : "embedded:");
        chart = &view.Charts.back();
        chartDepth = depth;
      } else if (depth == 0 && substream > 0) {
        view.SheetDrawings.emplace_back();
      }
      ++depth;
    }
    const bool drawing = r.Id == BIFFId::MSODRAWING || r.Id == BIFFId::OBJ || r.Id == BIFFId::TXO ||
                         r.Id == BIFFId::NOTE || r.Id == BIFFId::MSODRAWINGGROUP;
    const bool continued = r.Id == BIFFId::CONTINUE && (last == BIFFId::MSODRAWING || last == BIFFId::OBJ ||
                                                        last == BIFFId::TXO || last == BIFFId::MSODRAWINGGROUP);
    if (chart)
      *chart += bytes;
    else if ((drawing || continued) && substream == 0)
      view.Group += bytes;
    else if ((drawing || continued) && !view.SheetDrawings.empty())
      view.SheetDrawings.back() += bytes;
    if (r.Id == BIFFId::EOF_) {
      --depth;
      if (chart && depth == chartDepth) chart = nullptr;
    }
    if (r.Id != BIFFId::CONTINUE) last = r.Id;
  }
  return view;
}

// The sheet directory: name and type of each BOUNDSHEET, checked to point at
// a BOF of that type.
std::vector<std::string> Directory(const std::string& file) {
  const std::vector<TRec> recs = DrawingRecords(file);
  std::vector<std::string> out;
  for (const TRec& r : recs) {
    if (r.Id != BIFFId::BOUNDSHEET) continue;
    const uint32_t pos = LittleEndian::GetU32(reinterpret_cast<const uint8_t*>(r.Data.data()));
    const int type = static_cast<uint8_t>(r.Data[5]);
    const int count = static_cast<uint8_t>(r.Data[6]);
    std::string name;
    for (int i = 0; i < count; ++i) name += (r.Data[7] & 1) ? r.Data[8 + 2 * i] : r.Data[8 + i];
    std::string entry = name + (type == 2 ? "(chart)" : "");
    bool found = false;
    for (const TRec& b : recs)
      if (b.Pos == pos && b.Id == BIFFId::BOF) found = (type == 2) == IsChartBOF(b);
    if (!found) entry += "(bad position)";
    out.push_back(entry);
  }
  return out;
}

}  // namespace

// Read and written back unchanged: every chart substream, the drawing group
// and each sheet's drawing records come back byte for byte.
TEST(BIFFDrawing, ChartsPicturesAndNotesComeBackByteForByte) {
  const std::string dir = MakeTestDir("drawing-bytes");
  for (const std::string& fixture :
       {FeatureDir + "libreoffice-features.xls", FeatureDir + "gnumeric-features.xls",
        FeatureDir + "chartsheet-features.xls", XlsDir + "chart-markers.xls"}) {
    SCOPED_TRACE(fixture);
    const std::string out = dir + "/out.xls";
    TDrawingBook(fixture).Save(out);
    const TDrawingView before = DrawingView(fixture);
    const TDrawingView after = DrawingView(out);
    ASSERT_FALSE(before.Charts.empty());
    EXPECT_EQ(after.Charts, before.Charts);
    EXPECT_EQ(after.Group, before.Group);
    EXPECT_EQ(after.SheetDrawings, before.SheetDrawings);
    EXPECT_EQ(Directory(out), Directory(fixture));
  }
}

// The chart sheet stays between the worksheets it stood between, whatever is
// deleted, replaced or added around it, and its directory entry points at its
// substream.
TEST(BIFFDrawing, AChartSheetKeepsItsPlaceAmongTheWorksheets) {
  const std::string dir = MakeTestDir("drawing-chartsheet");
  const std::string fixture = FeatureDir + "chartsheet-features.xls";
  ASSERT_EQ(Directory(fixture), (std::vector<std::string>{"Data", "Other", "ChartSheet(chart)", "Tail"}));
  struct {
    const char* Edit;
    void (*Apply)(TSheetList& book);
    std::vector<std::string> Expected;
  } cases[] = {
      {"delete the sheet before it", [](TSheetList& b) { b.Delete(1, 1); }, {"Data", "ChartSheet(chart)", "Tail"}},
      {"delete the sheet after it", [](TSheetList& b) { b.Delete(2, 1); }, {"Data", "Other", "ChartSheet(chart)"}},
      {"replace the sheet before it",
       [](TSheetList& b) {
         b.Delete(1, 1);
         b.Insert(1, 1);
         b.GetItems(1)->SetName("New");
       },
       {"Data", "New", "ChartSheet(chart)", "Tail"}},
      {"replace the sheet after it",
       [](TSheetList& b) {
         b.Delete(2, 1);
         b.Insert(2, 1);
         b.GetItems(2)->SetName("New");
       },
       {"Data", "Other", "ChartSheet(chart)", "New"}},
      {"insert a sheet before the one after it",
       [](TSheetList& b) {
         b.Insert(2, 1);
         b.GetItems(2)->SetName("New");
       },
       {"Data", "Other", "ChartSheet(chart)", "New", "Tail"}},
      {"insert a sheet first",
       [](TSheetList& b) {
         b.Insert(0, 1);
         b.GetItems(0)->SetName("New");
       },
       {"New", "Data", "Other", "ChartSheet(chart)", "Tail"}},
      {"add a sheet at the end", [](TSheetList& b) { b.Add()->SetName("New"); },
       {"Data", "Other", "ChartSheet(chart)", "Tail", "New"}},
  };
  const std::string chart = DrawingView(fixture).Charts.front();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    const std::string out = dir + "/out.xls";
    {
      TDrawingBook book(fixture);
      c.Apply(book.Book);
      book.Save(out);
    }
    EXPECT_EQ(Directory(out), c.Expected);
    const TDrawingView view = DrawingView(out);
    ASSERT_FALSE(view.Charts.empty());
    EXPECT_EQ(view.Charts.front(), chart);
    // Read again: the chart sheet is still there with its name.
    TDrawingBook again(out);
    ASSERT_EQ(again.Container->ChartSheets().Count(), 1);
    EXPECT_EQ(again.Container->ChartSheets().GetItems(0)->Name, "ChartSheet");
  }
}

// The kept EXTERNSHEET addresses sheets by their directory position, which
// counts the chart sheet: "Data" is entry 0 and "Tail" entry 3 (model sheet
// 2). Sheets inserted or deleted move each entry with its sheet.
TEST(BIFFDrawing, SheetReferencesCountTheChartSheetsAmongTheSheets) {
  const std::string fixture = FeatureDir + "chartsheet-features.xls";
  const int deleted = TBIFFExternRefs::DeletedTab;
  struct {
    const char* Edit;
    void (*Apply)(TSheetList& book);
    std::vector<int> Expected;  // the first sheet of each entry
  } cases[] = {
      {"as read", [](TSheetList&) {}, {0, 3}},
      {"a sheet added at the end", [](TSheetList& b) { b.Add(); }, {0, 3}},
      {"a sheet inserted at the end", [](TSheetList& b) { b.Insert(3, 1); }, {0, 3}},
      {"a sheet inserted before Tail", [](TSheetList& b) { b.Insert(2, 1); }, {0, 4}},
      {"a sheet inserted first", [](TSheetList& b) { b.Insert(0, 1); }, {1, 4}},
      {"Tail deleted", [](TSheetList& b) { b.Delete(2, 1); }, {0, deleted}},
      {"Other deleted", [](TSheetList& b) { b.Delete(1, 1); }, {0, 2}},
      {"Data deleted", [](TSheetList& b) { b.Delete(0, 1); }, {deleted, 2}},
      {"Tail replaced",
       [](TSheetList& b) {
         b.Delete(2, 1);
         b.Insert(2, 1);
       },
       {0, deleted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    TDrawingBook book(fixture);
    c.Apply(book.Book);
    std::vector<int> tabs;
    for (const TBIFFExternRefs::TXti& x : book.Container->ExternRefs().Xti()) tabs.push_back(x.FirstTab);
    EXPECT_EQ(tabs, c.Expected);
  }
}

// A deleted sheet's drawing leaves the group: one drawing fewer, its shapes
// no longer counted, its picture no longer referenced; the others as read.
TEST(BIFFDrawing, ADeletedSheetsDrawingLeavesTheDrawingGroup) {
  const std::string dir = MakeTestDir("drawing-group");
  const std::string fixture = FeatureDir + "libreoffice-features.xls";
  TDrawingBook book(fixture);
  TDrawingGroup& group = book.Container->DrawingGroup();
  ASSERT_FALSE(group.Empty());
  ASSERT_EQ(group.BlipCount(), 1);
  ASSERT_EQ(group.BlipRefCount(1), 1u);
  const uint32_t drawings = group.DrawingCount();
  const uint32_t shapes = group.SavedShapeCount();
  const TSheetDrawing& data = book.Container->GetSheet(0)->Drawing();
  ASSERT_EQ(data.Pictures().size(), 1u);
  EXPECT_EQ(data.Pictures()[0].BlipIndex, 1u);
  const uint32_t dataShapes = data.ShapeCount();
  ASSERT_GT(dataShapes, 0u);
  // Another sheet without pictures: the picture keeps its reference.
  book.Book.Delete(1, 1);
  EXPECT_EQ(group.DrawingCount(), drawings - 1);
  EXPECT_EQ(group.BlipRefCount(1), 1u);
  const uint32_t afterOther = group.SavedShapeCount();
  EXPECT_LE(afterOther, shapes);
  book.Book.Delete(0, 1);
  EXPECT_EQ(group.DrawingCount(), drawings - 2);
  EXPECT_EQ(group.SavedShapeCount(), afterOther - dataShapes);
  EXPECT_EQ(group.BlipRefCount(1), 0u);
  const std::string out = dir + "/out.xls";
  book.Save(out);
  TDrawingBook again(out);
  EXPECT_EQ(again.Container->DrawingGroup().DrawingCount(), drawings - 2);
  EXPECT_EQ(again.Container->DrawingGroup().BlipRefCount(1), 0u);
}

// The notes of a sheet with their authors and the texts of their text boxes,
// and the picture with its blob.
TEST(BIFFDrawing, NotesAndPicturesAreFoundInTheKeptDrawing) {
  TDrawingBook book(FeatureDir + "libreoffice-features.xls");
  const std::vector<TBiffNote> notes = book.Container->GetSheet(0)->Drawing().Notes();
  ASSERT_EQ(notes.size(), 2u);
  // In file order: A5, then E2.
  EXPECT_EQ(notes[0].Row, 4);
  EXPECT_EQ(notes[0].Col, 0);
  EXPECT_EQ(notes[0].Text, "Second note");
  EXPECT_EQ(notes[1].Row, 1);
  EXPECT_EQ(notes[1].Col, 4);
  EXPECT_EQ(notes[1].Text, "Check this");
  EXPECT_TRUE(book.Container->GetSheet(1)->Drawing().Notes().empty());
  uint16_t type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(book.Container->DrawingGroup().Blip(1, type, bytes));
  EXPECT_EQ(type, 0xF01E);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  EXPECT_FALSE(book.Container->DrawingGroup().Blip(2, type, bytes));
}

// A new worksheet cannot take a chart sheet's name (letter case aside): the
// file would hold two sheets of one name.
TEST(BIFFDrawing, ANewSheetCannotTakeAChartSheetsName) {
  TDrawingBook book(FeatureDir + "chartsheet-features.xls");
  book.Book.Add();
  TSheet* added = book.Container->GetSheet(book.Container->Sheets().Count() - 1);
  try {
    added->SetName("chartsheet");
    FAIL() << "the name was taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Sheet name \"chartsheet\" allready exists");
  }
  added->SetName("Charts");
  EXPECT_EQ(added->GetName(), "Charts");
}

// A workbook read with charts and written encrypted: every chart record is
// encrypted, those whose id has the low byte of a BOF (MarkerFormat, $1009)
// too, so that a reader that decrypts it finds the charts as they were.
TEST(BIFFDrawing, AnEncryptedWorkbookEncryptsEveryChartRecord) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import msoffcrypto'", "Python's msoffcrypto-tool");
  const std::string dir = MakeTestDir("drawing-encrypted");
  const std::string fixture = XlsDir + "chart-markers.xls";
  TDrawingBook book(fixture);
  book.Container->PasswordToOpen = "pa55word";
  const std::string file = dir + "/encrypted.xls";
  book.Save(file);
  const std::string plain = dir + "/plain.xls";
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c 'import sys, msoffcrypto; f = msoffcrypto.OfficeFile(open(sys.argv[1], "
                          "\"rb\")); f.load_key(password=sys.argv[3]); f.decrypt(open(sys.argv[2], \"wb\"))' '" +
                          file + "' '" + plain + "' pa55word 2>&1"),
            "");
  const TDrawingView before = DrawingView(fixture);
  ASSERT_FALSE(before.Charts.empty());
  EXPECT_EQ(DrawingView(plain).Charts, before.Charts);
}

// A name's scope is a directory position, which counts the chart sheet: the
// name local to "Tail" (position 4) belongs to model sheet 2, is written with
// "Tail"'s position, and follows it when a sheet before it goes.
TEST(BIFFDrawing, ANameLocalToASheetAfterAChartSheetKeepsItsSheet) {
  const std::string dir = MakeTestDir("drawing-names");
  auto writtenScope = [](const std::string& file) {
    for (const TRec& r : DrawingRecords(file))
      if (r.Id == BIFFId::NAME && r.Data.size() > 15 &&
          (r.Data.substr(15, 9) == "TailLocal" || r.Data.substr(15, 18) == std::string("T\0a\0i\0l\0L\0o\0c\0a\0l\0", 18)))
        return int(Word(r.Data, 8));
    return -1;
  };
  auto modelScope = [](TDrawingBook& book) {
    TWbDefinedNames& names = book.Manager.Workbook().DefinedNames();
    for (int i = 0; i < names.Count(); ++i)
      if (names.GetItems(i)->GetName() == "TailLocal") return names.GetItems(i)->LocalSheetId;
    return -2;
  };
  const std::string fixture = FeatureDir + "chartsheet-features.xls";
  ASSERT_EQ(writtenScope(fixture), 4);
  struct {
    const char* Edit;
    void (*Apply)(TSheetList& book);
    int Model, Written;
  } cases[] = {
      {"as read", [](TSheetList&) {}, 2, 4},
      {"the sheet before the chart sheet deleted", [](TSheetList& b) { b.Delete(1, 1); }, 1, 3},
      {"a sheet inserted before Tail", [](TSheetList& b) { b.Insert(2, 1); }, 3, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    TDrawingBook book(fixture);
    c.Apply(book.Book);
    EXPECT_EQ(modelScope(book), c.Model);
    book.Save(dir + "/out.xls");
    EXPECT_EQ(writtenScope(dir + "/out.xls"), c.Written);
  }
}

namespace {
std::vector<uint8_t> Header(uint16_t verInst, uint16_t type, uint32_t length) {
  std::vector<uint8_t> h(8);
  LittleEndian::PutU16(h.data(), verInst);
  LittleEndian::PutU16(h.data() + 2, type);
  LittleEndian::PutU32(h.data() + 4, length);
  return h;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace

// Drawing data cut short or lying about its lengths, notes and text boxes
// shorter than their fields, a picture index past the store: what can be
// read is read, the rest is left, and nothing reads past a record.
TEST(BIFFDrawing, DamagedDrawingRecordsAreReadWithinTheirBytes) {
  // An FDG (drawing 3, 2 shapes), then a shape whose properties name picture 5
  // and whose anchor is cut off.
  const std::vector<uint8_t> fdg = Join({Header(0x0030, 0xF008, 8), std::vector<uint8_t>{2, 0, 0, 0, 0x02, 0x04, 0, 0}});
  const std::vector<uint8_t> opt = Join({Header(0x0013, 0xF00B, 6), std::vector<uint8_t>{0x04, 0x41, 5, 0, 0, 0}});
  const std::vector<uint8_t> cutAnchor = Header(0x0000, 0xF010, 18);
  const std::vector<uint8_t> container = Header(0x000F, 0xF002, 1000);  // says more than there is
  struct {
    const char* What;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Records;
    uint32_t DrawingId, Shapes;
    std::size_t Pictures, Notes;
  } cases[] = {
      {"nothing", {}, 0, 0, 0, 0},
      {"a drawing cut inside a header", {{BIFFId::MSODRAWING, {0x0F, 0x00, 0x02}}}, 0, 0, 0, 0},
      {"an FDG and a picture whose anchor is cut off",
       {{BIFFId::MSODRAWING, Join({container, fdg, opt, cutAnchor})}},
       3, 2, 0, 0},
      {"an FDG whose data is cut off", {{BIFFId::MSODRAWING, Join({container, Header(0x0030, 0xF008, 8)})}}, 0, 0, 0, 0},
      {"a property table that counts more properties than it holds",
       {{BIFFId::MSODRAWING, Join({Header(0x0FF3, 0xF00B, 6), std::vector<uint8_t>{0x04, 0x41, 1, 0, 0, 0},
                                   Header(0x0000, 0xF010, 18), std::vector<uint8_t>(18, 1)})}},
       0, 0, 1, 0},
      {"a note of 10 bytes and a text box of 13",
       {{BIFFId::OBJ, {0x15, 0, 0x12, 0, 0x19, 0, 1, 0}},
        {BIFFId::TXO, std::vector<uint8_t>(13, 0)},
        {BIFFId::CONTINUE, {0, 'a'}},
        {BIFFId::NOTE, std::vector<uint8_t>(10, 0)}},
       0, 0, 0, 0},
      {"a note whose author runs past the record and a text longer than its characters",
       {{BIFFId::OBJ, {0x15, 0, 0x12, 0, 0x19, 0, 1, 0}},
        {BIFFId::TXO, {0x12, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 16, 0}},
        {BIFFId::CONTINUE, {1, 'h', 0, 'i', 0}},
        {BIFFId::NOTE, {1, 0, 2, 0, 0, 0, 1, 0, 200, 0, 0, 'A', 'n', 'n'}}},
       0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TSheetDrawing drawing;
    for (const auto& [id, data] : c.Records) drawing.Add(id, data.data(), static_cast<int>(data.size()));
    EXPECT_EQ(drawing.DrawingId(), c.DrawingId);
    EXPECT_EQ(drawing.ShapeCount(), c.Shapes);
    EXPECT_EQ(drawing.Pictures().size(), c.Pictures);
    const std::vector<TBiffNote> notes = drawing.Notes();
    ASSERT_EQ(notes.size(), c.Notes);
    if (!notes.empty()) {
      EXPECT_EQ(notes[0].Author, "Ann");
      EXPECT_EQ(notes[0].Text, "hi");
    }
    // A group whose picture store has no such picture is left as it was.
    TDrawingGroup group;
    const std::vector<uint8_t> data = Join({Header(0x000F, 0xF000, 24), Header(0x0000, 0xF006, 16),
                                            std::vector<uint8_t>{9, 8, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0}});
    group.Add(data.data(), static_cast<int>(data.size()));
    group.DrawingRemoved(drawing);
    EXPECT_EQ(group.DrawingCount(), c.DrawingId ? 0u : 1u);
    EXPECT_EQ(group.SavedShapeCount(), 7u - c.Shapes);
    uint16_t type;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(group.Blip(1, type, bytes));
  }
}

namespace {

// What a sheet's drawing says of its shapes: its drawing id and shape count,
// the shape ids of its shapes and the ids of its objects.
struct TShapes {
  uint32_t DrawingId = 0;
  uint32_t Count = 0;
  std::vector<uint32_t> ShapeIds;
  std::vector<uint16_t> ObjectIds;
  // The drawing container and the shapes' group container both end where the
  // drawing data ends.
  bool Whole = false;
};

TShapes Shapes(const TSheetDrawing& drawing) {
  TShapes out;
  out.DrawingId = drawing.DrawingId();
  out.Count = drawing.ShapeCount();
  const std::vector<uint8_t> data = drawing.DrawingData();
  WalkDrawingRecords(data, [&](uint16_t type, uint16_t, std::size_t pos) {
    if (type == 0xF00A) out.ShapeIds.push_back(LittleEndian::GetU32(data.data() + pos + 8));
  });
  const auto length = [&](std::size_t at) { return LittleEndian::GetU32(data.data() + at + 4); };
  if (data.size() >= 8 && length(0) == data.size() - 8) {
    for (std::size_t pos = 8; pos + 8 <= data.size(); pos += 8 + length(pos))
      if (LittleEndian::GetU16(data.data() + pos + 2) == 0xF003) {
        out.Whole = length(pos) == data.size() - pos - 8;
        break;
      }
  }
  int depth = 0;
  for (int i = 0; i < drawing.Records().Count(); ++i) {
    const TBIFFRecord* r = drawing.Records().GetItems(i);
    if (r->Id == BIFFId::BOF) ++depth;
    if (r->Id == BIFFId::EOF_) --depth;
    if (depth == 0 && r->Id == BIFFId::OBJ && r->Data.size() >= 8 && r->GetWord(0) == 0x15)
      out.ObjectIds.push_back(r->GetWord(6));
  }
  return out;
}

// The drawing group's shape-id clusters: the drawing id of each.
std::vector<uint32_t> Clusters(const TDrawingGroup& group) {
  std::vector<uint32_t> out;
  const std::vector<uint8_t>& data = group.Data();
  WalkDrawingRecords(data, [&](uint16_t type, uint16_t, std::size_t pos) {
    if (type != 0xF006) return;
    const uint32_t length = LittleEndian::GetU32(data.data() + pos + 4);
    for (std::size_t k = 16; k + 8 <= length; k += 8) out.push_back(LittleEndian::GetU32(data.data() + pos + 8 + k));
  });
  return out;
}

}  // namespace

// Pictures added to sheets with a drawing (one of them holding only its
// group shape) and without one, in workbooks with and without a drawing
// group, saved and read again: the store holds each image once referred to,
// the group counts the new drawings and shapes, a new drawing takes an id no
// other drawing has, every shape id is unique in the workbook and lies in a
// cluster of its own sheet's drawing, every object id is unique on its sheet,
// and each sheet finds its pictures with their anchors after those it had.
TEST(BIFFDrawing, AddedPicturesKeepTheDrawingBookkeepingWhole) {
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 1, 2, 3};
  struct {
    std::string File;
    std::vector<int> Sheets;  // the sheets that get a picture, the first two
  } cases[] = {
      {FeatureDir + "libreoffice-features.xls", {1, 0}},
      // Gnumeric gave two drawings the same id.
      {FeatureDir + "gnumeric-features.xls", {3, 0, 1}},
      {FeatureDir + "chartsheet-features.xls", {2, 0}},
      {FeatureDir + "form-controls.xls", {0, 2, 1}},
      {std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/sheetjs-biff8.xls", {0}},
  };
  const std::string dir = MakeTestDir("drawing-add");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TDrawingBook book(c.File);
    const TDrawingGroup& group = book.Container->DrawingGroup();
    const int blips = group.BlipCount();
    const uint32_t drawings = group.DrawingCount();
    const uint32_t saved = group.SavedShapeCount();
    std::map<int, TShapes> old;
    std::map<int, std::size_t> oldPictures;
    uint32_t newDrawings = 0;
    for (int sheet : c.Sheets) {
      old[sheet] = Shapes(book.Container->GetSheet(sheet)->Drawing());
      oldPictures[sheet] = book.Container->GetSheet(sheet)->Drawing().Pictures().size();
      if (old[sheet].DrawingId == 0) ++newDrawings;
    }
    std::vector<std::pair<int, TBiffNewPicture>> added;
    std::map<int, int> addedTo;
    const auto add = [&](int sheet, uint16_t col) {
      TBiffNewPicture p;
      p.Name = "Picture " + std::to_string(col);
      p.Image = png;
      p.Image.push_back(static_cast<uint8_t>(col));
      const uint16_t anchor[8] = {col, 10, 2, 20, static_cast<uint16_t>(col + 2), 30, 6, 40};
      std::copy(anchor, anchor + 8, p.Anchor);
      book.Container->AddPicture(sheet, p);
      added.emplace_back(sheet, p);
      ++addedTo[sheet];
    };
    uint16_t col = 1;
    for (std::size_t k = 0; k < c.Sheets.size(); ++k)
      for (std::size_t times = 0; times < (k < 2 ? 2u : 1u); ++times) add(c.Sheets[k], col++);
    const std::string out = dir + "/out.xls";
    book.Save(out);

    TDrawingBook again(out);
    const TDrawingGroup& after = again.Container->DrawingGroup();
    EXPECT_EQ(after.BlipCount(), blips + static_cast<int>(added.size()));
    for (int k = blips + 1; k <= after.BlipCount(); ++k) EXPECT_EQ(after.BlipRefCount(static_cast<uint32_t>(k)), 1u);
    EXPECT_EQ(after.DrawingCount(), drawings + newDrawings);
    // Each new drawing's group shape and every picture.
    EXPECT_EQ(after.SavedShapeCount(), saved + newDrawings + added.size());

    // Gnumeric's own drawings share ids and clusters; the new shapes never do.
    const std::vector<uint32_t> clusters = Clusters(after);
    std::map<uint32_t, int> shapeIds;    // shape id: how many shapes have it
    std::map<uint32_t, int> drawingIds;  // drawing id: how many sheets have it
    for (int s = 0; s < again.Container->Sheets().Count(); ++s) {
      const TShapes shapes = Shapes(again.Container->GetSheet(s)->Drawing());
      if (shapes.DrawingId == 0) continue;
      ++drawingIds[shapes.DrawingId];
      for (uint32_t id : shapes.ShapeIds) ++shapeIds[id];
      std::vector<uint16_t> objects = shapes.ObjectIds;
      std::sort(objects.begin(), objects.end());
      EXPECT_EQ(std::adjacent_find(objects.begin(), objects.end()), objects.end()) << "sheet " << s;
    }
    for (const auto& [sheet, count] : addedTo) {
      const TShapes grown = Shapes(again.Container->GetSheet(sheet)->Drawing());
      for (uint32_t id : grown.ShapeIds) {
        if (std::find(old[sheet].ShapeIds.begin(), old[sheet].ShapeIds.end(), id) != old[sheet].ShapeIds.end()) continue;
        EXPECT_EQ(shapeIds[id], 1) << "shape " << id;
        ASSERT_GE(id / 1024, 1u);
        ASSERT_LE(id / 1024, clusters.size());
        EXPECT_EQ(clusters[id / 1024 - 1], grown.DrawingId) << "shape " << id << " on sheet " << sheet;
      }
    }

    for (const auto& [sheet, count] : addedTo) {
      const TShapes grown = Shapes(again.Container->GetSheet(sheet)->Drawing());
      const TShapes& was = old[sheet];
      EXPECT_TRUE(grown.Whole) << "sheet " << sheet;
      if (was.DrawingId == 0) {
        EXPECT_EQ(drawingIds[grown.DrawingId], 1) << "sheet " << sheet;
        EXPECT_EQ(grown.Count, static_cast<uint32_t>(count + 1)) << "sheet " << sheet;
        EXPECT_EQ(grown.ShapeIds.size(), static_cast<std::size_t>(count + 1)) << "sheet " << sheet;
      } else {
        EXPECT_EQ(grown.DrawingId, was.DrawingId);
        EXPECT_EQ(grown.Count, was.Count + static_cast<uint32_t>(count)) << "sheet " << sheet;
        EXPECT_EQ(grown.ShapeIds.size(), was.ShapeIds.size() + static_cast<std::size_t>(count)) << "sheet " << sheet;
      }
      EXPECT_EQ(grown.ObjectIds.size(), was.ObjectIds.size() + static_cast<std::size_t>(count)) << "sheet " << sheet;
    }
    std::map<int, std::size_t> seen;
    for (const auto& [sheet, p] : added) {
      const std::vector<TBiffPictureRef> pictures = again.Container->GetSheet(sheet)->Drawing().Pictures();
      const std::size_t at = oldPictures[sheet] + seen[sheet]++;
      ASSERT_LT(at, pictures.size());
      EXPECT_TRUE(std::equal(p.Anchor, p.Anchor + 8, pictures[at].Anchor)) << p.Name;
      uint16_t type = 0;
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(after.Blip(pictures[at].BlipIndex, type, bytes));
      EXPECT_EQ(type, 0xF01E);
      EXPECT_EQ(bytes, p.Image) << p.Name;
    }
  }
}

// Stored metafiles: a deflated one is handed out inflated to the size its
// header gives; one kept as it is comes out as it is; a deflated one that is
// damaged, or that claims no size or an absurd one, gives nothing.
TEST(BIFFDrawing, StoredMetafilesAreHandedOutInflatedWithinTheirClaims) {
  const std::string emf = "EMF body, EMF body, EMF body";
  const auto store = [&](uint32_t size, uint8_t compression, std::vector<uint8_t> payload) {
    std::vector<uint8_t> meta(34, 0);
    LittleEndian::PutU32(meta.data(), size);
    meta[32] = compression;
    meta[33] = 0xFE;
    const std::vector<uint8_t> blip =
        Join({Header(0x3D40, 0xF01A, static_cast<uint32_t>(16 + 34 + payload.size())), std::vector<uint8_t>(16, 7), meta, payload});
    std::vector<uint8_t> fbse(36, 0);
    fbse[0] = fbse[1] = 2;
    LittleEndian::PutU32(fbse.data() + 20, static_cast<uint32_t>(blip.size()));
    const std::vector<uint8_t> entry = Join({Header(0x0022, 0xF007, static_cast<uint32_t>(36 + blip.size())), fbse, blip});
    const std::vector<uint8_t> fdgg = Join({Header(0, 0xF006, 16), std::vector<uint8_t>(16, 0)});
    const std::vector<uint8_t> bstore = Join({Header(0x001F, 0xF001, static_cast<uint32_t>(entry.size())), entry});
    return Join({Header(0x000F, 0xF000, static_cast<uint32_t>(fdgg.size() + bstore.size())), fdgg, bstore});
  };
  std::vector<uint8_t> packed(compressBound(emf.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const uint8_t*>(emf.data()), emf.size(), 9), Z_OK);
  packed.resize(packedSize);
  std::vector<uint8_t> garbled = packed;
  garbled[packed.size() / 2] ^= 0x5A;
  const std::vector<uint8_t> raw(emf.begin(), emf.end());
  const uint32_t n = static_cast<uint32_t>(emf.size());
  struct {
    const char* What;
    std::vector<uint8_t> Group;
    bool Found;
  } cases[] = {
      {"deflated", store(n, 0x00, packed), true},
      {"kept as it is", store(n, 0xFE, raw), true},
      {"deflated and damaged", store(n, 0x00, garbled), false},
      {"deflated, claiming more than it holds", store(n + 1, 0x00, packed), false},
      {"deflated, claiming less than it holds", store(n - 1, 0x00, packed), false},
      {"deflated, claiming no size", store(0, 0x00, packed), false},
      {"deflated, claiming 4 GiB", store(0xFFFFFFFF, 0x00, packed), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDrawingGroup group;
    group.Add(c.Group.data(), static_cast<int>(c.Group.size()));
    uint16_t type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(group.Blip(1, type, bytes), c.Found);
    if (c.Found) {
      EXPECT_EQ(type, 0xF01A);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), emf);
    }
  }
}

// A drawing group or a sheet drawing laid out in a way a new shape cannot
// join raises a clear error and stays as it was.
TEST(BIFFDrawing, APictureTheDrawingCannotTakeChangesNothing) {
  TBiffNewPicture picture;
  picture.Name = "P";
  picture.Image = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
  picture.Anchor[4] = picture.Anchor[6] = 1;
  const std::vector<uint8_t> fdgg = Join({Header(0, 0xF006, 16), std::vector<uint8_t>(16, 0)});
  const std::vector<uint8_t> goodGroup = Join({Header(0x000F, 0xF000, 24), fdgg});
  const std::vector<uint8_t> fdg = Join({Header(0x0010, 0xF008, 8), std::vector<uint8_t>{1, 0, 0, 0, 0, 4, 0, 0}});
  const std::vector<uint8_t> spgr = Join({Header(0x000F, 0xF003, 0)});
  struct {
    const char* What;
    std::vector<uint8_t> Group;
    std::vector<uint8_t> Drawing;  // empty: none
    const char* Error;
  } cases[] = {
      {"a group that is no drawing group", Join({Header(0x000F, 0xF001, 0)}), {}, "drawing group can not be read"},
      {"a group longer than its data", Join({Header(0x000F, 0xF000, 40), fdgg}), {}, "drawing group can not be read"},
      {"a group without its FDGG", Join({Header(0x000F, 0xF000, 8), Header(0x000F, 0xF001, 0)}), {},
       "drawing group can not be read"},
      {"a drawing longer than its data", goodGroup, Join({Header(0x000F, 0xF002, 100), fdg, spgr}), "not laid out as one group"},
      {"a drawing without its shapes' group", goodGroup, Join({Header(0x000F, 0xF002, 16), fdg}),
       "not laid out as one group"},
      {"a drawing whose shapes' group ends before it", goodGroup,
       Join({Header(0x000F, 0xF002, 48), fdg, spgr, Header(0x000F, 0xF005, 8), std::vector<uint8_t>(8, 0)}),
       "not laid out as one group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDrawingGroup group;
    group.Add(c.Group.data(), static_cast<int>(c.Group.size()));
    TSheetDrawing drawing;
    if (!c.Drawing.empty()) drawing.Add(BIFFId::MSODRAWING, c.Drawing.data(), static_cast<int>(c.Drawing.size()));
    const std::string error = ErrorOf([&] { drawing.AddPicture(group, picture, 2); });
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    EXPECT_EQ(group.Data(), c.Group);
    EXPECT_EQ(drawing.DrawingData(), c.Drawing);
    EXPECT_EQ(drawing.Records().Count(), c.Drawing.empty() ? 0 : 1);
  }
}

// Each kind of image the store holds, told by its first bytes whatever the
// picture's name says: the store entry's kind, the picture record's type and
// the bytes handed out again (bitmaps without their file header, Windows
// metafiles without their placeable header, the size of an enhanced
// metafile's frame in EMUs in the metafile header).
TEST(BIFFDrawing, EachImageKindIsStoredAsItsOwnKind) {
  std::vector<uint8_t> bmp = {'B', 'M'};
  bmp.resize(14 + 40, 0);
  std::vector<uint8_t> emf(88, 0);
  emf[0] = 1;
  LittleEndian::PutU32(emf.data() + 24, 0);
  LittleEndian::PutU32(emf.data() + 32, 1000);  // 10 mm wide
  LittleEndian::PutU32(emf.data() + 36, 500);   // 5 mm high
  LittleEndian::PutU32(emf.data() + 40, 0x464D4520);
  std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 96, 0, 48, 0, 96, 0};
  wmf.resize(22 + 18 + 6, 0);
  struct {
    const char* What;
    std::vector<uint8_t> Image;
    uint8_t Kind;
    uint16_t Type;
    std::size_t Skip;
    uint32_t Width;  // EMUs, metafiles only
  } cases[] = {
      {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 9}, 6, 0xF01E, 0, 0},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, 5, 0xF01D, 0, 0},
      {"bitmap", bmp, 7, 0xF01F, 14, 0},
      {"enhanced metafile", emf, 2, 0xF01A, 0, 1000 * 360},
      {"Windows metafile", wmf, 3, 0xF01B, 22, 914400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDrawingGroup group;
    TSheetDrawing drawing;
    TBiffNewPicture picture;
    picture.Name = "picture.png";
    picture.Image = c.Image;
    picture.Anchor[4] = picture.Anchor[6] = 2;
    drawing.AddPicture(group, picture, 1);
    ASSERT_EQ(drawing.Pictures().size(), 1u);
    uint16_t type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(group.Blip(drawing.Pictures()[0].BlipIndex, type, bytes));
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(bytes, std::vector<uint8_t>(c.Image.begin() + static_cast<std::ptrdiff_t>(c.Skip), c.Image.end()));
    // The store entry: header, then its kind for both systems.
    const std::vector<uint8_t>& data = group.Data();
    std::size_t entry = 0;
    WalkDrawingRecords(data, [&](uint16_t t, uint16_t, std::size_t pos) {
      if (t == 0xF007 && !entry) entry = pos;
    });
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(data[entry + 8], c.Kind);
    if (c.Width) {
      EXPECT_EQ(LittleEndian::GetU32(data.data() + entry + 8 + 36 + 8 + 16 + 20), c.Width);
    }
  }
}

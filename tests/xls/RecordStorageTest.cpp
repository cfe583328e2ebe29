/*
 * Tests record storages for workbook globals and for sheets, each pairing a table of default
 * records with a list of placed ones. Read plays a hand-written record sequence into a storage,
 * and the tests compare the resulting order by ids and the payloads as hex text. Placing a record
 * takes its slot from the table and first moves in the defaults that stand before it, so the
 * sequence of calls decides the final order. Accessors such as WINDOW1 and GetWSBOOL follow a
 * record from the table into the list. The last test covers the plain list without defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BIFF_RecordStorage.h"
#include "BIFF_Stream.h"
#include "TestSupport.h"

namespace {

using namespace BIFFId;

// Pads to four uppercase digits, so 0x40 gives "0040", the form the storage's own error messages
// use.
std::string Hex(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(id));
  return text;
}

// A null slot is reported as "empty" instead of being dereferenced, because a default table keeps
// its length when its records are moved out.
std::vector<std::string> Ids(const TBaseRecordStorage& storage) {
  std::vector<std::string> ids;
  for (int i = 0; i < storage.Count(); ++i)
    ids.push_back(storage.GetItems(i) ? Hex(storage.GetItems(i)->Id) : "empty");
  return ids;
}

std::vector<std::string> Ids(std::initializer_list<uint16_t> ids) {
  std::vector<std::string> out;
  for (uint16_t id : ids) out.push_back(Hex(id));
  return out;
}

// Two hex digits a byte without separators, so 1200 stored as B0 04 reads "B004".
std::string Bytes(const TBIFFRecord& record) {
  std::string text;
  char byte[4];
  for (uint8_t b : record.Data) {
    std::snprintf(byte, sizeof byte, "%.2X", b);
    text += byte;
  }
  return text;
}

// What a reader does with one record of a file: merge it as a default, place
// a pseudo record instead, keep it raw, or consume it into the model.
enum class TKeep { Default, Pseudo, Raw, Dropped, DefaultThenPseudo };

struct TFileRecord {
  uint16_t Id;
  std::vector<uint8_t> Data;
  TKeep Keep;
  uint16_t Pseudo = 0;
};

// Low byte first: 1200 is 0x04B0 and becomes {0xB0, 0x04}.
std::vector<uint8_t> Word(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }
std::vector<uint8_t> Zeros(size_t count) { return std::vector<uint8_t>(count, 0); }

void Read(TRecordStorage& storage, const std::vector<TFileRecord>& records) {
  for (const auto& r : records) {
    const uint32_t header = BIFFHeader(r.Id, static_cast<uint16_t>(r.Data.size()));
    switch (r.Keep) {
    case TKeep::Default: storage.StoreDefault(header, r.Data.data()); break;
    case TKeep::Pseudo: storage.PlacePseudo(r.Pseudo); break;
    case TKeep::Raw: storage.Add(header, r.Data.data()); break;
    // Nothing reaches the storage, so the record's default stays in the table until a later
    // placement moves it in.
    case TKeep::Dropped: break;
    case TKeep::DefaultThenPseudo:
      storage.StoreDefault(header, r.Data.data());
      storage.PlacePseudo(r.Pseudo);
      break;
    }
  }
}

// The records of the empty-workbook template's globals and how the reader keeps them.
std::vector<TFileRecord> TemplateGlobals() {
  // Raw entries are kept where they are read, without being matched to a default. TABID is raw
  // although the default table has one, which leads to two TABID records in the result.
  std::vector<TFileRecord> records = {
      {BOF, {0x00, 0x06, 0x05, 0x00, 0xAF, 0x18, 0xCC, 0x07, 0xC1, 0, 0, 0, 0x06, 0, 0, 0}, TKeep::Default},
      {INTERFACEHDR, Word(1200), TKeep::Raw},
      {MMS, Zeros(2), TKeep::Raw},
      {INTERFACEEND, {}, TKeep::Raw},
      {WRITEACCESS, std::vector<uint8_t>(112, ' '), TKeep::Default},
      {CODEPAGE, Word(1200), TKeep::Default},
      {DSF, Word(0), TKeep::Default},
      {TABID, Word(1), TKeep::Raw},
      {FNGROUPCOUNT, Word(14), TKeep::Default},
      {WINDOWPROTECT, Word(0), TKeep::Default},
      {PROTECT, Word(0), TKeep::Default},
      {PASSWORD, Word(0), TKeep::Default},
      {PROT4REV, Word(0), TKeep::Default},
      {PROT4REVPASS, Word(0), TKeep::Raw},
      {WINDOW1, {0x68, 0x01, 0x87, 0, 0x93, 0x6C, 0x28, 0x32, 0x38, 0, 0, 0, 0, 0, 1, 0, 0x58, 0x02}, TKeep::Default},
      {BACKUP, Word(0), TKeep::Default},
      {HIDEOBJ, Word(0), TKeep::Default},
      {DATEMODE, Word(0), TKeep::Default},
      {PRECISION, Word(1), TKeep::Default},
      {REFRESHALL, Word(0), TKeep::Default},
      {BOOKBOOL, Word(0), TKeep::DefaultThenPseudo, PseudoStyles},
  };
  for (int i = 0; i < 4; ++i) records.push_back({FONT, Zeros(26), TKeep::Dropped});
  for (int i = 0; i < 8; ++i) records.push_back({FORMAT, Zeros(30), TKeep::Dropped});
  for (int i = 0; i < 21; ++i) records.push_back({XF, Zeros(20), TKeep::Dropped});
  for (int i = 0; i < 6; ++i) records.push_back({STYLE, Zeros(4), TKeep::Dropped});
  records.push_back({USESELFS, Word(1), TKeep::Raw});
  records.push_back({BOUNDSHEET, Zeros(14), TKeep::Pseudo, PseudoBoundsheets});
  records.push_back({COUNTRY, {1, 0, 46, 0}, TKeep::Default});
  records.push_back({SST, Zeros(8), TKeep::Dropped});
  records.push_back({EXTSST, Zeros(1018), TKeep::Dropped});
  // The end record pulls in the defaults still waiting before it: RECALCID, PseudoNames,
  // PseudoMsoDrawingGroup and PseudoSST.
  records.push_back({EOF_, {}, TKeep::Default});
  return records;
}

std::vector<TFileRecord> TemplateSheet() {
  std::vector<uint8_t> delta = Zeros(8);
  const double thousandth = 0.001;
  std::memcpy(delta.data(), &thousandth, 8);
  std::vector<uint8_t> setup = Zeros(34);
  // Bytes 2 and 3 form the word 255, unlike the default 100, so the test can tell read data from
  // default data.
  setup[2] = 255; // scale
  setup[4] = setup[6] = setup[8] = 1;
  setup[10] = 4;
  std::vector<uint8_t> window2 = {0xB6, 0x06, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // PRINTHEADERS comes before PRINTGRIDLINES here, the reverse of the default table, and HEADER
  // and FOOTER place the same pseudo record. The result must still hold one record for each id, in
  // table order.
  return {
      {BOF, {0x00, 0x06, 0x10, 0x00, 0xD3, 0x10, 0xCC, 0x07, 0xC1, 0, 0, 0, 0x06, 0, 0, 0}, TKeep::Default},
      {INDEX, Zeros(16), TKeep::Dropped},
      {CALCMODE, Word(1), TKeep::Default},
      {CALCCOUNT, Word(100), TKeep::Default},
      {REFMODE, Word(1), TKeep::Default},
      {ITERATION, Word(0), TKeep::Default},
      {DELTA, delta, TKeep::Default},
      {SAVERECALC, Word(1), TKeep::Default},
      {PRINTHEADERS, Word(0), TKeep::Default},
      {PRINTGRIDLINES, Word(0), TKeep::Default},
      {GRIDSET, Word(1), TKeep::Default},
      {GUTS, Zeros(8), TKeep::Default},
      {DEFAULTROWHEIGHT, {0, 0, 0xFF, 0}, TKeep::Dropped},
      {WSBOOL, Word(0x04C1), TKeep::Default},
      {HEADER, {}, TKeep::Pseudo, PseudoHeaderFooter},
      {FOOTER, {}, TKeep::Pseudo, PseudoHeaderFooter},
      {HCENTER, Word(0), TKeep::Default},
      {VCENTER, Word(0), TKeep::Default},
      {SETUP, setup, TKeep::Default},
      {DEFCOLWIDTH, Word(8), TKeep::Dropped},
      {DIMENSIONS, Zeros(14), TKeep::Default},
      {WINDOW2, window2, TKeep::Default},
      {SELECTION, Zeros(15), TKeep::Dropped},
      {EOF_, {}, TKeep::Default},
  };
}

} // namespace

// Pins each table's order as well as its bytes, since the order decides which defaults a placed
// record takes along.
TEST(RecordStorage, DefaultTablesHoldTheDefaultRecordsInOrderWithTheirData) {
  TRecordStorageGlobals globals;
  EXPECT_EQ(Ids(globals.Defaults()),
            Ids({BOF, WRITEACCESS, CODEPAGE, DSF, TABID, FNGROUPCOUNT, WINDOWPROTECT, PROTECT, PASSWORD, PROT4REV,
                 WINDOW1, BACKUP, HIDEOBJ, DATEMODE, PRECISION, REFRESHALL, BOOKBOOL, PseudoStyles,
                 PseudoBoundsheets, COUNTRY, RECALCID, PseudoNames, PseudoMsoDrawingGroup, PseudoSST, EOF_}));
  EXPECT_EQ(globals.Count(), 0);
  EXPECT_EQ(Bytes(*globals.BOF()), "00060500AF18CD07C980000006010000");
  EXPECT_EQ(Bytes(*globals.WINDOW1()), "640064001027581B38000000000001005802");
  EXPECT_EQ(Bytes(*globals.COUNTRY()), "01002E00");
  EXPECT_EQ(Bytes(*globals.RECALCID()), "C1010000FFFFFF00"); // build $00FFFFFF after id and reserved word
  const TBIFFRecord* writeAccess = globals.Defaults().GetItems(1);
  // Asserted, not just expected, because back() on empty data would be undefined.
  ASSERT_EQ(writeAccess->Length(), 112);
  EXPECT_EQ(Bytes(*writeAccess).substr(0, 10), "0000012020");
  EXPECT_EQ(writeAccess->Data.back(), ' ');
  EXPECT_EQ(globals.Defaults().GetItems(2)->GetWord(0), 1200);  // CODEPAGE
  EXPECT_EQ(globals.Defaults().GetItems(5)->GetWord(0), 14);    // FNGROUPCOUNT
  EXPECT_EQ(globals.Defaults().GetItems(14)->GetWord(0), 1);    // PRECISION
  EXPECT_EQ(globals.Defaults().GetItems(4)->Length(), 0);       // TABID placeholder

  TRecordStorageSheet sheet;
  EXPECT_EQ(Ids(sheet.Defaults()),
            Ids({BOF, CALCMODE, CALCCOUNT, REFMODE, ITERATION, DELTA, SAVERECALC, PRINTGRIDLINES, PRINTHEADERS,
                 GRIDSET, GUTS, DEFAULTROWHEIGHT, WSBOOL, PseudoPageBreaks, PseudoHeaderFooter, PseudoMargins,
                 HCENTER, VCENTER, SETUP, PROTECT, DEFCOLWIDTH, DIMENSIONS, PseudoColInfo, PseudoCells, WINDOW2,
                 PseudoSheetObjects, EOF_}));
  EXPECT_EQ(Bytes(*sheet.BOF()), "00061000AF18CD07C980000006010000");
  EXPECT_EQ(sheet.Defaults().GetItems(2)->GetWord(0), 100); // CALCCOUNT
  EXPECT_DOUBLE_EQ(sheet.Defaults().GetItems(5)->GetDouble(0), 0.001);
  EXPECT_EQ(Bytes(*sheet.DEFAULTROWHEIGHT()), "0000FF00");
  EXPECT_EQ(Bytes(*sheet.GUTS()), "0000000000000000");
  EXPECT_EQ(sheet.GetWSBOOL(), 0x04C1);
  EXPECT_EQ(sheet.GetDEFCOLWIDTH(), 8);
  // The word at offset 2 is 0x0064, or 100, and each run ending in E03F is the little-endian
  // double 0.5.
  EXPECT_EQ(Bytes(*sheet.SETUP()), "00006400010001000100B60658025802000000000000E03F000000000000E03F0000");
  EXPECT_EQ(Bytes(*sheet.DIMENSIONS()), std::string(28, '0'));
  EXPECT_EQ(Bytes(*sheet.WINDOW2()), "B60400000000400000000000000000000000");
}

TEST(RecordStorage, ReadingTheTemplateMergesFileRecordsWithTheDefaults) {
  TRecordStorageGlobals globals;
  Read(globals, TemplateGlobals());
  // The raw TABID does not use up the default one, so FNGROUPCOUNT brings the empty default in
  // behind it.
  EXPECT_EQ(Ids(globals), Ids({BOF, INTERFACEHDR, MMS, INTERFACEEND, WRITEACCESS, CODEPAGE, DSF, TABID, TABID,
                               FNGROUPCOUNT, WINDOWPROTECT, PROTECT, PASSWORD, PROT4REV, PROT4REVPASS, WINDOW1,
                               BACKUP, HIDEOBJ, DATEMODE, PRECISION, REFRESHALL, BOOKBOOL, PseudoStyles, USESELFS,
                               PseudoBoundsheets, COUNTRY, RECALCID, PseudoNames, PseudoMsoDrawingGroup, PseudoSST,
                               EOF_}));
  EXPECT_EQ(globals.GetItems(7)->Length(), 2); // TABID as read
  EXPECT_EQ(globals.GetItems(8)->Length(), 0); // the default placeholder moved in before FNGROUPCOUNT
  // The typed views see the read data, not the defaults.
  EXPECT_EQ(globals.WINDOW1()->GetWord(0), 360);
  // GetWord takes a byte offset: bytes 4 and 5 are 93 6C, giving 0x6C93 = 27795.
  EXPECT_EQ(globals.WINDOW1()->GetWord(4), 27795);
  EXPECT_EQ(globals.BOF(), globals.GetItems(0));
  EXPECT_EQ(globals.RECALCID(), globals.GetItems(26));
  // The defaults were moved out, not copied, leaving null slots; the table itself keeps its
  // length.
  for (int i = 0; i < globals.Defaults().Count(); ++i) EXPECT_EQ(globals.Defaults().GetItems(i), nullptr) << i;

  TRecordStorageSheet sheet;
  Read(sheet, TemplateSheet());
  // Table order wins over file order: placing PRINTHEADERS first moves in the default
  // PRINTGRIDLINES, whose data the later file record then overwrites in place. WSBOOL likewise
  // brings in the dropped DEFAULTROWHEIGHT.
  EXPECT_EQ(Ids(sheet), Ids({BOF, CALCMODE, CALCCOUNT, REFMODE, ITERATION, DELTA, SAVERECALC, PRINTGRIDLINES,
                             PRINTHEADERS, GRIDSET, GUTS, DEFAULTROWHEIGHT, WSBOOL, PseudoPageBreaks,
                             PseudoHeaderFooter, PseudoMargins, HCENTER, VCENTER, SETUP, PROTECT, DEFCOLWIDTH,
                             DIMENSIONS, PseudoColInfo, PseudoCells, WINDOW2, PseudoSheetObjects, EOF_}));
  // Records the reader consumes keep their default data; read ones their file data.
  EXPECT_EQ(Bytes(*sheet.DEFAULTROWHEIGHT()), "0000FF00");
  EXPECT_EQ(sheet.GetDEFCOLWIDTH(), 8);
  EXPECT_EQ(sheet.GetItems(19)->GetWord(0), 0); // PROTECT
  EXPECT_EQ(sheet.WINDOW2()->GetWord(0), 0x06B6);
  EXPECT_EQ(sheet.SETUP()->GetWord(2), 255);
  EXPECT_EQ(sheet.BOF()->GetWord(4), 0x10D3);
}

// The second BACKUP arrives when its table slot is already empty, so it must update the placed
// record instead of adding one.
TEST(RecordStorage, ARecordMetAgainOverwritesItsDataOnlyWithTheSameLength) {
  TRecordStorageGlobals globals;
  globals.StoreDefault(BIFFHeader(WINDOW1, 18), Zeros(18).data());
  globals.StoreDefault(BIFFHeader(BACKUP, 2), Word(0).data());
  globals.Add(BIFFHeader(USESELFS, 2), Word(1).data());
  globals.StoreDefault(BIFFHeader(BACKUP, 2), Word(1).data());
  const int backup = globals.IndexOfId(BACKUP);
  EXPECT_EQ(globals.IndexOfId(USESELFS), backup + 1); // the first BACKUP keeps its place
  EXPECT_EQ(globals.GetItems(backup)->GetWord(0), 1);
  EXPECT_EQ(ErrorOf([&] { globals.StoreDefault(BIFFHeader(BACKUP, 4), Zeros(4).data()); }),
            "Size missmatch on default record 0040");

  // Placing a pseudo record twice keeps one.
  globals.PlacePseudo(PseudoSST);
  globals.PlacePseudo(PseudoSST);
  EXPECT_EQ(Ids(globals).back(), Hex(PseudoSST));
  EXPECT_EQ(globals.IndexOfId(PseudoSST), globals.Count() - 1);

  // A record without a default is not merged; ReplaceDefault itself refuses it.
  const int count = globals.Count();
  // USESELFS is in the list but has no default, and PseudoCells has none in the globals:
  // StoreDefault and PlacePseudo pass over both silently, so the count stays.
  globals.StoreDefault(BIFFHeader(USESELFS, 2), Word(1).data());
  globals.PlacePseudo(PseudoCells); // a sheet's pseudo id
  EXPECT_EQ(globals.Count(), count);
  EXPECT_EQ(ErrorOf([&] { globals.ReplaceDefault(BIFFHeader(0x1234, 0), nullptr); }),
            "Excpected default record 1234 not found.");
}

// The length check applies to a record met again; the first placement takes over the length that
// was read, here 1 byte for a default of 2.
TEST(RecordStorage, AReadRecordMayDifferFromItsDefaultLengthAtFirstPlacement) {
  TRecordStorageSheet sheet;
  sheet.StoreDefault(BIFFHeader(WSBOOL, 1), "\x05");
  EXPECT_EQ(sheet.GetWSBOOL(), 0); // too short for the word view: reads 0, ignores writes
  sheet.SetWSBOOL(7);
  EXPECT_EQ(Bytes(*sheet.GetItems(sheet.IndexOfId(WSBOOL))), "05");
  // The defaults before WSBOOL moved in with it.
  EXPECT_EQ(sheet.IndexOfId(WSBOOL), 12);
}

// Matching 0x0409 to the BOF default also replaces its 16 bytes with 6. The globals are expected
// to keep the id as read, the sheet to show the id BOF.
TEST(RecordStorage, BOFsAreMergedWhateverTheVersionInTheirId) {
  const std::vector<uint8_t> bof4 = {0, 0, 0x10, 0, 0, 0};
  TRecordStorageGlobals globals;
  globals.StoreDefault(BIFFHeader(0x0409, 6), bof4.data());
  EXPECT_EQ(Ids(globals), Ids({0x0409}));
  EXPECT_EQ(globals.BOF(), globals.GetItems(0));

  TRecordStorageSheet sheet;
  sheet.StoreDefault(BIFFHeader(0x0409, 6), bof4.data());
  EXPECT_EQ(Ids(sheet), Ids({BOF}));
  EXPECT_EQ(sheet.BOF()->Length(), 6);
}

// Setter calls made before any placement change the defaults themselves, so UseDefaults carries
// the values 1, 12 and 0.5 into the list.
TEST(RecordStorage, UseDefaultsFollowsTheDefaultTableAndSetDefaultDataStartsAgain) {
  TRecordStorageSheet sheet;
  sheet.SetPROTECT(1);
  sheet.SetDEFCOLWIDTH(12);
  sheet.SetDELTA(0.5);
  sheet.UseDefaults();
  // Both sides list the same ids: UseDefaults leaves the table filled, whereas reading empties the
  // slots it uses.
  EXPECT_EQ(Ids(sheet), Ids(sheet.Defaults()));
  EXPECT_EQ(sheet.GetItems(sheet.IndexOfId(PROTECT))->GetWord(0), 1);
  EXPECT_EQ(sheet.GetItems(sheet.IndexOfId(DEFCOLWIDTH))->GetWord(0), 12);
  EXPECT_DOUBLE_EQ(sheet.GetItems(sheet.IndexOfId(DELTA))->GetDouble(0), 0.5);
  EXPECT_EQ(sheet.TotalSize(), sheet.Defaults().TotalSize());

  // After a read, clearing builds the same defaults again and the views designate them.
  Read(sheet, TemplateSheet());
  sheet.SetDefaultData();
  EXPECT_EQ(sheet.Count(), 0);
  EXPECT_EQ(Ids(sheet.Defaults()), Ids(TRecordStorageSheet().Defaults()));
  EXPECT_EQ(sheet.WINDOW2()->GetWord(0), 0x04B6);
  EXPECT_EQ(sheet.GetDEFCOLWIDTH(), 8);
  sheet.SetWSBOOL(0x0001);
  EXPECT_EQ(sheet.Defaults().GetItems(12)->GetWord(0), 0x0001);

  // UseDefaults on a partly read list drops the views of records it no longer holds.
  Read(sheet, {{BOF, Zeros(16), TKeep::Default}, {DELTA, Zeros(8), TKeep::Default}});
  sheet.UseDefaults();
  EXPECT_EQ(sheet.BOF(), nullptr);
  EXPECT_EQ(sheet.IndexOfId(DELTA), -1);
  sheet.SetDELTA(1.0); // no view, no effect
  EXPECT_EQ(sheet.IndexOfId(CALCMODE), -1);
  EXPECT_EQ(sheet.IndexOfId(SAVERECALC), 0);
}

TEST(RecordStorage, BaseListOperations) {
  TBaseRecordStorage storage;
  storage.Add(BIFFHeader(0x0001, 3), "abc");
  storage.Add(BIFFHeader(0x0002, 0), nullptr);
  storage.Add(BIFFHeader(0x0001, 1), "z");
  EXPECT_EQ(storage.IndexOfId(0x0001), 0);
  EXPECT_EQ(storage.IndexOfId(0x0003), -1);
  // Each record counts a 4-byte header plus its data: 4+3, 4+0 and 4+1.
  EXPECT_EQ(storage.TotalSize(), 7 + 4 + 5);
  storage.ReplaceData(0, 5, "hello");
  EXPECT_EQ(std::string(storage.GetItems(0)->Data.begin(), storage.GetItems(0)->Data.end()), "hello");

  TBaseRecordStorage copy;
  storage.CopyTo(copy);
  // Emptying the source afterwards shows that CopyTo duplicated the data: the copy still has 5
  // bytes.
  storage.ReplaceData(0, 0, nullptr);
  EXPECT_EQ(Ids(copy), Ids({0x0001, 0x0002, 0x0001}));
  EXPECT_EQ(copy.GetItems(0)->Length(), 5);

  TXLSStream stream;
  stream.CreateMemory();
  copy.WriteAll(stream);
  // The explicit length 18 is needed because the text holds zero bytes; id and length are written
  // low byte first.
  EXPECT_EQ(stream.Bytes(), std::string("\x01\x00\x05\x00hello\x02\x00\x00\x00\x01\x00\x01\x00z", 18));

  // SetItems hands back the record it displaces, so the caller can still read it, and leaves a
  // null slot.
  auto old = storage.SetItems(1, nullptr);
  EXPECT_EQ(old->Id, 0x0002);
  EXPECT_EQ(storage.GetItems(1), nullptr);
  EXPECT_EQ(ErrorOf([&] { storage.GetItems(3); }), "List index out of bounds (3)");
  // Record 0 lost its data above, so a direct GetWord raises an error, whereas GetWSBOOL on a
  // short record gave 0.
  EXPECT_EQ(ErrorOf([&] { storage.GetItems(0)->GetWord(0); }), "Record 0001 is too short");
}

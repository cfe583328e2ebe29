/*
 * Checks TXLSStream, which reads and writes BIFF records inside compound files, plain files and
 * memory, by comparing its results with bytes built or parsed independently. Records and
 * RecordBytes convert between raw bytes and lists of id and payload, so the splitting and joining
 * of CONTINUE records can be judged without the class under test. Tests that read usually wrap
 * such bytes with OpenOn or save a file first, then walk it with ReadHeader followed by reads of
 * the payload. Tests that write look at Bytes() while the stream is open, or reopen the result
 * after Close, which is when the file is stored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BIFF_Stream.h"
#include "CompoundFile.h"
#include "TestSupport.h"
#include "XLSUtils.h"

namespace fs = std::filesystem;

namespace {

// Ends in a slash, so a fixture's file name is appended directly.
const std::string kFixtures = std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/";



// One record without its stored length: the length is Data.size(), so the two cannot disagree. The
// defaulted comparison lets whole vectors of records be compared in a single EXPECT_EQ.
struct TRecord {
  uint16_t Id;
  std::string Data;
  bool operator==(const TRecord&) const = default;
};

// The records of a stream as headers give them, without joining.
std::vector<TRecord> Records(std::string_view bytes) {
  std::vector<TRecord> out;
  // A header takes four bytes, two for the id and two for the length, both little-endian. Fewer
  // than four bytes left at the end are ignored.
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    // Going through uint8_t matters: a plain char of 0x80 or more could be negative and spoil the
    // shifted sums below.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    const uint16_t length = static_cast<uint16_t>(p[2] | p[3] << 8);
    // The loop condition keeps at + 4 within the view, so substr cannot throw. A payload cut short
    // by the end of the bytes comes out shorter than its header says.
    out.push_back({static_cast<uint16_t>(p[0] | p[1] << 8), std::string(bytes.substr(at + 4, length))});
    at += 4 + length;
  }
  return out;
}

// The inverse of Records. Only the low 16 bits of the size are written and nothing is split, so a
// payload must not exceed 65535 bytes.
std::string RecordBytes(const std::vector<TRecord>& records) {
  std::string out;
  for (const TRecord& r : records) {
    out += static_cast<char>(r.Id & 0xFF);
    out += static_cast<char>(r.Id >> 8);
    out += static_cast<char>(r.Data.size() & 0xFF);
    out += static_cast<char>(r.Data.size() >> 8);
    out += r.Data;
  }
  return out;
}

// Opens the stream on a compound file in memory holding the workbook stream.
void OpenOn(TXLSStream& stream, const std::string& workbook, const char* name = "Workbook") {
  TCompoundFile cf;
  cf.Root().AddStream(name, workbook);
  TMemoryStream source;
  source.LoadFromBytes(cf.SaveToBytes());
  // The source stream takes the place of a file, which is why OpenRead gets an empty name.
  stream.SetSourceStream(&source);
  stream.OpenRead("");
  // The source is a local that dies on return, so the pointer to it is taken back. The callers go
  // on reading from the stream afterwards.
  stream.SetSourceStream(nullptr);
}

std::string ReadWorkbookStream(const std::string& file) {
  TCompoundFile cf;
  cf.LoadFromFile(file);
  // A file without the stream yields an empty string, so callers notice it as a wrong size or
  // record count.
  const TCfbEntry* wb = cf.Root().Find("Workbook");
  return wb ? wb->Data : std::string();
}

} // namespace

TEST(XLSStream, LongRecordsSplitIntoContinueRecordsAndJoinAgain) {
  // 20000 bytes need three records: 8224 + 8224 + 3552. The first keeps the id 0x00FC and the
  // other two are CONTINUE records, 0x003C; the empty 0x000A makes the fourth.
  const std::string data = PatternBytes(20000, 1);
  TXLSStream out;
  out.CreateMemory();
  out.WriteRecord(0x00FC, data.data(), static_cast<int>(data.size()));
  out.WriteRecord(0x000A, nullptr, 0);
  const std::vector<TRecord> records = Records(out.Bytes());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].Id, 0x00FC);
  EXPECT_EQ(records[0].Data.size(), 8224u);
  EXPECT_EQ(records[1].Id, 0x003C);
  EXPECT_EQ(records[1].Data.size(), 8224u);
  EXPECT_EQ(records[2].Id, 0x003C);
  EXPECT_EQ(records[2].Data.size(), 3552u);
  EXPECT_EQ(records[3], (TRecord{0x000A, ""}));

  TXLSStream in;
  OpenOn(in, std::string(out.Bytes()));
  // The first record here is no BOF, so the version can only come from the stream's name,
  // "Workbook".
  EXPECT_EQ(in.FileVersion(), xvExcel97);
  TBIFFHeader h;
  ASSERT_EQ(in.ReadHeader(h), 4);
  in.BeginContinueRead();
  // Joined reading does not nest. The refused second call leaves the first one active, as the read
  // below still crosses both CONTINUE headers.
  EXPECT_EQ(ErrorOf([&] { in.BeginContinueRead(); }), "CONTINUE read active");
  std::string back(20000, '\0');
  EXPECT_EQ(in.Read(back.data(), 20000), 20000);
  in.EndContinueRead();
  EXPECT_TRUE(back == data);
  // After the join the stream stands at the next header, not at one of the CONTINUE records
  // already consumed.
  ASSERT_EQ(in.ReadHeader(h), 4);
  EXPECT_EQ(h.RecID, 0x000A);
  EXPECT_EQ(in.ReadHeader(h), 0);
}

TEST(XLSStream, ContinueWriteClosesRecordsAtTheMaximum) {
  const std::string data = PatternBytes(250, 2);
  TXLSStream out;
  out.CreateMemory();
  // Exactly full: no CONTINUE record.
  out.BeginContinueWrite(100);
  // The length is given as 0 because it is not known yet; the records compared at the end carry
  // the real lengths.
  out.WriteHeader(0x00EB, 0);
  out.WriteData(data.data(), 60);
  out.WriteData(data.data() + 60, 40);
  out.EndContinueWrite();
  // Over the maximum in uneven pieces.
  out.BeginContinueWrite(100);
  out.WriteHeader(0x00EB, 0);
  out.WriteData(data.data(), 70);
  // The first record has room for 30 more bytes, so this piece of 150 is cut into 30, 100 and 20.
  // The last 30 bytes then bring the third record to 50.
  out.WriteData(data.data() + 70, 150);
  out.WriteData(data.data() + 220, 30);
  out.EndContinueWrite();
  const std::vector<TRecord> expected = {{0x00EB, data.substr(0, 100)},
                                         {0x00EB, data.substr(0, 100)},
                                         {0x003C, data.substr(100, 100)},
                                         {0x003C, data.substr(200, 50)}};
  EXPECT_EQ(Records(out.Bytes()), expected);
}

TEST(XLSStream, ContinuedRecordsAreJoinedByTheirRealLength) {
  // Records far shorter than the largest payload, as other writers make them,
  // an empty CONTINUE, and a continuing HFPicture with its own 14-byte head.
  const std::string d = PatternBytes(200, 3);
  // The 14 bytes of 0x66 are the head that the join has to skip. If they were taken as data, they
  // would show up in the joined text from offset 130.
  const std::string hf = std::string(14, '\x66') + d.substr(130, 70);
  // The payload parts are 50 + 30 + 0 + 50 + 70 = 200 bytes. A second record with the id of the
  // first, 0x00EB, continues it just as a CONTINUE record does.
  const std::string bytes = RecordBytes({{0x00EB, d.substr(0, 50)},
                                         {0x003C, d.substr(50, 30)},
                                         {0x003C, ""},
                                         {0x00EB, d.substr(80, 50)},
                                         {0x0866, hf},
                                         {0x000A, ""}});
  TXLSStream in;
  OpenOn(in, bytes);
  TBIFFHeader h;
  ASSERT_EQ(in.ReadHeader(h), 4);
  in.BeginContinueRead();
  std::string back(10, '\0');
  EXPECT_EQ(in.Read(back.data(), 10), 10);  // inside the first record
  back.resize(200);
  // Starts with the 40 bytes left in the first record, then takes 30, 0, 50 and 70 from the
  // following ones, which makes 190.
  EXPECT_EQ(in.Read(back.data() + 10, 190), 190);
  in.EndContinueRead();
  EXPECT_TRUE(back == d);
  ASSERT_EQ(in.ReadHeader(h), 4);
  EXPECT_EQ(h.RecID, 0x000A);

  // Anything else after the record ends the join with an error.
  TXLSStream broken;
  // The two payloads hold 24 bytes, enough for the 20 asked for, so the error comes from the id
  // 0x0203 and not from a lack of data.
  OpenOn(broken, RecordBytes({{0x00EB, d.substr(0, 10)}, {0x0203, d.substr(10, 14)}}));
  ASSERT_EQ(broken.ReadHeader(h), 4);
  broken.BeginContinueRead();
  EXPECT_EQ(ErrorOf([&] { broken.Read(back.data(), 20); }), "CONTINUE record is missing");
  // So does the end of the stream.
  TXLSStream shortStream;
  OpenOn(shortStream, RecordBytes({{0x00EB, d.substr(0, 10)}}));
  ASSERT_EQ(shortStream.ReadHeader(h), 4);
  shortStream.BeginContinueRead();
  EXPECT_EQ(ErrorOf([&] { shortStream.Read(back.data(), 20); }), "CONTINUE record is missing");
}

TEST(XLSStream, PeekStringsAndSmallWriters) {
  TXLSStream out;
  out.CreateMemory();
  out.WriteWordRecord(0x0042, 1252);
  // The literal is split after \x01 because the hex escape would otherwise swallow the A. The
  // explicit length keeps the zero bytes. Five raw bytes are an option byte and two wide
  // characters, so a 16-bit count of 2 goes in front.
  out.WriteByteString16(std::string("\x01" "A\0B\0", 5));
  // Here the count takes a single byte: 3 characters, followed by the option byte 0 and the text.
  out.WriteByteString8(std::string("\0xyz", 4));
  out.WriteByteString16("");
  out.WriteWideString("h\xC3\xA9", true);
  out.WriteWideString("", true);
  // With false the count is left out and only the option byte and the characters are written.
  out.WriteWideString("z", false);
  TXLSCellArea area;
  // WriteArea16 does not keep the order of these arguments: the second and fourth go out first,
  // then the first and third, giving 2, 4, 1, 3 as 16-bit values.
  area.Assign(1, 2, 3, 4);
  out.WriteArea16(area);
  // The first two arguments share one word: 0xF in the low four bits and 2 above them give 0x002F.
  out.WriteDrawingHeader(0xF, 2, 0xF004, 0x12345678);
  const std::string expected = std::string("\x42\0\x02\0\xE4\x04", 6) + std::string("\x02\0\x01" "A\0B\0", 7) +
                               std::string("\x03\0xyz", 5) + std::string("\0\0", 2) +
                               std::string("\x02\0\x01h\0\xE9\0", 7) + std::string("\0\0", 2) +
                               std::string("\x01z\0", 3) + std::string("\x02\0\x04\0\x01\0\x03\0", 8) +
                               std::string("\x2F\0\x04\xF0\x78\x56\x34\x12", 8);
  EXPECT_EQ(std::string(out.Bytes()), expected);

  TXLSStream late;
  late.OpenWrite(MakeTestDir("xls_area") + "/a.xlsx", xvExcel2007);
  EXPECT_EQ(ErrorOf([&] { late.WriteArea16(area); }), "Unhandled Excel version");

  TXLSStream in;
  // The records take 4 + 3 and 4 + 5 bytes, 16 in all; the positions below follow from that.
  OpenOn(in, RecordBytes({{0x0809, std::string("\0a\x80", 3)}, {0x0204, std::string("\x01" "A\0\xAC\x20", 5)}}));
  EXPECT_EQ(in.PeekRecordId(), 0x0809);
  EXPECT_EQ(in.PeekRecordLength(), 3);
  // Peeking at the id and length leaves the position alone, so ReadHeader afterwards still gets
  // the same header.
  EXPECT_EQ(in.Position(), 0);
  TBIFFHeader h;
  in.ReadHeader(h);
  std::string text;
  EXPECT_EQ(in.ReadString(2, text), 3);  // option byte 0 widens each byte
  EXPECT_EQ(text, "a\xC2\x80");
  in.ReadHeader(h);
  // The count is in characters and the result in bytes: an option byte and two wide characters
  // make 5.
  EXPECT_EQ(in.ReadString(2, text), 5);
  EXPECT_EQ(text, "A\xE2\x82\xAC");
  // Back from the end at 16 to 11, the option byte of the second payload.
  EXPECT_EQ(in.Seek(-5, 1), 11);
  EXPECT_EQ(in.ReadString(1, text), 3);
  EXPECT_EQ(text, "A");
  // Only the two bytes of the last character remain, too few for a header, and the peek answers 0.
  EXPECT_EQ(in.PeekRecordId(), 0);
}

TEST(XLSStream, WorkbookOrBookStreamAndPlainFiles) {
  const std::string dir = MakeTestDir("xls_open");
  auto write = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& streams) {
    TCompoundFile cf;
    for (const auto& [n, data] : streams) cf.Root().AddStream(n, data);
    cf.SaveToFile(dir + "/" + name);
    return dir + "/" + name;
  };
  TXLSStream s;
  // The contents are no BIFF records, so the version is decided by the stream's name alone.
  EXPECT_EQ(s.OpenRead(write("book.xls", {{"Book", "old"}})), xvExcel50);
  EXPECT_EQ(s.StreamSize(), 3);
  // "Workbook" wins over "Book" even though "Book" was added first; the size of 5 shows that its
  // data was taken.
  EXPECT_EQ(s.OpenRead(write("both.xls", {{"Book", "old"}, {"Workbook", "newer"}})), xvExcel97);
  EXPECT_EQ(s.StreamSize(), 5);
  EXPECT_EQ(ErrorOf([&] { s.OpenRead(write("neither.xls", {{"Data", "x"}})); }), "The file is not an Excel workbook");

  const struct {
    const char* File;
    TExcelVersion Version;
  } fixtures[] = {{"sheetjs-biff2.xls", xvExcel21}, {"sheetjs-biff4.xls", xvExcel40},
                  {"sheetjs-biff5.xls", xvExcel50}, {"sheetjs-biff8.xls", xvExcel97}};
  for (const auto& f : fixtures) {
    EXPECT_EQ(s.OpenRead(kFixtures + f.File), f.Version) << f.File;
    EXPECT_EQ(s.FileVersion(), f.Version);
    TBIFFHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4);
    // The BOF id differs between BIFF versions in its high byte, while the low byte stays 0x09.
    EXPECT_EQ(h.RecID & 0xFF, 0x09) << f.File;
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is opened below.
  std::ofstream(dir + "/text.xls") << "id,name\n";
  EXPECT_EQ(s.OpenRead(dir + "/text.xls"), xvNone);
  s.Close();
  // A second Close must do nothing and raise no error.
  s.Close();
}

TEST(XLSStream, OtherElementsOfAReadFileGoIntoTheNextFileWritten) {
  // Declared before the streams that hold a pointer to it, so it outlives them. It carries the
  // other elements from the file read to the files written.
  TExtraObjects extra;
  TXLSStream in;
  in.SetExtraObjects(&extra);
  in.OpenRead(kFixtures + "libreoffice-features.xls");
  in.Close();
  ASSERT_NE(extra.Storage(), nullptr);
  // The workbook stream itself is not kept, otherwise it would compete with the one written next.
  EXPECT_EQ(extra.Storage()->Find("Workbook"), nullptr);

  const std::string dir = MakeTestDir("xls_extra");
  const std::string payload = PatternBytes(5000, 9);
  TXLSStream out;
  out.SetExtraObjects(&extra);
  out.OpenWrite(dir + "/out.xls", xvExcel97);
  out.WriteRecord(0x0809, payload.data(), 16);
  out.WriteRecord(0x00FC, payload.data(), static_cast<int>(payload.size()));
  // Copied while the stream is still open, for comparison with what Close stores.
  const std::string written(out.Bytes());
  out.Close();

  TCompoundFile original, copy;
  original.LoadFromFile(kFixtures + "libreoffice-features.xls");
  copy.LoadFromFile(dir + "/out.xls");
  EXPECT_EQ(copy.Root().Clsid, original.Root().Clsid);
  // Equal counts, together with the search by name below, show that no element was lost, added or
  // stored twice.
  ASSERT_EQ(copy.Root().Children().size(), original.Root().Children().size());
  for (const auto& e : original.Root().Children()) {
    const TCfbEntry* c = copy.Root().Find(e->Name());
    ASSERT_NE(c, nullptr) << e->Name();
    if (e->Name() == "Workbook") EXPECT_TRUE(c->Data == written);
    else EXPECT_TRUE(c->Data == e->Data) << e->Name();
  }

  // Through a target stream instead of a file, as BIFF5 ("Book").
  TMemoryStream target;
  TXLSStream toStream;
  toStream.SetExtraObjects(&extra);
  toStream.SetTargetStream(&target);
  // The target stream replaces the file, so the name may be empty. The same extra elements are
  // used a second time: writing them to the first file did not use them up.
  toStream.OpenWrite("", xvExcel50);
  toStream.WriteRecord(0x0809, payload.data(), 8);
  toStream.Close();
  TCompoundFile fromStream;
  fromStream.LoadFromBytes(target.View());
  // The four bytes in front are the record header: id 0x0809 and length 8, low bytes first.
  EXPECT_EQ(fromStream.Root().Find("Book")->Data, payload.substr(0, 8).insert(0, std::string("\x09\x08\x08\0", 4)));
  EXPECT_NE(fromStream.Root().Find("\x05SummaryInformation"), nullptr);
  EXPECT_EQ(fromStream.Root().Find("Workbook"), nullptr);
}

TEST(XLSStream, LargePiecesAndPatchesOfAStreamGoingOutToItsFileKeepTheirPlaces) {
  // A workbook stream larger than a block goes out to its file as it is
  // written; large pieces (a spooled sheet copied in) go there straight,
  // small ones through the block. Whatever way each piece went, the stream
  // read back is every byte in its place, patches over both included.
  const std::string dir = MakeTestDir("xls_spill_pieces");
  auto piece = [](std::size_t size, char seed) {
    std::string bytes(size, '\0');
    // i * 7 alone repeats after 256 bytes once cut to a char. Adding i / 251 lets the pattern
    // drift, so data misplaced by a multiple of 256 is noticed as well.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
  };
  const struct {
    const char* Name;
    std::vector<std::size_t> Sizes;  // written in turn
  } cases[] = {
      // Stays under a block: kept in memory, as small streams always were.
      {"small", {1000, 200 * 1024, 10}},
      // A large piece reaches the block with small ones before it.
      {"first large", {3000, (4 << 20) - 1000, 17, 64 * 1024, 5}},
      // Large pieces after the stream went out: with small ones between,
      // back to back, and one just under the size that goes straight.
      {"many", {(4 << 20) + 5, 1 << 20, 1 << 20, 33, (64 << 10) - 1, 64 << 10, 300 * 1024, 7}},
  };
  for (const auto& c : cases) {
    const std::string file = dir + "/" + c.Name + ".xls";
    std::string expected;
    TXLSStream s;
    s.OpenWrite(file, xvExcel97);
    char seed = 1;
    for (std::size_t size : c.Sizes) {
      // Each piece gets its own seed, so pieces that change places do not look alike.
      const std::string bytes = piece(size, seed++);
      ASSERT_EQ(s.WriteRaw(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size())) << c.Name;
      expected += bytes;
    }
    // Patches: at the start, across the end of the first large piece, and
    // near the end (likely still in memory).
    const std::size_t total = expected.size();
    // The second patch starts 10 bytes before the end of the second piece and runs 10 past it. The
    // minimum keeps it inside short streams: in "small", with 205810 bytes, it starts at 205770
    // rather than 205790 and overlaps the last patch at 205780, so both sides must apply the
    // patches in the same order.
    for (std::size_t at : {std::size_t{2}, std::min(total - 40, c.Sizes[0] + c.Sizes[1] - 10), total - 30}) {
      const std::string patch = piece(20, static_cast<char>(100 + at % 50));
      s.Seek(static_cast<int>(at), 0);
      s.WriteRaw(patch.data(), static_cast<int>(patch.size()));
      expected.replace(at, patch.size(), patch);
    }
    s.Seek(0, 2);
    // Patches overwrite and do not insert, so the end is still where it was before them.
    EXPECT_EQ(s.Position(), static_cast<int>(total)) << c.Name;
    s.Close();
    const std::string back = ReadWorkbookStream(file);
    ASSERT_EQ(back.size(), expected.size()) << c.Name;
    // Searching for the first difference is valid only because the sizes were asserted equal:
    // mismatch with three iterators does not check the end of the second range.
    EXPECT_TRUE(back == expected) << c.Name << ": first difference at "
                                  << std::distance(back.begin(), std::mismatch(back.begin(), back.end(), expected.begin()).first);
  }
}

TEST(XLSStream, WriteErrorsReachTheCaller) {
  const std::string dir = MakeTestDir("xls_write_errors");
  TXLSStream s;
  EXPECT_EQ(ErrorOf([&] { s.OpenWrite("", xvExcel97); }), "Filename is missing");
  // Covers both ways of storing: Excel 97 goes into a compound file, BIFF4 into a plain one.
  for (TExcelVersion v : {xvExcel97, xvExcel40}) {
    // Opening in a missing directory raises nothing yet; the failure is reported by Close, once
    // the data has to be stored.
    s.OpenWrite(dir + "/missing/book.xls", v);
    s.WriteWordRecord(0x0809, 0);
    // rfind with position 0 returns 0 only if the message starts with this text. What follows,
    // such as the system's reason, is left open.
    EXPECT_EQ(ErrorOf([&] { s.Close(); }).rfind("Cannot create file \"" + dir + "/missing/book.xls\".", 0), 0u) << v;
    // Closed all the same: nothing is left to store.
    EXPECT_EQ(ErrorOf([&] { s.Close(); }), "(no error)");
  }
  // A plain BIFF4 file is written as it is.
  s.OpenWrite(dir + "/plain.xls", xvExcel40);
  s.WriteWordRecord(0x0409, 6);
  s.Close();
  EXPECT_EQ(s.OpenRead(dir + "/plain.xls"), xvExcel40);
}

TEST(XLSStream, RC4EncryptionRoundTrip) {
  // BOF, FILEPASS, INTERFACEHDR, a sheet entry, records that cross 1024-byte
  // blocks, a sheet BOF and EOF.
  const std::vector<TRecord> plain = {{0x0809, PatternBytes(16, 1)}, {0x002F, std::string(54, '\0')},
                                      {0x00E1, "\xB0\x04"},     {0x005C, PatternBytes(112, 2)},
                                      {0x0085, PatternBytes(14, 3)}, {0x00FC, PatternBytes(3000, 4)},
                                      {0x0000, ""},             {0x0809, PatternBytes(16, 5)},
                                      {0x0203, PatternBytes(14, 6)}, {0x000A, ""}};
  const std::string dir = MakeTestDir("xls_rc4");
  const std::string file = dir + "/encrypted.xls";
  std::string filePass;
  {
    TXLSStream out;
    out.OpenWrite(file, xvExcel97);
    for (const TRecord& r : plain) {
      std::string data = r.Data;
      if (r.Id == 0x002F) {
        // Three little-endian words of 1 form the head of the record. MakeFilePass works on the
        // 54-byte buffer, and the result is kept for the password checks further down.
        data[0] = 1, data[2] = 1, data[4] = 1;
        out.MakeFilePass(reinterpret_cast<uint8_t*>(data.data()), 54, XLSDefaultPassword);
        filePass = data;
      }
      out.WriteRecord(r.Id, data.data(), static_cast<int>(data.size()));
    }
    // Called when all the records are written and before Close, so that the encrypted bytes are
    // what gets stored.
    out.EncryptStream();
    out.Close();
  }
  // Read through the compound file directly, so the payloads appear as stored. The headers stay
  // readable, otherwise the records could not be walked.
  const std::vector<TRecord> stored = Records(ReadWorkbookStream(file));
  ASSERT_EQ(stored.size(), plain.size());
  EXPECT_EQ(stored[0], plain[0]);                               // BOF stays plain
  EXPECT_EQ(stored[2], plain[2]);                               // so does INTERFACEHDR
  EXPECT_NE(stored[3].Data, plain[3].Data);                     // the rest is encrypted
  EXPECT_EQ(stored[4].Data.substr(0, 4), plain[4].Data.substr(0, 4));  // but a sheet's position
  EXPECT_NE(stored[4].Data.substr(4), plain[4].Data.substr(4));
  EXPECT_EQ(stored[7], plain[7]);

  for (const char* wrong : {"", "velvetsweatshop", "VelvetSweatshoq"}) {
    TXLSStream in;
    in.OpenRead(file);
    EXPECT_FALSE(in.CheckPassword(reinterpret_cast<const uint8_t*>(filePass.data()), 54, wrong)) << wrong;
    // A rejected password must not switch decryption on.
    EXPECT_FALSE(in.Encrypted());
  }
  TXLSStream in;
  in.OpenRead(file);
  TBIFFHeader h;
  std::vector<TRecord> back;
  // The payload has to be read with the method that fits the record: BOF, INTERFACEHDR and the
  // first 4 bytes of a sheet entry are stored plain, and decrypting them would garble them.
  while (in.ReadHeader(h) == 4) {
    std::string data(h.Length, '\0');
    if ((h.RecID & 0xFF) == 0x09) {
      in.ReadBOFData(data.data(), h.Length);
    } else if (h.RecID == 0x00E1) {
      in.ReadUnencrypted(data.data(), h.Length);
    } else if (h.RecID == 0x0085) {
      in.ReadUnencrypted(data.data(), 4);
      in.Read(data.data() + 4, h.Length - 4);
    } else {
      in.Read(data.data(), h.Length);
    }
    if (h.RecID == 0x002F) {
      // Up to here Read returns bytes as stored, which is how the FILEPASS payload itself is
      // obtained. Once the password is accepted, Read decrypts the records that follow.
      ASSERT_TRUE(in.CheckPassword(reinterpret_cast<const uint8_t*>(data.data()), h.Length, XLSDefaultPassword));
      // The stored payload holds the generated key data, while the list has zeros in its place, so
      // the listed one is put in for the comparison.
      data = plain[1].Data;
    }
    back.push_back({h.RecID, data});
  }
  EXPECT_TRUE(in.Encrypted());
  back[1] = plain[1];
  EXPECT_EQ(back, plain);

  // An outside reader decrypts it to the same records.
  REQUIRE_TOOL("/usr/bin/python3 -c 'import msoffcrypto, olefile'", "Python's msoffcrypto-tool");
  const std::string decrypted = dir + "/decrypted.bin";
  std::string cmd = "/usr/bin/python3 '" XLS_TEST_DIR "/xls_decrypt.py' '" + file + "' '" + decrypted + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(decrypted, std::ios::binary);
  const std::string outside((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<TRecord> outsideRecords = Records(outside);
  ASSERT_EQ(outsideRecords.size(), plain.size());
  // The first two records are covered by the count only; FILEPASS could not match, as the list
  // holds zeros for it.
  for (std::size_t i = 2; i < plain.size(); ++i) EXPECT_EQ(outsideRecords[i], plain[i]) << i;
}

TEST(XLSStream, OtherEncryptionKindsAreUnsupportedNotWrongPasswords) {
  const struct {
    const char* What;
    std::string FilePass;
  } cases[] = {
      {"XOR obfuscation", std::string("\0\0\x12\x34\x56\x78", 6)},
      {"RC4 CryptoAPI 2.2", std::string("\x01\0\x02\0\x02\0", 6) + std::string(200, '\x11')},
      {"RC4 CryptoAPI 4.2", std::string("\x01\0\x04\0\x02\0", 6) + std::string(200, '\x11')},
      {"truncated RC4", std::string("\x01\0\x01\0\x01\0", 6) + std::string(20, '\x11')},
  };
  for (const auto& c : cases) {
    // No file is opened: the decision rests on the FILEPASS bytes alone.
    TXLSStream s;
    bool unsupported = false;
    try {
      s.CheckPassword(reinterpret_cast<const uint8_t*>(c.FilePass.data()), static_cast<int>(c.FilePass.size()),
                      XLSDefaultPassword);
    } catch (const EXLSUnsupportedEncryption& e) {
      unsupported = std::string(e.what()) == "Unknown type of encryption";
    }
    EXPECT_TRUE(unsupported) << c.What;
  }
}

TEST(XLSStream, VBAProjectHolderReadsAndWritesItsStorage) {
  // A minimal holder that keeps a single stream as text. Reading receives the root and looks up
  // the storage itself, while writing receives the storage already created and adds to it
  // directly.
  class THolder : public TXLSVBAHolder {
  public:
    std::string Project;
    void ReadProject(const TCfbEntry& root) override {
      const TCfbEntry* vba = root.Find("_VBA_PROJECT_CUR");
      // Assigned in either case, so a file without a project clears what an earlier file left
      // behind.
      Project = vba && vba->Find("PROJECT") ? vba->Find("PROJECT")->Data : "";
    }
    bool HasProject() const override { return !Project.empty(); }
    void WriteProject(TCfbEntry& storage) override { storage.AddStream("PROJECT", Project); }
  } holder;

  const std::string dir = MakeTestDir("xls_vba");
  TCompoundFile cf;
  cf.Root().AddStream("Workbook", RecordBytes({{0x0809, PatternBytes(16, 1)}}));
  cf.Root().AddStorage("_VBA_PROJECT_CUR").AddStream("PROJECT", "ID=\"{0}\"");
  cf.SaveToFile(dir + "/in.xls");

  TXLSStream in(&holder);
  in.OpenRead(dir + "/in.xls");
  EXPECT_EQ(holder.Project, "ID=\"{0}\"");

  TXLSStream out(&holder);
  out.OpenWrite(dir + "/out.xls", xvExcel97);
  out.WriteWordRecord(0x000A, 0);
  // Has to come between OpenWrite and Close; the project is asked from the holder at this point.
  out.WriteVBA();
  out.Close();
  TCompoundFile back;
  back.LoadFromFile(dir + "/out.xls");
  ASSERT_NE(back.Root().Find("_VBA_PROJECT_CUR"), nullptr);
  EXPECT_EQ(back.Root().Find("_VBA_PROJECT_CUR")->Find("PROJECT")->Data, "ID=\"{0}\"");

  // Without a project nothing is created.
  holder.Project.clear();
  out.OpenWrite(dir + "/none.xls", xvExcel97);
  out.WriteVBA();
  out.Close();
  back.LoadFromFile(dir + "/none.xls");
  EXPECT_EQ(back.Root().Find("_VBA_PROJECT_CUR"), nullptr);
}

/*
 * Checks that ZIP archives are written to the byte layout of the format and read back intact,
 * including damaged and foreign ones. Archives are built in memory streams: `OpenWrite`, then
 * whole entries with `AddFile` or streamed ones between `BeginEntry` and `EndEntry`, then `Close`,
 * which must come before the bytes are used. The reading tests load such bytes, or fixture files,
 * into another stream, call `OpenRead` and extract entries by name. Several tests patch single
 * header bytes at fixed offsets, so they depend on the exact layout that the first test pins down.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "UFileIO.h"
#include "ULittleEndian.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"
#include "XLSBookZip.h"
#include "XLSZip.h"

namespace {
uint16_t U16(std::string_view b, size_t at) { return ULittleEndian::Get16(b.data() + at); }
uint32_t U32(std::string_view b, size_t at) { return ULittleEndian::Get32(b.data() + at); }

// A failed read is reported with `EXPECT`, because gtest's `ASSERT` macros cannot be used in a
// function that returns a value; the test then goes on with whatever bytes it has.
std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/workbook/" + name, bytes), 0) << name;
  return bytes;
}

// A missing name fails the test but returns an empty string, so index -1 never reaches `GetItems`.
// Exceptions from extraction pass through, which the tests for damaged entries rely on.
std::string ReadEntry(TXLSZipArchive& zip, const std::string& name) {
  const int i = zip.IndexOf(name);
  EXPECT_GE(i, 0) << name;
  if (i < 0) return {};
  TMemoryStream out;
  zip.GetItems(i)->ExtractToStream(out);
  return std::string(out.View());
}

// Builds 399 rows whose value is seven times the row number, so row 2 holds 14 in cell A2. The
// fixture archives contain this same text, so a change here makes the reading tests fail until the
// fixtures are rebuilt.
std::string SheetXml() {
  std::string s = "<sheetData>";
  for (int i = 1; i < 400; ++i)
    s += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) +
         "</v></c></row>";
  return s + "</sheetData>";
}

// Takes the checksum straight from zlib, so the expected value does not come from the archive code
// under test.
uint32_t StdCrc(std::string_view s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Writes the archive to a file and runs a shell command on it; -1 when the tool is missing.
int RunOn(const std::string& bytes, const std::string& name, const std::string& command) {
  const std::string dir = MakeTestDir("zip-tools");
  const std::string path = dir + "/" + name;
  EXPECT_EQ(UFileIO::ReplaceFileBytes(path, bytes), 0);
  const std::string cmd = command + " '" + path + "' >/dev/null 2>&1";
  // The path goes last, in single quotes, which is why the Python script finds it in
  // `sys.argv[1]`. The result is the status from `std::system`, and zero means the command ran and
  // succeeded.
  return std::system(cmd.c_str());
}

bool HaveTool(const char* probe) { return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0; }

// An archive holding "a.xml" with the ten digits.
std::string OneEntryArchive() {
  // The layout matters to the tests that patch it: the local header starts at 0, its uncompressed
  // size is at 22, and the data starts at 35, after 30 fixed bytes and the 5-byte name.
  TMemoryStream out;
  TXLSZipArchive writer;
  writer.OpenWrite(out);
  TMemoryStream a;
  a.LoadFromBytes("0123456789");
  writer.AddFile("a.xml", a);
  writer.Close();
  return std::string(out.View());
}

// Covers three ways an entry can arise: a small one added whole, one streamed in pieces, and an
// empty one. Tests check both the count of three and this order.
std::string BuildPackage() {
  TMemoryStream out;
  TXLSZipArchiveIntfXLS zip;
  zip.OpenWrite(out);
  TMemoryStream small;
  small.LoadFromBytes("<?xml version=\"1.0\"?><Types/>");
  zip.AddFile("[Content_Types].xml", small);
  TStream* s = zip.CreateFileInFolder("xl/", "/worksheets/sheet1.xml");
  const std::string sheet = SheetXml();
  // The size is not announced before the data, so the writer learns it as the pieces arrive. The
  // last piece is shorter whenever the text is no multiple of 100.
  for (size_t at = 0; at < sheet.size(); at += 100) s->WriteBuffer(sheet.data() + at, std::min<int64_t>(100, sheet.size() - at));
  // The streamed entry has to be closed before the next one is added, since an archive has one
  // active entry at a time.
  zip.CloseFile(s);
  TMemoryStream empty;
  zip.AddFile("docProps/empty.xml", empty);
  zip.Close();
  return std::string(out.View());
}
} // namespace

TEST(ZipWrite, HeaderFieldsByteForByte) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream a, empty;
  a.LoadFromBytes("0123456789");
  zip.AddFile("a.xml", a);
  zip.AddFile("b/c.xml", empty);
  zip.Close();
  const std::string b(out.View());

  // a.xml's local header.
  ASSERT_GE(b.size(), 30u);
  EXPECT_EQ(U32(b, 0), 0x04034B50u);
  // Version 20 stands for 2.0, the level that deflate needs. Flags of zero mean no encryption and
  // no data descriptor after the data, so the sizes in this header have to be final.
  EXPECT_EQ(U16(b, 4), 20);
  EXPECT_EQ(U16(b, 6), 0);
  EXPECT_EQ(U16(b, 8), 8);
  EXPECT_EQ(U32(b, 14), StdCrc("0123456789"));
  const uint32_t csize = U32(b, 18);
  EXPECT_EQ(U32(b, 22), 10u);  // uncompressed size in the local header too
  EXPECT_EQ(U16(b, 26), 5);
  EXPECT_EQ(U16(b, 28), 0);
  EXPECT_EQ(b.substr(30, 5), "a.xml");
  // b/c.xml: stored, empty.
  const size_t h2 = 35 + csize;
  EXPECT_EQ(U32(b, h2), 0x04034B50u);
  // With no bytes to compress the method is 0 (stored), and the checksum and both sizes are zero.
  // A deflated empty entry would still take up a few bytes.
  EXPECT_EQ(U16(b, h2 + 8), 0);
  EXPECT_EQ(U32(b, h2 + 14), 0u);
  EXPECT_EQ(U32(b, h2 + 18), 0u);
  EXPECT_EQ(U32(b, h2 + 22), 0u);
  EXPECT_EQ(b.substr(h2 + 30, 7), "b/c.xml");
  // The directory follows at once: 30 header bytes plus the 7-byte name, with no data in between.
  const size_t cd = h2 + 37;
  // Central records.
  EXPECT_EQ(U32(b, cd), 0x02014B50u);
  EXPECT_EQ(U16(b, cd + 4), 20);
  EXPECT_EQ(U16(b, cd + 6), 20);
  EXPECT_EQ(U16(b, cd + 10), 8);
  // Time and date are compared as one 4-byte field with the local header's copy, as there is no
  // fixed value to expect.
  EXPECT_EQ(U32(b, cd + 12), U32(b, 10));
  EXPECT_EQ(U32(b, cd + 16), StdCrc("0123456789"));
  EXPECT_EQ(U32(b, cd + 20), csize);
  EXPECT_EQ(U32(b, cd + 24), 10u);
  EXPECT_EQ(U16(b, cd + 30), 0);
  EXPECT_EQ(U16(b, cd + 32), 0);
  // External attributes: 0x20 is the DOS archive bit.
  EXPECT_EQ(U32(b, cd + 38), 0x20u);
  EXPECT_EQ(U32(b, cd + 42), 0u);
  const size_t cd2 = cd + 46 + 5;
  EXPECT_EQ(U32(b, cd2), 0x02014B50u);
  EXPECT_EQ(U16(b, cd2 + 10), 0);
  EXPECT_EQ(U32(b, cd2 + 38), 0x20u);
  // The directory's offset field must lead back to the second local header, just as the first
  // record's leads to 0.
  EXPECT_EQ(U32(b, cd2 + 42), h2);
  // End record.
  const size_t end = cd2 + 46 + 7;
  // The end record is 22 bytes long when it has no comment, so nothing may follow it. Other tests
  // rely on this when they look for it at `size - 22`.
  ASSERT_EQ(b.size(), end + 22);
  EXPECT_EQ(U32(b, end), 0x06054B50u);
  EXPECT_EQ(U16(b, end + 8), 2);
  EXPECT_EQ(U16(b, end + 10), 2);
  // First the directory's length in bytes, then its offset from the start of the archive.
  EXPECT_EQ(U32(b, end + 12), end - cd);
  EXPECT_EQ(U32(b, end + 16), cd);
  EXPECT_EQ(U16(b, end + 20), 0);
  // The data is raw deflate of the ten bytes.
  std::string back(10, '\0');
  // Negative window bits tell zlib to expect raw deflate without its own header and checksum,
  // which is the form ZIP stores.
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + 35));
  z.avail_in = csize;
  z.next_out = reinterpret_cast<Bytef*>(back.data());
  z.avail_out = 10;
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  inflateEnd(&z);
  EXPECT_EQ(back, "0123456789");
}

TEST(ZipWrite, StreamedEntryHasSizesInBothHeaders) {
  const std::string b = BuildPackage();
  TMemoryStream in;
  in.LoadFromBytes(b);
  TXLSZipArchive zip;
  zip.OpenRead(in);
  ASSERT_EQ(zip.Count(), 3);
  const TXLSZipFile* sheet = zip.GetItems(zip.IndexOf("xl/worksheets/sheet1.xml"));
  EXPECT_EQ(sheet->Local().UncompressedSize, SheetXml().size());
  EXPECT_EQ(sheet->Central().UncompressedSize, SheetXml().size());
  EXPECT_EQ(sheet->Local().Crc32, StdCrc(SheetXml()));
  EXPECT_EQ(sheet->Local().Method, 8);
  // Zero flags show that the sizes and checksum above stand in the local header itself and were
  // not borrowed from the directory, as happens for entries with a data descriptor.
  EXPECT_EQ(sheet->Local().Flags, 0);
  // The name is asked for in capitals on purpose: lookup ignores case.
  EXPECT_EQ(ReadEntry(zip, "XL/WORKSHEETS/SHEET1.XML"), SheetXml());
  EXPECT_EQ(ReadEntry(zip, "docProps/empty.xml"), "");
}

TEST(ZipWrite, ArchivesPassUnzipAndPython) {
  const bool haveUnzip = HaveTool("unzip -v");
  const bool havePython = HaveTool("/usr/bin/python3 -c 'import zipfile'");
  if (!haveUnzip || !havePython)
    SKIP_OR_FAIL(std::string(haveUnzip ? "" : "unzip ") + (havePython ? "" : "/usr/bin/python3 ") +
                 "not installed, so written archives were not checked by an outside reader");
  const std::string b = BuildPackage();
  EXPECT_EQ(RunOn(b, "pkg.zip", "unzip -t"), 0);
  // `testzip` returns None when every checksum matches. A failed assert ends Python with a nonzero
  // status, so the names, their order, the versions and the flags are all judged through the one
  // return code.
  const int rc = RunOn(b, "pkg.zip",
                       "/usr/bin/python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                       "assert z.testzip() is None; "
                       "assert [i.filename for i in z.infolist()]==['[Content_Types].xml','xl/worksheets/sheet1.xml','docProps/empty.xml']; "
                       "assert all(i.create_version==20 and i.extract_version==20 and i.flag_bits==0 for i in z.infolist())\"");
  EXPECT_EQ(rc, 0);
}

TEST(ZipWrite, DuplicateAndActiveEntryErrors) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream a;
  a.LoadFromBytes("x");
  zip.AddFile("a.xml", a);
  // Rewinding offers the same content again, so the name, which differs in case alone, is what
  // gets refused.
  a.SetPosition(0);
  EXPECT_EQ(ErrorOf([&] { zip.AddFile("A.XML", a); }), "Duplicate file \"A.XML\" in Zip");
  TCompressionStream* s = zip.BeginEntry("b.xml");
  EXPECT_THROW(zip.BeginEntry("c.xml"), Exception);
  // The refused call above left "b.xml" active, so a second try meets the same error.
  EXPECT_EQ(ErrorOf([&] { zip.BeginEntry("c.xml"); }), "There is an active zip");
  TMemoryStream other;
  // Passing a stream that `BeginEntry` did not return must not end the entry: the writes to `s`
  // below still have to arrive.
  EXPECT_THROW(zip.EndEntry(&other), Exception);
  s->WriteBuffer("<b/>", 4);
  zip.EndEntry(s);
  zip.Close();
  TMemoryStream in;
  in.LoadFromBytes(out.View());
  zip.OpenRead(in);
  // Two entries, so the refused duplicate and the refused "c.xml" left nothing in the directory.
  EXPECT_EQ(zip.Count(), 2);
  EXPECT_EQ(ReadEntry(zip, "b.xml"), "<b/>");
}

TEST(ZipWrite, InterfaceNamesAndErrors) {
  TMemoryStream out;
  TXLSZipArchiveIntfXLS zip;
  zip.OpenWrite(out);
  TMemoryStream other;
  EXPECT_EQ(ErrorOf([&] { zip.CloseFile(&other); }), "Stream is not TCompressionStream");
  TStream* s = zip.CreateFile("/root.xml");
  s->WriteBuffer("r", 1);
  zip.CloseFile(s);
  TMemoryStream src;
  src.LoadFromBytes("data");
  src.SetPosition(4);  // the interface rewinds
  zip.AddFileToFolder("", "plain.txt", src);
  zip.Close();

  TMemoryStream in;
  in.LoadFromBytes(out.View());
  zip.OpenRead(in);
  EXPECT_EQ(zip.GetFileCount(), 2);
  EXPECT_EQ(zip.FindFile("root.xml"), 0);  // one leading "/" is dropped
  auto part = zip.OpenFile("plain.txt");
  EXPECT_EQ(part->GetSize(), 4);
  char buf[8] = {};
  // Asking for 8 bytes at a 4-byte part gives a short count, not an error. The zeroed buffer
  // supplies the terminator for the string comparison.
  EXPECT_EQ(part->Read(buf, 8), 4);
  EXPECT_STREQ(buf, "data");
  EXPECT_THROW(part->Write("x", 1), Exception);
  EXPECT_EQ(ErrorOf([&] { zip.OpenFile("missing.xml"); }), "Can not find file missing.xml in ZIP");
}

// Backslashes become slashes, and a drive or a server and share is dropped along with the slash
// after it, so names inside the archive are relative.
TEST(ZipWrite, NormalizeZipName) {
  const std::pair<const char*, const char*> cases[] = {
      {"xl\\worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"C:\\dir\\a.xml", "dir/a.xml"},
      {"\\\\server\\share\\dir\\a.xml", "dir/a.xml"},
      {"plain.xml", "plain.xml"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(XLSZip::NormalizeZipName(in), out) << in;
}

// A test archive whose size limit is a few kilobytes stands in for 4 GB.
class TSmallZipArchive : public TXLSZipArchive {
public:
  explicit TSmallZipArchive(uint64_t limit) { FSizeLimit = limit; }
};

TEST(ZipWrite, SizesPastTheLimitRaiseInsteadOfWrapping) {
  std::string noise(5000, '\0');
  uint32_t x = 1;
  // The generator has a fixed seed, so each run gets the same bytes. It keeps the top byte of each
  // state, as the low bits repeat quickly. Deflate cannot shrink such data, so 5000 bytes stay
  // above the limit of 4000 after compression too.
  for (auto& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  {
    TMemoryStream out;
    TSmallZipArchive zip(4000);
    zip.OpenWrite(out);
    TMemoryStream big;
    big.LoadFromBytes(noise);
    EXPECT_EQ(ErrorOf([&] { zip.AddFile("big.bin", big); }), "File \"big.bin\" is too large for a ZIP file (4 GB at most)");
  }
  {
    TMemoryStream out;
    TSmallZipArchive zip(4000);
    zip.OpenWrite(out);
    TCompressionStream* s = zip.BeginEntry("streamed.bin");
    // The error comes while data is being written, not when the entry is closed.
    EXPECT_THROW(s->WriteBuffer(noise.data(), static_cast<int64_t>(noise.size())), Exception);
  }
  {
    // Each entry fits; together they pass the limit: the offsets would wrap.
    TMemoryStream out;
    // Each entry takes a little over 2530 bytes with its header, so two fit into 6000 and the
    // third passes the limit. The loop counts successes instead of assuming that number.
    TSmallZipArchive zip(6000);
    zip.OpenWrite(out);
    int written = 0;
    bool raised = false;
    for (int i = 0; i < 4 && !raised; ++i) {
      TMemoryStream part;
      part.LoadFromBytes(noise.substr(0, 2500));
      try {
        zip.AddFile("p" + std::to_string(i), part);
        ++written;
      } catch (const Exception& e) {
        raised = true;
        EXPECT_NE(std::string(e.what()).find("too large for a ZIP file"), std::string::npos);
      }
    }
    EXPECT_TRUE(raised);
    // The failed entry is left out; the ones before it stay readable.
    TMemoryStream small;
    small.LoadFromBytes("ok");
    // This fits because the failed entry no longer takes up room; had its 2500 bytes stayed, the
    // limit would already be passed.
    zip.AddFile("small.txt", small);
    zip.Close();
    TMemoryStream in;
    in.LoadFromBytes(out.View());
    TXLSZipArchive reader;
    reader.OpenRead(in);
    ASSERT_EQ(reader.Count(), written + 1);
    EXPECT_EQ(ReadEntry(reader, "p0"), noise.substr(0, 2500));
    EXPECT_EQ(ReadEntry(reader, "small.txt"), "ok");
  }
}

TEST(ZipWrite, MoreThan65535EntriesRaise) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream empty;
  // The names run from "0" to "65534", all distinct. One stream serves every call, since it is
  // empty and never needs rewinding.
  for (int i = 0; i < TXLSZipArchive::MaxZipEntries; ++i) zip.AddFile(std::to_string(i), empty);
  EXPECT_EQ(ErrorOf([&] { zip.AddFile("one-more", empty); }), "Too many files for a ZIP file (65535 at most)");
  zip.Close();
  const std::string b(out.View());
  // The total entry count in the end record is a 16-bit field, and 65535 is the largest number it
  // can hold.
  EXPECT_EQ(U16(b, b.size() - 22 + 10), 65535);
}

TEST(ZipWrite, NameOutsideTheCodePageRaises) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream a;
  a.LoadFromBytes("x");
  EXPECT_NO_THROW(zip.AddFile("caf\xC3\xA9.xml", a));  // é is in CP1252
  a.SetPosition(0);
  // This is one Chinese character in UTF-8, which CP1252 has no code for. The entry is refused
  // rather than stored under a changed name.
  EXPECT_THROW(zip.AddFile("\xE4\xB8\xAD.xml", a), Exception);
  zip.Close();
  TMemoryStream in;
  in.LoadFromBytes(out.View());
  zip.OpenRead(in);
  EXPECT_EQ(zip.Count(), 1);
  // The name returns as UTF-8, so it is converted on the way in and on the way out.
  EXPECT_EQ(zip.GetItems(0)->GetFileName(), "caf\xC3\xA9.xml");
}

TEST(ZipRead, OtherProducersArchives) {
  for (const char* name : {"py_stored.zip", "py_deflated.zip", "py_comment.zip", "py_pipe.zip", "py_pipe_nodir.zip"}) {
    SCOPED_TRACE(name);
    TMemoryStream in;
    in.LoadFromBytes(Fixture(name));
    TXLSZipArchive zip;
    zip.OpenRead(in);
    EXPECT_EQ(ReadEntry(zip, "hello.txt"), "Hello, ZIP!\n");
    EXPECT_EQ(ReadEntry(zip, "xl/worksheets/sheet1.xml"), SheetXml());
  }
}

TEST(ZipRead, DataDescriptorsTakeSizesFromTheDirectory) {
  TMemoryStream in;
  in.LoadFromBytes(Fixture("py_pipe.zip"));
  TXLSZipArchive zip;
  zip.OpenRead(in);
  const TXLSZipFile* f = zip.GetItems(zip.IndexOf("xl/worksheets/sheet1.xml"));
  // Bit 3, value 8, says that checksum and sizes follow the data, so the local header could not
  // give them when it was written. The size checked next has to come from the directory.
  EXPECT_TRUE(f->Local().Flags & 8);
  EXPECT_EQ(f->Local().UncompressedSize, SheetXml().size());
}

TEST(ZipRead, LongCommentFoundInSmallArchive) {
  // 60,000 bytes of comment in an archive smaller than 65,536 bytes: the end
  // record is still found, and the entries come from the directory.
  const std::string bytes = Fixture("py_comment.zip");
  // An end record can start up to 22 + 65,535 bytes before the end of a file. That is more than
  // this whole archive, so a backward search has to stop at the file's start.
  ASSERT_LT(bytes.size(), 65536u);
  TMemoryStream in;
  in.LoadFromBytes(bytes);
  TXLSZipArchive zip;
  zip.OpenRead(in);
  EXPECT_EQ(zip.Count(), 3);
  EXPECT_EQ(zip.EndOfCentralDir().CommentLength, 60000);
}

TEST(ZipRead, ReadingInPiecesAndSeeking) {
  TMemoryStream in;
  in.LoadFromBytes(Fixture("py_deflated.zip"));
  TXLSZipArchiveIntfXLS zip;
  zip.OpenRead(in);
  auto part = zip.OpenFile("xl/worksheets/sheet1.xml");
  std::string got;
  // A buffer of 97 bytes matches no row length or round block size, so reads end in the middle of
  // rows.
  char buf[97];
  int64_t n;
  while ((n = part->Read(buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, SheetXml());
  // The part has been read to its end, so this goes backwards in deflated data. `<sheetData>` is
  // 11 characters long, and the five bytes after it are `<row` and a space.
  part->Seek(11, TSeekOrigin::soBeginning);
  ASSERT_EQ(part->Read(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), SheetXml().substr(11, 5));
}

TEST(ZipRead, DamagedArchivesFailClearly) {
  {
    TMemoryStream in;
    in.LoadFromBytes(Fixture("py_badcrc.zip"));
    TXLSZipArchive zip;
    zip.OpenRead(in);
    EXPECT_EQ(ErrorOf([&] { ReadEntry(zip, "hello.txt"); }), "CRC error in ZIP file entry \"hello.txt\"");
    // One bad entry does not spoil the archive: its neighbour still extracts in full.
    EXPECT_EQ(ReadEntry(zip, "xl/worksheets/sheet1.xml"), SheetXml());
  }
  {
    TMemoryStream in;
    in.LoadFromBytes(Fixture("py_truncated.zip"));
    TXLSZipArchive zip;
    zip.OpenRead(in);  // no end record: the local headers are scanned
    EXPECT_EQ(ReadEntry(zip, "hello.txt"), "Hello, ZIP!\n");
    const int i = zip.IndexOf("xl/worksheets/sheet1.xml");
    ASSERT_GE(i, 0);
    TMemoryStream out;
    const std::string error = ErrorOf([&] { zip.GetItems(i)->ExtractToStream(out); });
    EXPECT_NE(error.find("ZIP file entry \"xl/worksheets/sheet1.xml\" is incomplete"), std::string::npos) << error;
    // What was there was copied before the error.
    EXPECT_GT(out.GetSize(), 0);
    // Partial output must be a true beginning of the text, however long it is.
    EXPECT_EQ(std::string(out.View()), SheetXml().substr(0, static_cast<size_t>(out.GetSize())));
  }
}

// The recovery scan stops at what it cannot read and says why in the log.
TEST(ZipRead, TheRecoveryScanLogsWhereItStops) {
  const std::string whole = OneEntryArchive();
  // The end record's field at 16 gives the directory's offset. Cutting there removes both
  // directory and end record. The appended header has 4 signature bytes, 22 zeros, a name length
  // of 0xFFFF and an extra length of 0, which makes the usual 30, but just 4 bytes of name follow.
  const size_t cd = U32(whole, whole.size() - 22 + 16);
  // No directory, and after the first entry a local header whose name runs
  // past the end of the file.
  const std::string cut = whole.substr(0, cd) + "PK\x03\x04" + std::string(22, '\0') + "\xFF\xFF" +
                          std::string(2, '\0') + "name";
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  TMemoryStream in;
  in.LoadFromBytes(cut);
  TXLSZipArchive zip;
  zip.OpenRead(in);
  // The logger was given the address of a local object, so it has to be removed before that object
  // goes out of scope.
  TLog::Global().RemoveAppender(&log);
  EXPECT_EQ(ReadEntry(zip, "a.xml"), "0123456789");
  // The logged offset equals `cd`, because the broken header begins where the directory used to.
  EXPECT_NE(log.GetText().find("ZIP scan stops at offset " + std::to_string(cd) + ": File is not a valid ZIP file"),
            std::string::npos)
      << log.GetText();
}

TEST(ZipRead, SizeMismatchRaises) {
  std::string b = OneEntryArchive();
  // Claim 11 bytes in both headers.
  b[22] = 11;
  const size_t cd = U32(b, b.size() - 22 + 16);
  b[cd + 24] = 11;
  TMemoryStream in;
  in.LoadFromBytes(b);
  TXLSZipArchive zip;
  zip.OpenRead(in);
  EXPECT_THROW(ReadEntry(zip, "a.xml"), Exception);
  // Now the claim is one byte too small, so extra data is refused as well as missing data.
  b[22] = 9;
  b[cd + 24] = 9;
  in.LoadFromBytes(b);
  zip.OpenRead(in);
  EXPECT_THROW(ReadEntry(zip, "a.xml"), Exception);
}

// A part read whole into memory has a bound, whatever its headers claim;
// bigger parts are read as streams.
TEST(ZipRead, EntriesPastTheBoundAreNotReadIntoMemory) {
  std::string b = OneEntryArchive();
  const size_t cd = U32(b, b.size() - 22 + 16);
  // Writes the size in little-endian order into the local header and the directory record:
  // 0x04000001 becomes 01 00 00 04.
  const auto claim = [&](uint32_t size) {
    for (size_t at : {size_t{22}, cd + 24})
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(size >> (8 * k));
  };
  TMemoryStream in;
  TXLSZipArchive zip;
  claim(TXLSZipArchive::MaxMemoryEntrySize + 1);
  in.LoadFromBytes(b);
  zip.OpenRead(in);
  TMemoryStream whole;
  EXPECT_EQ(ErrorOf([&] { zip.GetItems(0)->ExtractToStream(whole); }),
            "ZIP entry \"a.xml\" is larger than 64 MiB and cannot be read into memory");
  // The refusal comes before any output, unlike the truncated entry, which delivers what it has.
  EXPECT_EQ(whole.GetSize(), 0);
  // Restoring the true size makes the same archive readable again, so the claimed size alone
  // caused the refusal.
  claim(10);
  in.LoadFromBytes(b);
  zip.OpenRead(in);
  EXPECT_EQ(ReadEntry(zip, "a.xml"), "0123456789");
}

TEST(ZipRead, OddStreams) {
  struct Case {
    std::string bytes;
    int entries;
  } cases[] = {
      {"0123456789", 0},
      {"", 0},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), 0},
  };
  // Plain text, an empty stream and a bare 22-byte end record all open as archives with no
  // entries; none of them raises.
  for (const auto& c : cases) {
    TMemoryStream in;
    in.LoadFromBytes(c.bytes);
    TXLSZipArchive zip;
    EXPECT_NO_THROW(zip.OpenRead(in));
    EXPECT_EQ(zip.Count(), c.entries);
  }
  // An end record that promises entries the directory does not hold.
  std::string bad = std::string("PK\x05\x06", 4) + std::string(4, '\0') + std::string("\x01\x00\x01\x00", 4) +
                    std::string(10, '\0');
  // After the signature come 4 bytes of disk numbers, then both entry counts set to 1. The
  // directory size and offset and the comment length are zero, so the promised entry cannot be
  // found.
  TMemoryStream in;
  in.LoadFromBytes(bad);
  TXLSZipArchive zip;
  EXPECT_EQ(ErrorOf([&] { zip.OpenRead(in); }), "File is not a valid ZIP file");
  // A ZIP64 archive: its locator stands right before the end record.
  in.LoadFromBytes(std::string("PK\x06\x07", 4) + std::string(16, '\0') + std::string("PK\x05\x06", 4) +
                   std::string(18, '\0'));
  EXPECT_EQ(ErrorOf([&] { zip.OpenRead(in); }), "ZIP64 files are not supported");
  // A directory entry pointing at no local header.
  TMemoryStream out;
  TXLSZipArchive writer;
  writer.OpenWrite(out);
  TMemoryStream a;
  a.LoadFromBytes("abc");
  writer.AddFile("a.xml", a);
  writer.Close();
  std::string b(out.View());
  // Spoils the signature of the local header at offset 0, while the directory still points there.
  b[0] = 'X';
  in.LoadFromBytes(b);
  EXPECT_EQ(ErrorOf([&] { zip.OpenRead(in); }), "Unknown zip file");
}

TEST(ZipRead, UnsupportedMethodAndWrite) {
  TMemoryStream out;
  TXLSZipArchive writer;
  writer.OpenWrite(out);
  TMemoryStream a;
  a.LoadFromBytes("abc");
  writer.AddFile("a.xml", a);
  writer.Close();
  std::string b(out.View());
  const size_t cd = U32(b, b.size() - 22 + 16);
  // The method field changes in the directory alone; the local header still says deflate. That
  // reading fails shows that the directory's value is followed.
  b[cd + 10] = 12;  // bzip2
  TMemoryStream in;
  in.LoadFromBytes(b);
  TXLSZipArchive zip;
  zip.OpenRead(in);
  TXLSZipFile* f = zip.GetItems(0);
  // Opening an entry with an unsupported method does not raise; the error appears at the first
  // `Read`.
  f->OpenData();
  char c;
  EXPECT_EQ(ErrorOf([&] { f->Read(&c, 1); }), "ZIP file is not open");
  EXPECT_EQ(ErrorOf([&] { f->Write("x", 1); }), "Not implemented, write");
  // 46 fixed bytes plus the 5-byte name, with no extra field or comment.
  EXPECT_EQ(f->CentralRecordSize(), 46 + 5);
}

TEST(ZipRead, OpenCloseCycles) {
  const std::string b = BuildPackage();
  TMemoryStream in;
  in.LoadFromBytes(b);
  TXLSZipArchive zip;
  for (int i = 0; i < 3; ++i) {
    // Opening again without `Close` replaces the entries instead of adding to them, so the count
    // stays at 3 in each round.
    zip.OpenRead(in);
    EXPECT_EQ(zip.Mode(), TZipMode::Read);
    EXPECT_EQ(zip.Count(), 3);
  }
  zip.Close();
  EXPECT_EQ(zip.Mode(), TZipMode::Closed);
  EXPECT_EQ(zip.Count(), 0);
}

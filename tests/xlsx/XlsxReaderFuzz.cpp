// libFuzzer driver for the XLSX road: any bytes are read as a package into
// the spreadsheet component, as an export into an existing workbook reads it;
// a workbook that loads is saved again (to memory, through the writer an
// export uses), and what the writer produced must load once more. Only the
// system's own errors are expected while reading the input or refusing to
// save it; a crash, a sanitizer report, another exception type or a written
// package that cannot be read back is a finding.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "RegisterAll.h"
#include "ULittleEndian.h"
#include "XLSBook.h"
#include "XLSUtils.h"

namespace {

uint32_t Get16(const std::string& s, std::size_t at) { return ULittleEndian::Get16(s.data() + at); }
uint32_t Get32(const std::string& s, std::size_t at) { return ULittleEndian::Get32(s.data() + at); }
using ULittleEndian::Put32;

// Mutations of a stored (uncompressed) entry's XML would all end in a CRC
// error, so the package's CRCs of stored entries are made to match their
// bytes: the mutated XML then reaches the readers and, when it loads, the
// writer. Anything the walk does not understand is left as it is.
void MatchStoredCrcs(std::string& zip) {
  if (zip.size() < 22) return;
  std::size_t eocd = zip.size() - 22;
  for (std::size_t back = 0; Get32(zip, eocd) != 0x06054B50; ++back) {
    if (eocd == 0 || back > 0xFFFF) return;
    --eocd;
  }
  std::size_t at = Get32(zip, eocd + 16);
  for (uint32_t n = Get16(zip, eocd + 10); n > 0; --n) {
    if (at + 46 > zip.size() || Get32(zip, at) != 0x02014B50) return;
    const std::size_t local = Get32(zip, at + 42);
    const std::size_t next = at + 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
    if (Get16(zip, at + 10) == 0 && local + 30 <= zip.size() && Get32(zip, local) == 0x04034B50) {
      const std::size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
      const std::size_t size = Get32(zip, at + 20);
      if (data <= zip.size() && size <= zip.size() - data) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zip.data() + data), static_cast<uInt>(size)));
        Put32(zip, at + 16, crc);
        Put32(zip, local + 14, crc);
      }
    }
    at = next;
  }
}

} // namespace

// The fuzzer's start: the libraries below the window code registered, as the
// program registers them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string package(reinterpret_cast<const char*>(data), size);
  MatchStoredCrcs(package);
  TMemoryStream out;
  {
    TXLSBook book;
    TPointerMemoryStream in;
    in.SetPointer(package.data(), static_cast<int64_t>(package.size()));
    try {
      book.ReadFromStream(in, false);
    } catch (const std::runtime_error&) {
      // The system's errors derive from it (list index errors, conversions).
      return 0;
    }
    try {
      book.WriteToStream(out);
    } catch (const std::runtime_error&) {
      // A clear refusal; the failed write must still clean up after itself.
      return 0;
    }
  }
  TXLSBook again;
  TPointerMemoryStream written;
  written.SetPointer(out.Memory(), out.GetSize());
  try {
    again.ReadFromStream(written, false);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "The saved workbook does not load again: %s\n", e.what());
    std::abort();
  }
  return 0;
}

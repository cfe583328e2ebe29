// libFuzzer driver for the XLSX road: any bytes are read as a package into
// the spreadsheet component, as an export into an existing workbook reads it;
// a workbook that loads is saved again (to memory, through the writer an
// export uses), and what the writer produced must load once more. Only the
// system's own errors are expected while reading the input or refusing to
// save it; a crash, a sanitizer report, another exception type or a written
// package that cannot be read back is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "XLSBook.h"
#include "XLSUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream out;
  {
    TXLSBook book;
    TPointerMemoryStream in;
    in.SetPointer(data, static_cast<int64_t>(size));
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

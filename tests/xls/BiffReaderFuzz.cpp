// libFuzzer driver for the XLS road: any bytes are read as a workbook stream
// (inside a compound file, as XLS files carry it; a whole compound file is
// taken as it is) into the spreadsheet component, as an export into an
// existing workbook reads it; a workbook that loads is saved again (to
// memory, through the writer an export uses), and what the writer produced
// must load once more. Only the system's own errors are expected while
// reading the input or refusing to save it; a crash, a sanitizer report,
// another exception type or a written file that cannot be read back is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CompoundFile.h"
#include "RegisterAll.h"
#include "XLSBook.h"
#include "XLSUtils.h"

// The fuzzer's start: the libraries below the window code registered, as the
// program registers them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string file;
  if (TCompoundFile::IsCompoundFile(input)) {
    file.assign(input);
  } else {
    TCompoundFile cf;
    cf.Root().AddStream("Workbook", std::string(input));
    file = cf.SaveToBytes();
  }
  TMemoryStream out;
  {
    TXLSBook book;
    TMemoryStream in;
    in.LoadFromBytes(file);
    try {
      book.ReadBiffStream(in);
    } catch (const Exception&) {
      return 0;
    }
    try {
      book.WriteToStream(out);
    } catch (const Exception&) {
      // A clear refusal; the failed write must still clean up after itself.
      return 0;
    }
  }
  TXLSBook again;
  TPointerMemoryStream written;
  written.SetPointer(out.Memory(), out.GetSize());
  try {
    again.ReadBiffStream(written);
  } catch (const Exception& e) {
    std::fprintf(stderr, "The saved workbook does not load again: %s\n", e.what());
    std::abort();
  }
  return 0;
}

// libFuzzer driver for the XLSX reader: any bytes as a package, read into a
// fresh workbook model. Only the system's own errors are expected; a crash,
// a sanitizer report or another exception type is a finding.
#include <cstddef>
#include <cstdint>

#include "UException.h"
#include "WbFileData.h"
#include "WbManager.h"
#include "XLSReadXLSX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXLSBaseClassFactory factory;
  TXLSErrorManager errors;
  TWbManager model(&factory, &errors);
  model.CreateObjects();
  TPointerMemoryStream in;
  in.SetPointer(data, static_cast<int64_t>(size));
  try {
    model.BeforeRead();
    TXLSReadXLSX reader(&model);
    reader.Read(in);
    model.AfterRead();
  } catch (const Exception&) {
  } catch (const std::runtime_error&) {
    // The system's errors derive from it (list index errors, conversions).
  }
  return 0;
}

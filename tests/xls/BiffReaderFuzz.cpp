// libFuzzer driver for the BIFF reader: any bytes are read as a workbook
// stream (inside a compound file, as XLS files carry it; a whole compound
// file is taken as it is). Only the system's own errors are expected;
// anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "BIFF_Container.h"
#include "BIFF_Reader.h"
#include "CompoundFile.h"
#include "WbManager.h"
#include "XLSUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool registered = (RegisterBIFFReader(), true);
  (void)registered;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string file;
  if (TCompoundFile::IsCompoundFile(input)) {
    file.assign(input);
  } else {
    TCompoundFile cf;
    cf.Root().AddStream("Workbook", std::string(input));
    file = cf.SaveToBytes();
  }
  TXLSErrorManager errors;
  TXLSBaseClassFactory factory;
  TWbManager manager(&factory, &errors);
  manager.CreateObjects();
  manager.Clear();
  TBIFFContainer container(&manager);
  TMemoryStream stream;
  stream.LoadFromBytes(file);
  try {
    container.LoadFromStream(&stream);
  } catch (const Exception&) {
  }
  return 0;
}

#pragma once
// Packages made and read from bytes, for the tests and the benchmarks alike:
// nothing here depends on the test framework.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WbManager.h"
#include "XLSReadXLSX.h"
#include "XLSUtils.h"
#include "XLSZip.h"

// A ZIP package of the entries, in their order.
inline std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  for (const auto& [name, content] : entries) {
    TMemoryStream data;
    data.LoadFromBytes(content);
    zip.AddFile(name, data);
  }
  zip.Close();
  return std::string(out.View());
}

// The package read into manager as the program reads it; read makes the read
// itself (read(reader, in)), so that a caller can measure around it.
template <typename TRead> void ReadXlsxPackage(TWbManager& manager, const std::string& bytes, TRead&& read) {
  TPointerMemoryStream in;
  in.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  manager.BeforeRead();
  TXLSReadXLSX reader(&manager);
  read(reader, in);
  manager.AfterRead();
}

// libFuzzer driver for the compound-file reader: any bytes are read; what it
// accepts must write out and read back as the same tree. Only the system's
// own errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CompoundFile.h"

namespace {

bool Same(const TCfbEntry& a, const TCfbEntry& b) {
  if (a.Name() != b.Name() || a.IsStream() != b.IsStream() || a.Data != b.Data || a.Clsid != b.Clsid ||
      a.StateBits != b.StateBits || a.Children().size() != b.Children().size())
    return false;
  for (std::size_t i = 0; i < a.Children().size(); ++i)
    if (!Same(*a.Children()[i], *b.Children()[i])) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TCompoundFile cf;
  try {
    cf.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    return 0;
  }
  // A read file may hold names or duplicates that a new file cannot take;
  // the copy refuses those with an error of its own.
  TCompoundFile copy;
  try {
    copy.Root().CopyChildrenFrom(cf.Root());
  } catch (const Exception&) {
    return 0;
  }
  TCompoundFile back;
  back.LoadFromBytes(copy.SaveToBytes());
  if (!Same(copy.Root(), back.Root())) __builtin_trap();
  return 0;
}

// libFuzzer driver for the compound-file reader: any bytes are opened as a
// compound file and every stream of every storage is read, each found again
// by its name in its storage as the format readers look streams up; what the
// reader accepts must write out and read back as the same tree. Only the
// system's own errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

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

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Where the bytes read go, so that the reads are kept.
volatile unsigned StreamByteSum = 0;

// Every byte of every stream, storage by storage without recursion (the tree
// may be as deep as the reader lets it be).
void ReadEveryStream(const TCfbEntry& root) {
  std::vector<const TCfbEntry*> storages{&root};
  unsigned sum = 0;
  while (!storages.empty()) {
    const TCfbEntry* storage = storages.back();
    storages.pop_back();
    for (const auto& child : storage->Children()) {
      if (!storage->Find(child->Name())) Finding("A read entry is not found by its name in its storage");
      if (child->IsStorage()) {
        storages.push_back(child.get());
        continue;
      }
      for (const char c : child->Data) sum += static_cast<unsigned char>(c);
    }
  }
  StreamByteSum = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TCompoundFile cf;
  try {
    cf.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    return 0;
  }
  ReadEveryStream(cf.Root());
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
  if (!Same(copy.Root(), back.Root())) Finding("A written tree reads back different");
  return 0;
}

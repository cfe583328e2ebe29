/*
 * Adapts a TXLSZipArchive to the narrow archive interface. For reading, a name is looked up as an
 * index and the entry wrapped in a stream whose constructor opens the entry's data and whose
 * destructor closes it, so the archive must outlive the stream. For writing, paths are split and
 * joined again, which makes both ways of naming a part end in the same entry name.
 */
#include "XLSBookZip.h"

namespace {
// Folder and name of a path split at its last "/" (when that stands at
// position 2 or later).
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  // A slash at index 0 does not count: "/a.xml" keeps its slash here with an empty folder, and
  // JoinPath drops it.
  if (slash != std::string::npos && slash >= 1) {
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
  } else {
    folder.clear();
    name = path;
  }
}

std::string JoinPath(std::string folder, std::string name) {
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  return folder.empty() ? name : folder + "/" + name;
}
} // namespace

TXLSOwnerStream::TXLSOwnerStream(TXLSZipFile& entry) : FEntry(entry) { FEntry.OpenData(); }

TXLSOwnerStream::~TXLSOwnerStream() { FEntry.CloseData(); }

TXLSZipArchiveIntfXLS::TXLSZipArchiveIntfXLS() : FArchive(std::make_unique<TXLSZipArchive>()) {}

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::OpenFile(const std::string& name) {
  const int i = FArchive->IndexOf(name);
  if (i < 0) throw Exception("Can not find file " + name + " in ZIP");
  return std::make_unique<TXLSOwnerStream>(*FArchive->GetItems(i));
}

TStream* TXLSZipArchiveIntfXLS::CreateFile(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  return CreateFileInFolder(folder, name);
}

TStream* TXLSZipArchiveIntfXLS::CreateFileInFolder(const std::string& folder, const std::string& name) {
  return FArchive->BeginEntry(JoinPath(folder, name));
}

void TXLSZipArchiveIntfXLS::CloseFile(TStream* stream) {
  if (!dynamic_cast<TCompressionStream*>(stream)) throw Exception("Stream is not TCompressionStream");
  FArchive->EndEntry(stream);
}

void TXLSZipArchiveIntfXLS::AddFile(const std::string& path, TStream& source) {
  std::string folder, name;
  SplitPath(path, folder, name);
  AddFileToFolder(folder, name, source);
}

void TXLSZipArchiveIntfXLS::AddFileToFolder(const std::string& folder, const std::string& name, TStream& source) {
  // The part is added from its first byte, wherever the caller's last write left the position.
  source.SetPosition(0);
  FArchive->AddFile(JoinPath(folder, name), source);
}

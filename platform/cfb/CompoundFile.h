#pragma once
// Our own reader and writer of compound files (OLE structured storage): a
// whole file is held in memory as a tree of storages and streams. Versions 3
// (512-byte sectors) and 4 (4096-byte sectors) are read; version 3 is written.
// A read file is checked throughout: every sector number is in range, every
// chain ends, no sector belongs to two chains, and every stream's chain is as
// long as its size says. Anything else is refused with ECompoundFileError.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UException.h"
#include "UFileIO.h"

class ECompoundFileError : public Exception {
public:
  using Exception::Exception;
};

enum class TCfbEntryType : uint8_t { Storage = 1, Stream = 2, Root = 5 };

// One storage or stream. A storage's children are kept in the file's own
// order (shorter names first, then by upper-cased name).
class TCfbEntry {
public:
  TCfbEntry(std::string name, TCfbEntryType type) : FName(std::move(name)), FType(type) {}

  const std::string& Name() const { return FName; }
  TCfbEntryType Type() const { return FType; }
  bool IsStream() const { return FType == TCfbEntryType::Stream; }
  bool IsStorage() const { return !IsStream(); }

  std::array<uint8_t, 16> Clsid{};
  uint32_t StateBits = 0;
  uint64_t CreationTime = 0;
  uint64_t ModifiedTime = 0;
  // The bytes of a stream; empty for storages.
  std::string Data;

  const std::vector<std::unique_ptr<TCfbEntry>>& Children() const { return FChildren; }
  // The child of that name (compared as the file compares names), or null.
  TCfbEntry* Find(std::string_view name) const;
  // Adds a child; raises when the name is not a valid element name or is taken.
  TCfbEntry& AddStream(std::string_view name, std::string data = {});
  TCfbEntry& AddStorage(std::string_view name);
  // Takes a whole subtree as a child (its name must be free).
  TCfbEntry& Adopt(std::unique_ptr<TCfbEntry> entry);
  // False when there is no such child.
  bool Remove(std::string_view name);
  // A deep copy; a root copies as a storage of the same name unless keepType.
  std::unique_ptr<TCfbEntry> Clone() const;
  // Copies every child of other (deep) into this storage, replacing same-named ones.
  void CopyChildrenFrom(const TCfbEntry& other);

  // <0, 0, >0 in the file's order of sibling names.
  static int CompareNames(std::string_view a, std::string_view b);
  // Empty when the name can name an element, else the reason.
  static std::string CheckName(std::string_view name);

private:
  friend class TCompoundFile;
  friend class TCfbReader;
  TCfbEntry& Insert(std::unique_ptr<TCfbEntry> entry);
  std::string FName;
  TCfbEntryType FType;
  std::vector<std::unique_ptr<TCfbEntry>> FChildren;
};

class TCompoundFile {
public:
  TCompoundFile();

  // True when the bytes start with the compound-file signature.
  static bool IsCompoundFile(std::string_view bytes);
  // True when the named file exists and starts with the signature.
  static bool IsCompoundFileName(const std::string& fileName);
  // Empty when the header (the file's first 512 bytes) fits a file of this
  // size: its sector size is one the reader knows, and its allocation table
  // and directory reach over every sector of it, so that no sector lies
  // beyond what the file's structure accounts for; else the reason. Told
  // before a file is read whole: a header planted in front of gigabytes of
  // nothing is refused at once.
  static std::string HeaderFault(std::string_view header, uint64_t size);

  // Replace the whole tree with a read file's; the tree is untouched on failure.
  void LoadFromBytes(std::string_view bytes);
  void LoadFromFile(const std::string& fileName);
  // The tree as a version 3 file.
  std::string SaveToBytes() const;
  // The same bytes handed to the sink in pieces, large streams without a copy.
  void SaveTo(const std::function<void(std::string_view)>& sink) const;
  // Written beside the target and renamed over it; raises on any failure and
  // leaves an existing target as it was.
  void SaveToFile(const std::string& fileName) const;

  TCfbEntry& Root() { return *FRoot; }
  const TCfbEntry& Root() const { return *FRoot; }
  // The major version of the read file (3 for a new tree).
  int MajorVersion() const { return FMajorVersion; }

private:
  std::unique_ptr<TCfbEntry> FRoot;
  int FMajorVersion = 3;
};

// A compound file whose one large stream is written straight into the file's
// sectors as its bytes come, so that the stream is never held whole: the
// stream's sectors come first, the rest of the tree is laid out after them
// by Commit. Written beside the target and renamed over it; a file not
// committed is dropped.
class TCfbStreamFile {
public:
  TCfbStreamFile();
  ~TCfbStreamFile();
  TCfbStreamFile(const TCfbStreamFile&) = delete;
  TCfbStreamFile& operator=(const TCfbStreamFile&) = delete;

  void Open(const std::string& fileName);
  // Appends to the stream.
  void Write(std::string_view bytes);
  // Overwrites bytes of the stream already written.
  void WriteAt(uint64_t offset, std::string_view bytes);
  uint64_t Size() const { return FSize; }
  // Lays out the tree after the stream and renames the file over the target.
  // stream is the tree's empty entry that stands for the streamed bytes, which
  // must be at least 4096 (a smaller stream belongs in the mini stream).
  void Commit(const TCompoundFile& tree, const TCfbEntry& stream);
  void Abandon();

private:
  void Check(int error) const;

  UFileIO::TReplacingFile FFile;
  std::string FFileName;
  uint64_t FSize = 0;
};

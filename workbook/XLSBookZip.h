#pragma once
// The narrow archive interface the package layer of the XLSX format works
// through: small parts are added whole, large ones (worksheets, shared
// strings) are streamed into the archive.
#include <memory>
#include <string>

#include "XLSZip.h"

class TXLSZipArchiveIntf : public TObject {
public:
  virtual int GetFileCount() = 0;
  virtual void OpenRead(TStream& stream) = 0;
  virtual int FindFile(const std::string& name) = 0;
  virtual std::unique_ptr<TStream> OpenFile(const std::string& name) = 0;
  // The returned stream stays the archive's; hand it back to CloseFile.
  virtual TStream* CreateFile(const std::string& path) = 0;
  virtual TStream* CreateFileInFolder(const std::string& folder, const std::string& name) = 0;
  virtual void CloseFile(TStream* stream) = 0;
  virtual void AddFile(const std::string& path, TStream& source) = 0;
  virtual void AddFileToFolder(const std::string& folder, const std::string& name, TStream& source) = 0;
  virtual void OpenWrite(TStream& stream) = 0;
  virtual void Close() = 0;
  // Closes without writing anything more; after a failed write.
  virtual void Abandon() = 0;
};

// Reads one entry of an archive open for reading; closing it closes the
// entry's data.
class TXLSOwnerStream : public TStream {
public:
  explicit TXLSOwnerStream(TXLSZipFile& entry);
  ~TXLSOwnerStream() override;
  int64_t Read(void* buffer, int64_t count) override { return FEntry.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return FEntry.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FEntry.Seek(offset, origin); }
  int64_t GetSize() override { return FEntry.GetSize(); }

private:
  TXLSZipFile& FEntry;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
public:
  TXLSZipArchiveIntfXLS();
  int GetFileCount() override { return FArchive->Count(); }
  void OpenRead(TStream& stream) override { FArchive->OpenRead(stream); }
  int FindFile(const std::string& name) override { return FArchive->IndexOf(name); }
  std::unique_ptr<TStream> OpenFile(const std::string& name) override;
  TStream* CreateFile(const std::string& path) override;
  TStream* CreateFileInFolder(const std::string& folder, const std::string& name) override;
  void CloseFile(TStream* stream) override;
  void AddFile(const std::string& path, TStream& source) override;
  void AddFileToFolder(const std::string& folder, const std::string& name, TStream& source) override;
  void OpenWrite(TStream& stream) override { FArchive->OpenWrite(stream); }
  void Close() override { FArchive->Close(); }
  void Abandon() override { FArchive->Abandon(); }

  TXLSZipArchive& Archive() { return *FArchive; }

private:
  std::unique_ptr<TXLSZipArchive> FArchive;
};

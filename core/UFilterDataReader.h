#pragma once
#include "UDataReader.h"

// Presents another reader (not owned) as a reader of its own.
class TFilterDataReader : public TDataReader {
public:
  explicit TFilterDataReader(TDataReader* inner) : FInner(inner) {}
  TDataReader* Inner() const { return FInner; }

  int GetRecordIndex() override { return FInner->GetRecordIndex(); }
  std::string GetPosition() override { return FInner->GetPosition(); }
  bool HasHeader() override { return FInner->HasHeader(); }
  std::string GetInfo() override;
  void Open() override { FInner->Open(); }
  void Close() override { FInner->Close(); }
  void GotoIndex(int index) override { FInner->GotoIndex(index); }
  bool HasNext() override { return FInner->HasNext(); }
  void Next() override { FInner->Next(); }
  std::string GetColumnName(int i) override { return FInner->GetColumnName(i); }
  const std::string& GetValue(int i) override { return FInner->GetValue(i); }
  const std::string& FilteredValue(int i) override { return FInner->FilteredValue(i); }
  int GetRecordCount() override { return FInner->GetRecordCount(); }
  int GetColumnCount() override { return FInner->GetColumnCount(); }
  std::string GetDescription() override { return FInner->GetDescription(); }
  void Cancel() override { FInner->Cancel(); }
  void SetInRun(bool running) override { FInner->SetInRun(running); }
  bool SourceLost() override { return FInner->SourceLost(); }
  std::string SourceLostText(const std::string& cause) override { return FInner->SourceLostText(cause); }
  std::string GetBadFileName() override { return FInner->GetBadFileName(); }

protected:
  TDataReader* FInner;
};

#pragma once
#include <memory>
#include <string>

#include "UDataConvertModel.h"

// The first model of every session: the convert type names the source and
// destination types, and whether they name sets decides the session's shape.
class TConvertTypeOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;

  bool Is1To1() const { return !IsSetType(SourceType) && !IsSetType(DestType); }
  bool IsNTo1() const { return IsSetType(SourceType) && !IsSetType(DestType); }
  bool IsNToN() const { return IsSetType(SourceType) && IsSetType(DestType); }
  std::string GetText() const;

  static std::unique_ptr<TConvertTypeOptions> CreateFromConvertType(const std::string& convertType);
  // None when the file has no known section or its source or destination type is empty.
  static std::unique_ptr<TConvertTypeOptions> CreateFromSessionFile(const std::string& fileName);
  static std::string ReadFileType(const std::string& fileName);
  static std::string GetSessionSection(const std::string& fileName);
  static std::unique_ptr<TConvertTypeOptions> CreateCopy(const TConvertTypeOptions& source);

  // The convert type the program works with now: the command line makes each
  // session file's its own before that session runs. Empty texts until then.
  static const TConvertTypeOptions& Current();
  // Takes a copy: the session that hands its options over goes before them.
  static void SetCurrent(const TConvertTypeOptions& options);

  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SourceStoreType;
};

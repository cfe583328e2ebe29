#pragma once
// The file part of a file destination page: the destination file name and its
// encoding. The file destination controller joins it with the format's part.
#include <memory>
#include <string>

#include "UDataConvertController.h"
#include "UDataConvertView.h"
#include "UUIPackage.h"

class TUIFileNameEdit;
class TUIComboBox;
class TDestFileOptions;

class TDestFileUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIFileNameEdit* FileEdit = nullptr; // optional
  TUIComboBox* EncodingCombo = nullptr;
};

// The page of a file destination: the file part and the format's part, bound to the same form.
class TFileDestUIPackage : public TPartUIPackage {
public:
  explicit TFileDestUIPackage(const std::string& destType);
  ~TFileDestUIPackage() override;
  void Bind(TComponent& form) override;
  TDestFileUIPackage& DestFileUIPackage() const { return *FDestFileUIPackage; }
  TUIPackage* FileExportUIPackage() const { return FFileExportUIPackage.get(); }

private:
  std::unique_ptr<TDestFileUIPackage> FDestFileUIPackage;
  std::unique_ptr<TUIPackage> FFileExportUIPackage;
};

class TDestFileView : public TDataConvertView {
public:
  explicit TDestFileView(TDestFileUIPackage& package);

  bool Validate() override;
  std::string GetFileName() const;
  void SetFileName(const std::string& fileName);
  std::string GetEncoding() const;
  void SetEncoding(const std::string& encoding);
  // The default extension and filter follow the format; so does the extension of the current name.
  void SetFormat(const std::string& format);
  // Proposes a file named after the source in the folder of the current name.
  void SetFileNameFromSource(const std::string& sourceName);
  // Whether the name is the user's: typed into the edit, or loaded with a
  // session, rather than proposed.
  bool NameChosen() const { return FNameChosen; }
  void SetNameChosen(bool chosen) { FNameChosen = chosen; }

  // "xls (excel)" gives "xls"; a format without its own extension is its own lower-cased name.
  static std::string GetFileExt(const std::string& format);
  static std::string GetFileFilter(const std::string& format);
  // Empty when the file can be created, else the system's message. A file
  // that did not exist before is removed again: a left-over empty file would
  // later be opened as a workbook and fail the export, or be backed up.
  static std::string TryCreateFile(const std::string& fileName);

  TUIFileNameEdit* FileEdit() const { return FFileEdit; }
  TUIComboBox* EncodingCombo() const { return FEncodingCombo; }

private:
  // Sets a name of the page's own making, which leaves NameChosen as it is.
  void SetProposedName(const std::string& fileName);
  TUIFileNameEdit* FFileEdit;
  TUIComboBox* FEncodingCombo;
  bool FNameChosen = false;
  bool FProposing = false;
};

class TDestFileController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;

  void SetFileNameFromSource(const std::string& sourceName);
  void SetFormat(const std::string& format);

  TDestFileOptions* DestFileOptions() const { return FDestFileOptions; }
  TDestFileView* DestFileView() const { return static_cast<TDestFileView*>(View()); }

private:
  TDestFileOptions* FDestFileOptions = nullptr;
};

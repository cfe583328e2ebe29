#include "UDestFileController.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "UConvertSessionObjectFactory.h"
#include "UDestOptions.h"
#include "UExcelUtil.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "URttiUtil.h"
#include "USystemUtil.h"
#include "UUIUtil.h"
#include "UUnicode.h"
#include "UViewUtil.h"

namespace {
// Replaces the text after the name's last "." (a dot in a folder name does not count).
std::string ReplaceExt(const std::string& fileName, const std::string& ext) {
  const std::string current = UFileUtil::ExtractFileExt(fileName);
  if (current.empty()) return fileName;
  return fileName.substr(0, fileName.size() - current.size()) + "." + ext;
}
} // namespace

// ---- Packages

void TDestFileUIPackage::Bind(TComponent& form) {
  FileEdit = TRttiUtil::Cast<TUIFileNameEdit>(UUIUtil::FindComponent(form, "edtDataFile"));
  EncodingCombo = TRttiUtil::Cast<TUIComboBox>(UUIUtil::GetComponent(form, "cbbEncoding"));
}

TFileDestUIPackage::TFileDestUIPackage(const std::string& destType)
    : FDestFileUIPackage(std::make_unique<TDestFileUIPackage>()),
      FFileExportUIPackage(SessionFactory().NewFileExportUIPackage(destType)) {}
TFileDestUIPackage::~TFileDestUIPackage() = default;

void TFileDestUIPackage::Bind(TComponent& form) {
  FDestFileUIPackage->Bind(form);
  FFileExportUIPackage->Bind(form);
}

// ---- View

TDestFileView::TDestFileView(TDestFileUIPackage& package)
    : FFileEdit(package.FileEdit), FEncodingCombo(package.EncodingCombo) {
  const TNotifyEvent change{[this](TObject* sender) { DoChange(sender); }, this};
  if (FFileEdit) {
    FFileEdit->OnChange = TNotifyEvent{[this](TObject* sender) {
                                         if (!FProposing) FNameChosen = true;
                                         DoChange(sender);
                                       },
                                       this};
    RegisterEvent(FFileEdit, "OnChange");
  }
  FEncodingCombo->OnChange = change;
  RegisterEvent(FEncodingCombo, "OnChange");
}

std::string TDestFileView::TryCreateFile(const std::string& fileName) {
  const bool existed = UFileUtil::FileExists(fileName);
  const std::string error = UFileUtil::TryCreateFile(fileName);
  if (error.empty() && !existed) std::remove(fileName.c_str());
  return error;
}

bool TDestFileView::Validate() {
  if (!FFileEdit) return true;
  std::string fileName = GetFileName();
  if (fileName.empty()) {
    TUIDialogs::MessageBox("Please input data file name.", TUIDialogs::mkWarning);
    FFileEdit->SetFocus();
    return false;
  }
  // A name without an extension gets the page's before the summary shows it:
  // the writer goes by the name, and a bare name would be no file of the kind.
  // A workbook's name whose extension is no workbook's ("x6c.2024") gets it
  // too, by the rule the writer applies to a session's name.
  const std::string& defaultExt = FFileEdit->DefaultExt;
  const std::string ext = UFileUtil::ExtractFileExt(fileName);
  std::string named = fileName;
  if (defaultExt == "xls" || defaultExt == "xlsx") named = UExcelUtil::WorkbookFileName(fileName, defaultExt);
  else if (ext.size() <= 1 && !defaultExt.empty()) named = fileName.substr(0, fileName.size() - ext.size()) + "." + defaultExt;
  if (named != fileName) {
    fileName = named;
    SetFileName(fileName);
  }
  if (UFileUtil::FileExists(fileName)) return true;
  const std::string error = TryCreateFile(fileName);
  if (error.empty()) return true;
  TUIDialogs::MessageBox("Can not create data file \"" + fileName + "\" : " + error, TUIDialogs::mkWarning);
  FFileEdit->SetFocus();
  return false;
}

std::string TDestFileView::GetFileName() const { return FFileEdit ? FFileEdit->Text() : std::string(); }

void TDestFileView::SetFileName(const std::string& fileName) {
  if (FFileEdit) FFileEdit->SetText(fileName);
}

std::string TDestFileView::GetEncoding() const { return FEncodingCombo->Text(); }

void TDestFileView::SetEncoding(const std::string& encoding) { UViewUtil::SelectEqualItem(*FEncodingCombo, encoding); }
std::string TDestFileView::GetFileExt(const std::string& format) {
  const std::string f = UUnicode::LowerCase(format);
  if (f == "xls (excel)") return "xls";
  if (f == "xlsx (excel 2007)") return "xlsx";
  if (f == "sql loader file") return "ctl";
  return f;
}

std::string TDestFileView::GetFileFilter(const std::string& format) {
  static const std::pair<const char*, const char*> filters[] = {
      {"txt", "Text file (*.txt)|*.txt"},
      {"csv", "CSV file (*.csv)|*.csv"},
      {"tsv", "TSV file (*.tsv)|*.tsv"},
      {"sql", "Sql file (*.sql)|*.sql"},
      {"xls (excel)", "Excel file (*.xls)|*.xls"},
      {"html", "Html file (*.html)|*.html"},
      {"xml", "Xml file (*.xml)|*.xml"},
      {"sql loader file", "Control file (*.ctl)|*.ctl"},
      {"xlsx (excel 2007)", "Excel 2007 file (*.xlsx)|*.xlsx"},
  };
  const std::string f = UUnicode::LowerCase(format);
  for (const auto& [name, filter] : filters)
    if (f == name) return filter;
  return std::string();
}

void TDestFileView::SetFormat(const std::string& format) {
  if (!FFileEdit) return;
  const std::string ext = GetFileExt(format);
  FFileEdit->DefaultExt = ext;
  FFileEdit->Filter = GetFileFilter(format);
  const std::string fileName = GetFileName();
  if (!fileName.empty()) SetProposedName(ReplaceExt(fileName, ext));
}

void TDestFileView::SetProposedName(const std::string& fileName) {
  FProposing = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{FProposing};
  SetFileName(fileName);
}

void TDestFileView::SetFileNameFromSource(const std::string& sourceName) {
  if (!FFileEdit) return;
  std::string name;
  for (char c : sourceName) {
    if (c == '"') continue;
    name += (c == '*' || c == '\\' || c == '/' || c == '|') ? '_' : c;
  }
  name = UUnicode::LowerCase(name);
  std::string folder = UFileUtil::ExtractFilePath(GetFileName());
  if (folder.empty()) folder = USystemUtil::GetMyDocumentsFolder() + "/";
  SetProposedName(folder + name + "." + FFileEdit->DefaultExt);
}

// ---- Controller

void TDestFileController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FDestFileOptions = TRttiUtil::Cast<TDestFileOptions>(options);
}

void TDestFileController::InitUI() {
  auto* package = TRttiUtil::Cast<TDestFileUIPackage>(UIPackage());
  SetView(std::make_unique<TDestFileView>(*package));
  // A new destination starts from the form's default name.
  if (FDestFileOptions && FDestFileOptions->DestFile.empty()) FDestFileOptions->DestFile = DestFileView()->GetFileName();
}

void TDestFileController::UIToOptions() {
  if (!FDestFileOptions) return;
  FDestFileOptions->DestFile = DestFileView()->GetFileName();
  FDestFileOptions->Encoding = DestFileView()->GetEncoding();
}

void TDestFileController::OptionsToUI() {
  if (!FDestFileOptions) return;
  TDestFileView& view = *DestFileView();
  view.DetachEvents();
  view.SetFileName(FDestFileOptions->DestFile);
  view.SetNameChosen(!FDestFileOptions->DestFile.empty());
  view.SetEncoding(FDestFileOptions->Encoding);
  view.RestoreEvents();
}

void TDestFileController::SetFileNameFromSource(const std::string& sourceName) {
  DestFileView()->SetFileNameFromSource(sourceName);
}

void TDestFileController::SetFormat(const std::string& format) { DestFileView()->SetFormat(format); }

/*
 * Lets the user set a destination folder, its encoding and the export settings of one file type.
 * The container controller owns a folder part and an export part and gives each its own section of
 * the options and of the UI package. Package and controller each ask the session factory for their
 * export half by destination type, so the two must be built with the same type. The folder view is
 * made in InitUI, so options can move to or from its controls only after that. A new source is
 * passed to the export part alone.
 */
#include "UFolderContainController.h"

#include "UConvertSessionObjectFactory.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UFileExportController.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "URttiUtil.h"
#include "USystemUtil.h"
#include "UUIUtil.h"
#include "UViewUtil.h"

void TDestFolderUIPackage::Bind(TComponent& form) {
  FolderEdit = TRttiUtil::Cast<TUIFolderEdit>(UUIUtil::GetComponent(form, "edtDataFolder"));
  EncodingCombo = TRttiUtil::Cast<TUIComboBox>(UUIUtil::GetComponent(form, "cbbEncoding"));
}

TFolderContainUIPackage::TFolderContainUIPackage(const std::string& destType)
    : FFolderUIPackage(std::make_unique<TDestFolderUIPackage>()),
      FFileExportUIPackage(SessionFactory().NewFileExportUIPackage(destType)) {}
TFolderContainUIPackage::~TFolderContainUIPackage() = default;

void TFolderContainUIPackage::Bind(TComponent& form) {
  FFolderUIPackage->Bind(form);
  FFileExportUIPackage->Bind(form);
}

TDestFolderView::TDestFolderView(TDestFolderUIPackage& package)
    : FFolderEdit(package.FolderEdit), FEncodingCombo(package.EncodingCombo) {
  // The default folder is created on disk as soon as the view is built, before stored options are
  // shown.
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
  if (!UFileUtil::DirectoryExists(folder)) UFileUtil::CreateDirs(folder);
  // Set before the handler is attached, so the default does not reach DoChange.
  FFolderEdit->SetText(folder);
  const TNotifyEvent change{[this](TObject* sender) { DoChange(sender); }, this};
  FFolderEdit->OnChange = change;
  FEncodingCombo->OnChange = change;
  // Registered by name so that DetachEvents can silence them while OptionsToUI writes to the
  // controls.
  RegisterEvent(FFolderEdit, "OnChange");
  RegisterEvent(FEncodingCombo, "OnChange");
}

std::string TDestFolderView::GetFolder() const { return FFolderEdit->Text(); }
void TDestFolderView::SetFolder(const std::string& folder) { FFolderEdit->SetText(folder); }
std::string TDestFolderView::GetEncoding() const { return FEncodingCombo->Text(); }
void TDestFolderView::SetEncoding(const std::string& encoding) { UViewUtil::SelectEqualItem(*FEncodingCombo, encoding); }

void TDestFolderController::SetOptions(TDataConvertModel* options) {
  TDestController::SetOptions(options);
  FFolderOptions = TRttiUtil::Cast<TDestFolderOptions>(options);
}

void TDestFolderController::InitUI() {
  SetView(std::make_unique<TDestFolderView>(*TRttiUtil::Cast<TDestFolderUIPackage>(UIPackage())));
}

void TDestFolderController::OptionsToUI() {
  if (!FFolderOptions) return;
  TDestFolderView& view = *FolderView();
  // Filling the controls would otherwise be reported as if the user had made the changes.
  view.DetachEvents();
  view.SetFolder(FFolderOptions->DestFolder);
  view.SetEncoding(FFolderOptions->Encoding);
  view.RestoreEvents();
}

void TDestFolderController::UIToOptions() {
  if (!FFolderOptions) return;
  FFolderOptions->DestFolder = FolderView()->GetFolder();
  FFolderOptions->Encoding = FolderView()->GetEncoding();
}

TFolderContainController::TFolderContainController(const std::string& destType)
    : DestType(destType), FFolderController(std::make_unique<TDestFolderController>()),
      FExportController(SessionFactory().NewFileExportController(destType)) {
  // Their OnChange stays unset: a change reaches only their own options.
  SubControllers().push_back(FFolderController.get());
  SubControllers().push_back(FExportController.get());
}

// Drops the plain pointers before the members they point at are destroyed; the base destructor
// runs after that.
TFolderContainController::~TFolderContainController() { SubControllers().clear(); }

void TFolderContainController::SetOptions(TDataConvertModel* options) {
  TDestSetContainController::SetOptions(options);
  // Options of another type give null here, which then clears the options of both parts.
  auto* contain = TRttiUtil::Cast<TFolderContainOptions>(options);
  FFolderController->SetOptions(contain ? &contain->FolderOptions() : nullptr);
  FExportController->SetOptions(contain ? &contain->ExportOptions() : nullptr);
}

void TFolderContainController::InitUIForSubControllers() {
  auto* package = TRttiUtil::Cast<TFolderContainUIPackage>(UIPackage());
  if (!package) throw Exception("TFolderContainController has no UI package");
  FFolderController->Init(&package->FolderUIPackage());
  FExportController->Init(package->FileExportUIPackage());
}

void TFolderContainController::SourceChanged(TSourceOptions* sourceOptions) {
  FExportController->SourceChanged(sourceOptions);
}

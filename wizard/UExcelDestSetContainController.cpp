/*
 * Runs the page part that says where a set of tables goes in Excel form: a folder with one file
 * per table, or one workbook with a sheet per table. The package finds the controls on the form,
 * the view keeps them consistent with each other and checks them, and the controller copies values
 * between view and options. File type, file name and records per sheet depend on each other: a
 * change of type resets the record limit and may rename the file. Loading therefore detaches the
 * events and follows a fixed order.
 */
#include "UExcelDestSetContainController.h"

#include "UExcelDestSetContainOptions.h"
#include "UExcelUtil.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "URttiUtil.h"
#include "USystemUtil.h"
#include "UUIUtil.h"
#include "UViewUtil.h"

namespace {
// These captions are also the values stored in the options and compared in the code below. If one
// is reworded, options holding the old text fall back to the first item.
constexpr const char* XlsType = "Xls (Excel)";
constexpr const char* XlsxType = "Xlsx (Excel 2007)";
constexpr const char* OneFilePerTable = "1 Table 1 File";

// Selects the first item, then the one of that caption when there is one.
void SelectItem(TUIRadioGroup& group, const std::string& text) {
  // A text that matches no item leaves the first one selected, so the group is never left on a
  // stale choice.
  group.SetItemIndex(0);
  for (int i = 0; i < group.Count(); ++i)
    if (group.ItemText(i) == text) group.SetItemIndex(i);
}
} // namespace

// The controls are found by name, so a form using this package must carry these names with
// controls of these classes.
void TExcelDestSetContainUIPackage::Bind(TComponent& form) {
  FolderEdit = TRttiUtil::Cast<TUIFolderEdit>(UUIUtil::GetComponent(form, "edtDataFolder"));
  FileEdit = TRttiUtil::Cast<TUIFileNameEdit>(UUIUtil::GetComponent(form, "edtDataFile"));
  EncodingCombo = TRttiUtil::Cast<TUIComboBox>(UUIUtil::GetComponent(form, "cbbEncoding"));
  FileTypeGroup = TRttiUtil::Cast<TUIRadioGroup>(UUIUtil::GetComponent(form, "rgFileType"));
  StoreTypeGroup = TRttiUtil::Cast<TUIRadioGroup>(UUIUtil::GetComponent(form, "rgStoreType"));
  RecordsPerSheetEdit = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtRecordsPerSheet"));
}

// ---- View

TExcelDestSetContainView::TExcelDestSetContainView(TExcelDestSetContainUIPackage& package)
    : FFolderEdit(package.FolderEdit), FFileEdit(package.FileEdit), FEncodingCombo(package.EncodingCombo),
      FFileTypeGroup(package.FileTypeGroup), FStoreTypeGroup(package.StoreTypeGroup),
      FRecordsPerSheetEdit(package.RecordsPerSheetEdit) {
  // The selection is read before the items are replaced and put back afterwards; -1, nothing
  // selected, becomes 0. This happens before OnClick is assigned, so it does not run the handler.
  const int fileType = FFileTypeGroup->ItemIndex();
  FFileTypeGroup->SetItems({XlsType, XlsxType});
  FFileTypeGroup->SetItemIndex(fileType < 0 ? 0 : fileType);

  const TNotifyEvent change{[this](TObject* sender) { DoChange(sender); }, this};
  FFolderEdit->OnChange = change;
  FFileEdit->OnChange = change;
  FEncodingCombo->OnChange = change;
  FFileTypeGroup->OnClick = TNotifyEvent{[this](TObject* sender) {
                                           // The limit and the file name are adjusted first, so
                                           // that the closing DoChange reports a page that already
                                           // fits the new type.
                                           ApplyFileType();
                                           GiveFileTheType();
                                           DoChange(sender);
                                         },
                                         this};
  FStoreTypeGroup->OnClick = TNotifyEvent{[this](TObject* sender) {
                                            ApplyStoreType();
                                            DoChange(sender);
                                          },
                                          this};
  FRecordsPerSheetEdit->OnChange = TNotifyEvent{[this](TObject* sender) {
                                                  CheckRecordLimit();
                                                  DoChange(sender);
                                                },
                                                this};
  for (TComponent* c : std::initializer_list<TComponent*>{FFolderEdit, FFileEdit, FEncodingCombo, FRecordsPerSheetEdit})
    RegisterEvent(c, "OnChange");
  // Selecting a radio item by program clicks it too: while a session loads, a
  // click would save the half-loaded page over the options (the records per
  // sheet among them), so the groups are detached as well.
  RegisterEvent(FFileTypeGroup, "OnClick");
  RegisterEvent(FStoreTypeGroup, "OnClick");

  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
  // The folder is created before it is proposed, so that the default can pass the directory check
  // in Validate.
  if (!UFileUtil::DirectoryExists(folder)) UFileUtil::CreateDirs(folder);
  FFolderEdit->SetText(folder);
  ApplyStoreType();
}

// Goes by position where Validate goes by caption, so "1 Table 1 File" has to stay the first item
// of the group. Exactly one of the two edits is enabled at a time.
void TExcelDestSetContainView::ApplyStoreType() {
  const bool filePerTable = FStoreTypeGroup->ItemIndex() == 0;
  FFolderEdit->SetEnabled(filePerTable);
  FFileEdit->SetEnabled(!filePerTable);
}

// Sets the file dialog's extension and filter, and raises or lowers the records per sheet to the
// type's maximum. A number the user entered is lost with that. A type that is neither of the two
// changes nothing.
void TExcelDestSetContainView::ApplyFileType() {
  const bool xlsx = GetFileType() == XlsxType;
  if (GetFileType() != XlsType && !xlsx) return;
  FFileEdit->DefaultExt = xlsx ? "xlsx" : "xls";
  FFileEdit->Filter = xlsx ? "Excel 2007 file (*.xlsx)|*.xlsx" : "Excel file (*.xls)|*.xls";
  SetRecordsPerSheet(MaxRecords());
}

void TExcelDestSetContainView::GiveFileTheType() {
  // By the command line's rule, so that the page and a session run from the
  // command line name the same file; a name without an extension gets one at
  // Next. Only a dot of the file's own name starts an extension.
  const std::string file = FFileEdit->Text();
  const std::string ext = TExcelDestSetContainOptions::FileExtOf(GetFileType());
  // A name such as "my.data/book" has no extension of its own and stays as typed.
  if (ext.empty() || UFileUtil::ExtractFileExt(file).empty()) return;
  const std::string named = UExcelUtil::FileNameOfForm(file, ext);
  if (named != file) FFileEdit->SetText(named);
}

int TExcelDestSetContainView::MaxRecords() const {
  // The file type decides the form, whatever the name says until Next gives
  // it the type's extension; a folder of workbooks has no name to go by.
  const std::string ext = TExcelDestSetContainOptions::FileExtOf(GetFileType());
  // MaxSheetRows judges by a file name, so a bare extension such as ".xlsx" stands in for one.
  // Only a type without an extension falls back to the name in the edit.
  return UExcelUtil::MaxSheetRows(ext.empty() ? FFileEdit->Text() : "." + ext);
}

void TExcelDestSetContainView::CheckRecordLimit() {
  const int max = MaxRecords();
  // The maximum itself is allowed. With a limit of 65536, an entry of 70000 brings the warning and
  // is set back to 65536.
  if (FRecordsPerSheetEdit->Value() <= max) return;
  TUIDialogs::MessageBox(max == UExcelUtil::XlsxMaxRows ? "xlsx file sheet max records 1048576."
                                                        : "xls file sheet max records 65536.",
                         TUIDialogs::mkWarning);
  FRecordsPerSheetEdit->SetValue(max);
}

std::string TExcelDestSetContainView::GetDataFolder() const { return FFolderEdit->Text(); }
void TExcelDestSetContainView::SetDataFolder(const std::string& folder) { FFolderEdit->SetText(folder); }
std::string TExcelDestSetContainView::GetDataFile() const { return FFileEdit->Text(); }
void TExcelDestSetContainView::SetDataFile(const std::string& file) { FFileEdit->SetText(file); }
std::string TExcelDestSetContainView::GetEncoding() const { return FEncodingCombo->Text(); }
void TExcelDestSetContainView::SetEncoding(const std::string& encoding) {
  UViewUtil::SelectEqualItem(*FEncodingCombo, encoding);
}
std::string TExcelDestSetContainView::GetFileType() const {
  return FFileTypeGroup->ItemText(FFileTypeGroup->ItemIndex());
}
void TExcelDestSetContainView::SetFileType(const std::string& fileType) {
  SelectItem(*FFileTypeGroup, fileType);
  // Called directly because the click handler does not run while events are detached.
  // GiveFileTheType is left out, so a loaded file name stays as it was saved.
  ApplyFileType();
}
std::string TExcelDestSetContainView::GetStoreType() const {
  return FStoreTypeGroup->ItemText(FStoreTypeGroup->ItemIndex());
}
void TExcelDestSetContainView::SetStoreType(const std::string& storeType) {
  SelectItem(*FStoreTypeGroup, storeType);
  // Needed for the same reason: without it, a loaded store type would leave the wrong edit
  // enabled.
  ApplyStoreType();
}
int TExcelDestSetContainView::GetRecordsPerSheet() const { return FRecordsPerSheetEdit->Value(); }
void TExcelDestSetContainView::SetRecordsPerSheet(int value) {
  FRecordsPerSheetEdit->SetValue(value);
  CheckRecordLimit();
}

// Always returns false, so that a check in Validate can warn, set the focus and fail in one
// statement. A control that is null or not a TUIControl just gets no focus.
bool TExcelDestSetContainView::Refuse(const std::string& message, TComponent* control) {
  TUIDialogs::MessageBox(message, TUIDialogs::mkWarning);
  if (auto* c = dynamic_cast<TUIControl*>(control)) c->SetFocus();
  return false;
}

// Checks only the target the store type uses; the other edit may hold anything. In the workbook
// case it also changes the page, since the completed name is written back to the edit. A store
// type with neither caption passes unchecked.
bool TExcelDestSetContainView::Validate() {
  if (GetStoreType() == OneFilePerTable) {
    const std::string folder = GetDataFolder();
    if (folder.empty()) return Refuse("Please choice data file folder.", FFolderEdit);
    if (!UFileUtil::DirectoryExists(folder)) return Refuse("Directory \"" + folder + "\" not exists.", FFolderEdit);
    return true;
  }
  if (GetStoreType() == "1 Table 1 Sheet") {
    std::string file = GetDataFile();
    if (file.empty()) return Refuse("Please choice data file.", FFileEdit);
    // The name gets its folder and the file type's extension before the
    // summary shows it and the writer, which goes by the name, writes it.
    file = TExcelDestSetContainOptions::FileInFolder(file, GetDataFolder());
    const std::string ext = TExcelDestSetContainOptions::FileExtOf(GetFileType());
    if (!ext.empty()) file = UExcelUtil::FileNameOfForm(file, ext);
    if (file != GetDataFile()) SetDataFile(file);
    const std::string folder = UFileUtil::ExcludeTrailingPathDelimiter(UFileUtil::ExtractFilePath(file));
    // A name without a folder part refers to the current directory, so "." is tested in place of
    // an empty path.
    if (!UFileUtil::DirectoryExists(folder.empty() ? "." : folder))
      return Refuse("Directory \"" + folder + "\" not exists.", FFileEdit);
  }
  return true;
}

// ---- Controller

void TExcelDestSetContainController::SetOptions(TDataConvertModel* options) {
  TDestSetContainController::SetOptions(options);
  // Keeps the options under their own class, so that the two copy methods need no cast. Null is
  // possible, and both then do nothing.
  FContainOptions = TRttiUtil::Cast<TExcelDestSetContainOptions>(options);
}

void TExcelDestSetContainController::InitUI() {
  // The package must already be bound, because the view's constructor reads and changes the
  // controls at once.
  SetView(std::make_unique<TExcelDestSetContainView>(*TRttiUtil::Cast<TExcelDestSetContainUIPackage>(UIPackage())));
}

void TExcelDestSetContainController::UIToOptions() {
  if (!FContainOptions) return;
  TExcelDestSetContainView& view = *ContainView();
  FContainOptions->DestFolder = view.GetDataFolder();
  FContainOptions->DestFile = view.GetDataFile();
  FContainOptions->Encoding = view.GetEncoding();
  FContainOptions->FileType = view.GetFileType();
  FContainOptions->StoreType = view.GetStoreType();
  // Already within the type's limit, since CheckRecordLimit corrects the edit whenever it changes.
  FContainOptions->RecordLimit = view.GetRecordsPerSheet();
}

void TExcelDestSetContainController::OptionsToUI() {
  if (!FContainOptions) return;
  TExcelDestSetContainView& view = *ContainView();
  // Without this, the first setter would report a change, and UIToOptions could overwrite the
  // options still to be read.
  view.DetachEvents();
  view.SetDataFolder(FContainOptions->DestFolder);
  view.SetDataFile(FContainOptions->DestFile);
  view.SetEncoding(FContainOptions->Encoding);
  // May set the record limit to the type's maximum, but does not alter the file name set before
  // it.
  view.SetFileType(FContainOptions->FileType);
  view.SetStoreType(FContainOptions->StoreType);
  // Last: the file type resets it.
  view.SetRecordsPerSheet(FContainOptions->RecordLimit);
  view.RestoreEvents();
}

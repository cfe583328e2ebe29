/*
 * Runs the workbook part of an Excel destination page and copies its values to and from the export
 * options. A file name enters through SetFileName, which shows the remembered sheet names if the
 * file is unchanged and otherwise hands the file to a listing whose result comes back later in
 * SheetsListed. Three file versions steer this: FRead is the one whose sheets are remembered,
 * FAsked the one last handed over, FWanted the one the page still waits for. The file name has to
 * be set before the sheet name and the record limit, because setting it clears the sheet list and
 * may reset the limit.
 */
#include "UExcelExportController.h"

#include <QEvent>
#include <QWidget>
#include <functional>

#include "UExcelExportOptions.h"
#include "UExcelUtil.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "URttiUtil.h"
#include "USourceOptions.h"
#include "UStringUtil.h"
#include "UUIUtil.h"
#include "UUnicode.h"

void TExcelExportUIPackage::Bind(TComponent& form) {
  NewFileCheck = TRttiUtil::Cast<TUICheckBox>(UUIUtil::GetComponent(form, "chkNewFile"));
  SheetNameCombo = TRttiUtil::Cast<TUIComboBox>(UUIUtil::GetComponent(form, "cbbSheetName"));
  NewSheetButton = TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(form, "btnNewSheet"));
  RecordsPerSheetEdit = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtRecordsPerSheet"));
  // Looked up with FindComponent because a page may lack it; the view tests the pointer before
  // each use.
  SaveTypeGroup = TRttiUtil::Cast<TUIRadioGroup>(UUIUtil::FindComponent(form, "rgSaveType"));
}

// ---- View

namespace {
// Calls shown when the watched control shows, as it does when its page's
// window shows again.
class TShowWatch : public QObject {
public:
  // The watch has no Qt parent; the view owns it through FShowWatch, and Qt drops the event filter
  // when the watch is destroyed.
  TShowWatch(QObject* watched, std::function<void()> shown) : FShown(std::move(shown)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) TUIEvents::Guard(FShown);
    // The base class returns false, so the control still gets its own show event.
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> FShown;
};
} // namespace

TExcelExportView::TExcelExportView(TExcelExportUIPackage& package)
    : FNewFileCheck(package.NewFileCheck), FSheetNameCombo(package.SheetNameCombo),
      FNewSheetButton(package.NewSheetButton), FRecordsPerSheetEdit(package.RecordsPerSheetEdit),
      FSaveTypeGroup(package.SaveTypeGroup) {
  const TNotifyEvent change{[this](TObject* sender) { DoChange(sender); }, this};
  FNewFileCheck->OnClick = change;
  RegisterEvent(FNewFileCheck, "OnClick");
  FSheetNameCombo->OnChange = change;
  RegisterEvent(FSheetNameCombo, "OnChange");
  if (FSaveTypeGroup) {
    FSaveTypeGroup->OnClick = change;
    RegisterEvent(FSaveTypeGroup, "OnClick");
  }
  FNewSheetButton->OnClick = TNotifyEvent{[this](TObject*) { NewSheet(); }, this};
  FRecordsPerSheetEdit->OnChange = TNotifyEvent{[this](TObject*) { CheckRecordLimit(); }, this};
  FNewFileCheck->SetChecked(true);
  FShowWatch = std::make_unique<TShowWatch>(FSheetNameCombo->Widget(), [this] { PageShown(); });
}

// Defined here because the header only forward-declares QObject, and deleting FShowWatch needs the
// full type.
TExcelExportView::~TExcelExportView() = default;

// Does nothing while a listing is awaited, since its result will fill the page anyway. After a
// failed listing FRead is empty, so showing the page tries the file again.
void TExcelExportView::PageShown() {
  if (UStringUtil::Trim(FFileName).empty() || ListingSheets()) return;
  const TSheetListing::TFileVersion file = TSheetListing::TFileVersion::Of(FFileName);
  // A file listed as it is now, or missing with no sheets shown, shows what it showed.
  if (file == FRead || (file.Size < 0 && FSheetNameCombo->Items().empty())) return;
  // The name is the same as before, so the records per sheet stay as they are.
  SetFileName(FFileName);
}

void TExcelExportView::SetSheetLister(TSheetListing::TLister lister) {
  FLister = lister;
  if (FListing) FListing->SetLister(std::move(lister));
}

// Made on first use; a lister set before that was kept in FLister and is handed over here.
TSheetListing& TExcelExportView::Listing() {
  if (!FListing) {
    FListing = std::make_unique<TSheetListing>(
        [this](TSheetListing::TResult& result) { TUIEvents::Guard([&] { SheetsListed(result); }); });
    if (FLister) FListing->SetLister(FLister);
  }
  return *FListing;
}

// Replaces the list but keeps the text in the box. With no text it asks for "Data", which on a
// list of "Orders" and "Items" falls back to "Orders". Both callers have emptied FWanted by then,
// so this is not noted as a pick to repeat.
void TExcelExportView::ShowSheets(const std::vector<std::string>& sheets) {
  const std::string typed = FSheetNameCombo->Text();
  FSheetNameCombo->SetItems(sheets);
  FSheetNameCombo->SetText(typed);
  if (GetSheetName().empty()) SetSheetName("Data");
}

void TExcelExportView::SetFileName(const std::string& fileName) {
  // A name of the same form (another key typed, the extension added on Next)
  // keeps the records the user chose.
  const int maxRecords = UExcelUtil::MaxSheetRows(fileName);
  const bool newForm = maxRecords != UExcelUtil::MaxSheetRows(FFileName);
  // Stored before the limit is set, because CheckRecordLimit measures against FFileName: with the
  // old xls name still in place, 1048576 would exceed 65536.
  FFileName = fileName;
  if (newForm) SetRecordsPerSheet(maxRecords);
  const bool exists = UFileUtil::FileExists(fileName);
  FNewFileCheck->SetEnabled(exists);
  const std::string typed = FSheetNameCombo->Text();
  FSheetNameCombo->Clear();
  FSheetNameCombo->SetText(typed);
  // Stops waiting for any earlier file. Its result may still be remembered by SheetsListed but is
  // no longer shown.
  FWanted = {};
  FPickAgain = false;
  if (UStringUtil::Trim(fileName).empty() || !exists) return;
  // The name changes with every key typed into the file edit; a workbook is
  // listed again only when the file itself changed.
  const TSheetListing::TFileVersion file = TSheetListing::TFileVersion::Of(fileName);
  if (file.Size >= 0 && file == FRead) {
    ShowSheets(FReadSheets);
    return;
  }
  FWanted = file;
  // An empty OnChange means the events are detached. This is noted now because the result may
  // arrive after they are attached again.
  FQuietFill = !FSheetNameCombo->OnChange;
  // Happens when the name leaves a file and returns before its result is in: only the wait is
  // renewed, and the file is not read twice.
  if (file == FAsked) return; // its listing is on its way
  FRead = {};
  ++FWorkbookReads;
  FAsked = file;
  Listing().List(file);
}

void TExcelExportView::SheetsListed(TSheetListing::TResult& result) {
  // A late result of an older request leaves the newer request standing.
  if (result.File == FAsked) FAsked = {};
  if (!result.Failed && result.File.Size >= 0) {
    // Remembered even if the page now names another file, so going back to this one needs no new
    // read.
    FRead = result.File;
    FReadSheets = result.Sheets;
  }
  // A listing of a file the page no longer names changes nothing on it.
  if (FWanted.Path.empty() || !(result.File == FWanted)) return;
  // Cleared before the list is filled, so that SetSheetName sees no listing pending, and before
  // the throw, so that a failure also ends the wait.
  FWanted = {};
  // Compared before ShowSheets can alter the text; a difference means the user has typed something
  // else.
  const bool pick = FPickAgain && FSheetNameCombo->Text() == FPickText;
  FPickAgain = false;
  // Filled as the file name would have filled it: silently while a session loads.
  TNotifyEvent saved;
  if (FQuietFill) std::swap(saved, FSheetNameCombo->OnChange);
  // Puts the handler back on every way out, including the throw below.
  struct TRestore {
    TUIComboBox& Combo;
    TNotifyEvent& Saved;
    bool Quiet;
    ~TRestore() {
      if (Quiet) std::swap(Saved, Combo.OnChange);
    }
  } restore{*FSheetNameCombo, saved, FQuietFill};
  if (result.Failed) throw Exception(result.Error);
  ShowSheets(result.Sheets);
  if (pick) SetSheetName(FPickName);
}

// With an empty list any name is taken as text. With a filled one the matching item is selected,
// or the first if none matches: "C" against "A" and "B" gives "A".
void TExcelExportView::SetSheetName(const std::string& name) {
  const std::vector<std::string> items = FSheetNameCombo->Items();
  if (items.empty()) {
    FSheetNameCombo->SetText(name);
    if (ListingSheets()) {
      FPickAgain = true;
      FPickName = name;
      FPickText = FSheetNameCombo->Text();
    }
    return;
  }
  int index = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (UUnicode::SameText(items[i], name)) {
      index = static_cast<int>(i);
      break;
    }
  FSheetNameCombo->SetItemIndex(index);
}

std::string TExcelExportView::GetSheetName() const { return FSheetNameCombo->Text(); }

void TExcelExportView::NewSheet() {
  std::string name;
  if (!TUIDialogs::InputQuery("New Sheet", "Sheet Name", name) || name.empty()) return;
  // Appended at the end, hence the last index below. A later SetFileName drops the item but keeps
  // its text.
  FSheetNameCombo->AddItem(name);
  FSheetNameCombo->SetItemIndex(static_cast<int>(FSheetNameCombo->Items().size()) - 1);
}

// The limit itself is allowed: for xls 65536 passes, while 65537 brings the warning and is set
// back to 65536. If that raises OnChange again, the value is within the limit and the call returns
// at once.
void TExcelExportView::CheckRecordLimit() {
  const int max = UExcelUtil::MaxSheetRows(FFileName);
  if (FRecordsPerSheetEdit->Value() <= max) return;
  TUIDialogs::MessageBox(max == UExcelUtil::XlsxMaxRows ? "xlsx file sheet max records 1048576."
                                                        : "xls file sheet max records 65536.",
                         TUIDialogs::mkWarning);
  FRecordsPerSheetEdit->SetValue(max);
}

int TExcelExportView::GetRecordsPerSheet() const { return FRecordsPerSheetEdit->Value(); }
void TExcelExportView::SetRecordsPerSheet(int value) { FRecordsPerSheetEdit->SetValue(value); }
bool TExcelExportView::GetReplaceExistFile() const { return FNewFileCheck->Checked(); }
void TExcelExportView::SetReplaceExistFile(bool value) { FNewFileCheck->SetChecked(value); }

std::string TExcelExportView::GetSaveType() const {
  if (!FSaveTypeGroup) return "Replace";
  return FSaveTypeGroup->ItemText(FSaveTypeGroup->ItemIndex());
}

// A text that matches no item leaves the choice as it was.
void TExcelExportView::SetSaveType(const std::string& saveType) {
  if (!FSaveTypeGroup) return;
  for (int i = 0; i < FSaveTypeGroup->Count(); ++i)
    if (FSaveTypeGroup->ItemText(i) == saveType) FSaveTypeGroup->SetItemIndex(i);
}

bool TExcelExportView::Validate() {
  if (!GetSheetName().empty()) return true;
  TUIDialogs::MessageBox("choice or input sheet name", TUIDialogs::mkWarning);
  FSheetNameCombo->SetFocus();
  return false;
}

// ---- Controller

void TExcelExportController::SetOptions(TDataConvertModel* options) {
  TFileExportController::SetOptions(options);
  FExcelOptions = TRttiUtil::Cast<TExcelExportOptions>(options);
}

void TExcelExportController::InitUI() {
  SetView(std::make_unique<TExcelExportView>(*TRttiUtil::Cast<TExcelExportUIPackage>(UIPackage())));
}

void TExcelExportController::UIToOptions() {
  if (!FExcelOptions) return;
  TExcelExportView& view = *ExcelView();
  FExcelOptions->ReplaceExistFile = view.GetReplaceExistFile();
  FExcelOptions->SheetName = view.GetSheetName();
  FExcelOptions->RecordLimit = view.GetRecordsPerSheet();
  FExcelOptions->SaveType = view.GetSaveType();
}

void TExcelExportController::OptionsToUI() {
  if (!FExcelOptions) return;
  TExcelExportView& view = *ExcelView();
  view.DetachEvents();
  // First, because it empties the sheet list. If it starts a listing, the SetSheetName below
  // records its name to be picked again when the sheets arrive.
  view.SetFileName(FExcelOptions->FileName);
  view.SetReplaceExistFile(FExcelOptions->ReplaceExistFile);
  view.SetSheetName(FExcelOptions->SheetName);
  // After the file name, which resets it to the format's maximum.
  view.SetRecordsPerSheet(FExcelOptions->RecordLimit);
  view.SetSaveType(FExcelOptions->SaveType);
  view.RestoreEvents();
}

void TExcelExportController::DestFileChanged(const std::string& fileName) { ExcelView()->SetFileName(fileName); }

// Proposes the source's caption as the sheet name; when an existing workbook's sheets are listed,
// this selects the matching sheet or the first one.
void TExcelExportController::SourceChanged(TSourceOptions* sourceOptions) {
  if (sourceOptions) ExcelView()->SetSheetName(sourceOptions->Caption);
}

/*
 * Drives the page of one file destination by pairing a file part with an export part and carrying
 * changes between them. A new file name goes to the export part, and a format named by the export
 * options goes back to the file part. SetOptions hands each part its own section of the options,
 * and SourceChanged settles the file name before it tells the export part about the source. The
 * parts are owned here, while the base class list holds plain pointers to them.
 */
#include "UFileDestController.h"

#include "UConvertSessionObjectFactory.h"
#include "UDestFileController.h"
#include "UDestOptions.h"
#include "UException.h"
#include "UFileExportController.h"
#include "UFileSourceOptions.h"
#include "UFileUtil.h"
#include "UFileViewerForm.h"
#include "UIDialogs.h"
#include "URttiUtil.h"
#include "USourceOptions.h"

TFileDestController::TFileDestController(const std::string& destType)
    : DestType(destType), FFileController(std::make_unique<TDestFileController>()),
      FExportController(SessionFactory().NewFileExportController(destType)) {
  FFileController->OnChange = TNotifyEvent{[this](TObject* s) { FileNameChangedHandler(s); }, this};
  FExportController->OnChange = TNotifyEvent{[this](TObject* s) { ExportChangedHandler(s); }, this};
  SubControllers().push_back(FFileController.get());
  SubControllers().push_back(FExportController.get());
}

// The list points at members that are destroyed before the base class, so it is emptied first and
// the base destructor meets no dangling pointers.
TFileDestController::~TFileDestController() { SubControllers().clear(); }

void TFileDestController::SetOptions(TDataConvertModel* options) {
  TDestController::SetOptions(options);
  // Options of another type leave this null; both parts then get null and DestFile() is empty.
  FFileDestOptions = TRttiUtil::Cast<TFileDestOptions>(options);
  FFileController->SetOptions(FFileDestOptions ? &FFileDestOptions->DestFileOptions() : nullptr);
  FExportController->SetOptions(FFileDestOptions ? &FFileDestOptions->ExportOptions() : nullptr);
}

void TFileDestController::InitUIForSubControllers() {
  auto* package = TRttiUtil::Cast<TFileDestUIPackage>(UIPackage());
  if (!package) throw Exception("TFileDestController has no UI package");
  FFileController->Init(&package->DestFileUIPackage());
  FExportController->Init(package->FileExportUIPackage());
  // A new destination starts as "query" with the default extension.
  FFileController->SetFileNameFromSource("query");
}

std::string TFileDestController::DestFile() const {
  return FFileDestOptions ? FFileDestOptions->GetDestFile() : std::string();
}

void TFileDestController::FileNameChangedHandler(TObject*) {
  // The export part follows the file; the page as a whole has not changed.
  FExportController->DestFileChanged(DestFile());
}

void TFileDestController::ExportChangedHandler(TObject* sender) {
  const std::string format = FFileDestOptions ? FFileDestOptions->ExportOptions().GetFormatName() : std::string();
  // With a named format only the file part is told; without one the change is reported upwards for
  // the page.
  if (!format.empty()) FFileController->SetFormat(format);
  else ViewChanged(sender);
}

void TFileDestController::SourceChanged() {
  TSourceOptions* source = SourceOptions();
  if (!source) return;
  // A name the user typed, or a loaded session's, is theirs: a source applied
  // later (Back and "Show Data", another table) proposes none in its place.
  if (!FFileController->DestFileView()->NameChosen()) {
    const bool shared = FFileDestOptions && FFileDestOptions->Shared;
    FFileController->SetFileNameFromSource(shared ? source->Caption : source->ItemName);
    // A text destination must not overwrite the file it reads.
    if (auto* fileSource = dynamic_cast<TFileSourceOptions*>(source);
        fileSource && fileSource->GetSourceFile() == FFileController->DestFileView()->GetFileName()) {
      // Windows file names cannot hold '*', so an item named a*b is proposed as a_b_1.
      std::string name = source->ItemName;
      for (char& c : name)
        if (c == '*') c = '_';
      FFileController->SetFileNameFromSource(name + "_1");
    }
  }
  // Runs even when the name was kept, so the export part has the current name before it handles
  // the new source.
  FExportController->DestFileChanged(FFileController->DestFileView()->GetFileName());
  FExportController->SourceChanged(source);
}

bool TFileDestController::HasOutput() {
  const std::string fileName = DestFile();
  return !fileName.empty() && UFileUtil::FileExists(fileName);
}

void TFileDestController::ViewOutput() {
  const std::string fileName = DestFile();
  if (DestType == "Excel" || DestType == "Html") {
    TUIDialogs::OpenDocument(fileName);
    return;
  }
  // The form can be a local variable because ShowModal returns only once the window is closed.
  TFileViewerForm viewer;
  viewer.ShowFile(fileName);
  viewer.ShowModal();
}

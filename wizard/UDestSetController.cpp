/*
 * Passes what the wizard says about source, options and page on to the controllers that do the
 * work. With one destination, a single destination controller gets both the source and the
 * destination options and runs the page. With one destination per item, a container controller
 * runs the page, while the destination controller gets options only and serves to show output.
 * Each set controller owns its parts and lists the one with a page among its sub-controllers.
 */
#include "UDestSetController.h"

#include "UConvertSessionObjectFactory.h"
#include "UDestController.h"
#include "UDestSetContainController.h"
#include "UDestSetOptions.h"
#include "URttiUtil.h"
#include "USourceOptions.h"

TDestSetOptions* TDestSetController::DestSetOptions() const { return TRttiUtil::Cast<TDestSetOptions>(Options()); }

// ---- One destination

T1ItemDestSetController::T1ItemDestSetController(const std::string& destType)
    : TDestSetController(destType), FDestController(SessionFactory().NewDestController(destType)) {
  FDestController->OnChange = ViewChangedEvent();
  // The list gets a plain pointer; the unique_ptr member stays the owner.
  SubControllers().push_back(FDestController.get());
}

// Defined here because the header only forward-declares the destination controller, and the
// unique_ptr needs the complete class to delete it.
T1ItemDestSetController::~T1ItemDestSetController() = default;

void T1ItemDestSetController::SetSourceSetOptions(TSourceSetOptions* options) {
  TDestSetController::SetSourceSetOptions(options);
  // Null source options are passed on as null, so the destination controller does not keep
  // pointing at a source set that was taken away.
  FDestController->SetSourceOptions(options ? &options->SourceOptions() : nullptr);
}

void T1ItemDestSetController::SetOptions(TDataConvertModel* options) {
  TDestSetController::SetOptions(options);
  TDestSetOptions* destSet = DestSetOptions();
  FDestController->SetOptions(destSet ? &destSet->DestOptions() : nullptr);
}

void T1ItemDestSetController::InitUIForSubControllers() { FDestController->Init(UIPackage()); }
void T1ItemDestSetController::SourceSetChanged() { FDestController->SourceChanged(); }
void T1ItemDestSetController::ViewOutput() { FDestController->ViewOutput(); }
bool T1ItemDestSetController::HasOutput() { return FDestController->HasOutput(); }

// ---- One destination per item

TNItemDestSetUIPackage::TNItemDestSetUIPackage(const std::string& destType)
    : FContainUIPackage(SessionFactory().NewDestSetContainUIPackage(destType)) {}
TNItemDestSetUIPackage::~TNItemDestSetUIPackage() = default;
void TNItemDestSetUIPackage::Bind(TComponent& form) { FContainUIPackage->Bind(form); }

TNItemDestSetController::TNItemDestSetController(const std::string& destType)
    : TDestSetController(destType), FContainController(SessionFactory().NewDestSetContainController(destType)),
      FDestController(SessionFactory().NewDestController(destType)) {
  FContainController->OnChange = ViewChangedEvent();
  // Only the container is listed. The destination controller is left out because it gets no page
  // to initialise.
  SubControllers().push_back(FContainController.get());
}

TNItemDestSetController::~TNItemDestSetController() = default;

void TNItemDestSetController::SetOptions(TDataConvertModel* options) {
  TDestSetController::SetOptions(options);
  FNItemDestSetOptions = TRttiUtil::Cast<TNItemDestSetOptions>(options);
  if (!FNItemDestSetOptions) return;
  // Both parts work on sub-objects of the same options object, which must therefore outlive their
  // use of it.
  FContainController->SetOptions(&FNItemDestSetOptions->ContainOptions());
  FDestController->SetOptions(&FNItemDestSetOptions->DestOptions());
}

void TNItemDestSetController::InitUIForSubControllers() {
  auto* package = TRttiUtil::Cast<TNItemDestSetUIPackage>(UIPackage());
  FContainController->Init(package ? package->ContainUIPackage() : nullptr);
}

void TNItemDestSetController::SourceSetChanged() {
  TSourceSetOptions* sourceSet = SourceSetOptions();
  // The container gets the source options with the call, looked up afresh each time, whereas the
  // single destination holds them from SetSourceSetOptions.
  FContainController->SourceChanged(sourceSet ? &sourceSet->SourceOptions() : nullptr);
}

void TNItemDestSetController::ViewOutput() {
  // The destination controller has no page; it opens the file of the item that ran last.
  FDestController->ViewOutput();
}
bool TNItemDestSetController::HasOutput() { return FDestController->HasOutput(); }

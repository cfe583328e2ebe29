/*
 * Builds the controllers of a wizard and keeps them in step with one session and one set of UI
 * packages. The constructor works in phases: make all controllers, add them to the form mapper,
 * hand out the options, then initialise each with its package. Afterwards the public calls go to
 * the mapper, the save agent or a single controller. Changes travel downstream, from source to
 * destination, item map, field map and preview. Session and package are held by reference and must
 * outlive this object.
 */
#include "UConvertSessionViewConfiguration.h"

#include "UConvertSession.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertSessionFormMapper.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertSessionSaveLoadAgent.h"
#include "UConvertSessionUIFactory.h"
#include "UConvertUIPackage.h"
#include "UDestSetController.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UFieldMapController.h"
#include "UItemMapController.h"
#include "UItemMapOptions.h"
#include "UPreviewController.h"
#include "USourceOptions.h"

template <typename T>
T* TConvertSessionViewConfiguration::Keep(std::unique_ptr<T> controller) {
  // Taken before the move, which leaves the unique_ptr empty. The vector then owns the controller,
  // and the typed pointer returned is only a view of it.
  T* result = controller.get();
  // The item map of a convert type without a shape is no object; the list
  // holds only what exists.
  if (controller) FControllers.push_back(std::move(controller));
  return result;
}

// Takes the session and package as they are and does not load the pages; that happens in
// LoadSessionFile through the agent.
TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session,
                                                                   TConvertUIPackage& uiPackage)
    : FSession(session), FUIPackage(uiPackage), FFormMapper(std::make_unique<TConvertSessionFormMapper>()),
      FSaveLoadAgent(std::make_unique<TConvertSessionSaveLoadAgent>()) {
  FSaveLoadAgent->SetFormMapper(FFormMapper.get());

  TConvertSessionObjectFactory& factory = SessionFactory();
  const TConvertTypeOptions& options = session.ConvertTypeOptions();
  // The order of these Keep calls becomes the order of FControllers, and with it the order in
  // which the mapper loads, saves and validates.
  FSourceSetController = Keep(factory.NewSourceSetController(options));
  // The handler reaches the field map and preview controllers, which do not exist yet, so nothing
  // may raise a change until all of them are made.
  FSourceSetController->OnChange = TNotifyEvent{[this](TObject* s) { SourceSetChanged(s); }, this};
  FDestSetController = Keep(factory.NewDestSetController(options));
  FDestSetController->OnChange = TNotifyEvent{[this](TObject* s) { DestSetChanged(s); }, this};
  // May be null, so each later use of FItemMapController is guarded; the other controllers are
  // used without a check.
  FItemMapController = Keep(factory.NewItemMapController(options));
  FFieldMapController = Keep(factory.NewFieldMapController(options));
  FFieldMapController->OnChange = TNotifyEvent{[this](TObject* s) { FieldMapChanged(s); }, this};
  FPreviewController = Keep(factory.NewPreviewController(options));
  FRowsSelectController =
      Keep(TConvertSessionUIFactory::NewFrameworkObject<TDataConvertController>("TConvertRowsSelectController", {}));
  FExecuteController = Keep(factory.NewExcuteController(options));
  FMiscController =
      Keep(TConvertSessionUIFactory::NewFrameworkObject<TDataConvertController>("TConvertMiscController", {}));

  // Runs after the last Keep, because the mapper receives plain pointers and would miss a
  // controller added later.
  for (const auto& c : FControllers) FFormMapper->Add(c.get());

  FSaveLoadAgent->SetSession(&session);
  TSourceOptions& sourceOptions = session.SourceSetOptions().SourceOptions();
  TDestOptions& destOptions = session.DestSetOptions().DestOptions();
  // Options come before Init, so every controller knows its part of the session when it meets its
  // package. The pointers lead into the session itself, so edits reach it without copying back.
  FSourceSetController->SetOptions(&session.SourceSetOptions());
  FDestSetController->SetOptions(&session.DestSetOptions());
  // The destination side also sees the source set; SourceSetChanged tells it when that set
  // changes.
  FDestSetController->SetSourceSetOptions(&session.SourceSetOptions());
  if (FItemMapController) FItemMapController->SetOptions(&session.ItemMapOptions());
  FFieldMapController->SetSourceOptions(&sourceOptions);
  FFieldMapController->SetDestOptions(&destOptions);
  FPreviewController->SetSourceOptions(&sourceOptions);
  FPreviewController->SetDestOptions(&destOptions);
  FRowsSelectController->SetOptions(&session.RowsSelectOptions());
  FExecuteController->SetSession(&session);
  FMiscController->SetOptions(&session.MiscOptions());

  // The item map is initialised before the run controller on purpose; moving the latter up would
  // let it copy column indexes not yet set.
  FSourceSetController->Init(uiPackage.SourceAreaUIPackage());
  FDestSetController->Init(uiPackage.DestAreaUIPackage());
  if (FItemMapController) FItemMapController->Init(uiPackage.ItemMapUIPackage());
  FFieldMapController->Init(uiPackage.FieldMapUIPackage());
  FPreviewController->Init(uiPackage.PreviewUIPackage());
  FRowsSelectController->Init(uiPackage.RowsSelectUIPackage());
  // The item map has set its column indexes by now; the run controller copies
  // them into its grid batch outputer.
  HandOverItemMapColumns(uiPackage.ItemMapUIPackage(), uiPackage.ExecuteUIPackage());
  FExecuteController->Init(uiPackage.ExecuteUIPackage());
  FMiscController->Init(uiPackage.MiscUIPackage());
}

// Runs while the session and package references are still valid, as both belong to the caller.
TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() {
  // The mapper and the agent point at the controllers: they go first.
  FFormMapper.reset();
  FSaveLoadAgent.reset();
  FControllers.clear();
}

void TConvertSessionViewConfiguration::LoadSessionFile(const std::string& fileName) {
  FSaveLoadAgent->LoadSessionFile(fileName);
}
void TConvertSessionViewConfiguration::SaveSessionOptions() { FFormMapper->SaveSessionOptions(); }
void TConvertSessionViewConfiguration::Execute() { FExecuteController->Execute(); }
void TConvertSessionViewConfiguration::Stop() { FExecuteController->Stop(); }
bool TConvertSessionViewConfiguration::CanClose() { return FSaveLoadAgent->CanClose(); }
bool TConvertSessionViewConfiguration::SaveSession() { return FSaveLoadAgent->SaveSession(); }
void TConvertSessionViewConfiguration::ViewOutput() { FDestSetController->ViewOutput(); }
bool TConvertSessionViewConfiguration::HasOutput() { return FDestSetController->HasOutput(); }

// Follows the flow of data, so the preview is told last, after the destination, item map and field
// map have heard of the new source.
void TConvertSessionViewConfiguration::SourceSetChanged(TObject*) {
  FDestSetController->SourceSetChanged();
  if (FItemMapController) FItemMapController->SourceSetChanged();
  FFieldMapController->SourceChanged();
  FPreviewController->SourceChanged();
}

// The preview is not told directly; it hears of the change through FieldMapChanged if the field
// map controller raises its OnChange.
void TConvertSessionViewConfiguration::DestSetChanged(TObject*) {
  if (FItemMapController) FItemMapController->DestSetChanged();
  FFieldMapController->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged(TObject*) { FPreviewController->FieldMapChanged(); }

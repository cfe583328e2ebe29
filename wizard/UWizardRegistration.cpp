/*
 * Connects the wizard library to the rest of the program by filling tables that map class names to
 * functions making the objects. Wizards, packages and controllers go to the session factory, and
 * page forms go to the RTTI registry, which passes them an owner. Two hooks are set first, for
 * exceptions and for pending window events. Nothing is created here; each registered function
 * makes a new object when it is called.
 */
#include "UWizardRegistration.h"

#include "UConvertDlg.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertMiscController.h"
#include "UConvertRowsSelectController.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertSessionUIFactory.h"
#include "UConvertWizard.h"
#include "UCoreHooks.h"
#include "UDestinationRegistration.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UItemMapDlg.h"
#include "UOpenUrlDlg.h"
#include "URttiUtil.h"
#include "USourcePartsRegistration.h"
#include "USummaryDlg.h"

namespace {
using TArgs = TConvertSessionUIFactory::TFrameworkArgs;

// For classes with a default constructor; the framework arguments are ignored.
template <typename T>
void Plain(const char* name) {
  TConvertSessionUIFactory::RegisterFrameworkClass(name, [](const TArgs&) { return std::unique_ptr<TObject>(new T()); });
}

// Wizards are built from the session's options, so a.Options must not be null when the factory
// calls this.
template <typename T>
void Wizard(const char* name) {
  TConvertSessionUIFactory::RegisterFrameworkClass(
      name, [](const TArgs& a) -> std::unique_ptr<TObject> { return TConvertWizard::New<T>(*a.Options); });
}

// Forms are registered under the qualified name, not the bare one, so a lookup must qualify the
// name too.
template <typename T>
void Form(const char* name) {
  TRttiUtil::Register(TRttiUtil::QualifiedName(name), nullptr,
                      [](TComponent* owner) { return std::unique_ptr<TComponent>(new T(owner)); });
}
} // namespace

void RegisterWizardClasses() {
  TUIEvents::ExceptionHandler = [](const std::string& message) { TCoreHooks::CallReportException(message); };
  // Does nothing while there is no window system (the command line).
  TCoreHooks::ProcessMessages = [] { TUIDialogs::ProcessPendingEvents(); };

  // The names are plain strings apart from the types: renaming a class leaves its registered name
  // as it was.
  Wizard<T1To1Wizard>("T1To1Wizard");
  Wizard<TNTo1Wizard>("TNTo1Wizard");
  Wizard<TNToNWizard>("TNToNWizard");
  Plain<TConvertExecuteUIPackage>("TConvertExecuteUIPackage");
  Plain<TNItemConvertExecuteUIPackage>("TNItemConvertExecuteUIPackage");
  Plain<TConvertSessionExecuteController>("TConvertSessionExecuteController");
  Plain<TNItemConvertSessionExecuteController>("TNItemConvertSessionExecuteController");
  Plain<TConvertRowsSelectUIPackage>("TConvertRowsSelectUIPackage");
  Plain<TConvertRowsSelectController>("TConvertRowsSelectController");
  Plain<TConvertMiscUIPackage>("TConvertMiscUIPackage");
  Plain<TConvertMiscController>("TConvertMiscController");

  Form<TSimpleSummaryDlg>("TSimpleSummaryDlg");
  Form<TPreviewSummaryDlg>("TPreviewSummaryDlg");
  Form<TOutputDlg>("TOutputDlg");
  Form<TOutputAllDlg>("TOutputAllDlg");
  Form<TItemMapDlg>("TItemMapDlg");
  Form<TOpenUrlDlg>("TOpenUrlDlg");
  RegisterDestinationParts();
  RegisterSourcePartClasses();
}

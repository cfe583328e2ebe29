/*
 * Registers the destination classes under two schemes. Framework classes go to the session UI
 * factory with a name and a function that makes the object, with or without the destination type.
 * The Excel pages, their controllers and packages, and the column map controller go to the RTTI
 * registry by class alone. RegisterDestinationParts has to run before any of these parts is asked
 * for.
 */
#include "UDestinationRegistration.h"

#include "UConvertSessionUIFactory.h"
#include "UExcelDestSetContainController.h"
#include "UExcelExportController.h"
#include "URttiUtil.h"
#include "USaveExcelDlg.h"
#include "USaveExcelSetEnhanceDlg.h"
#include "UDestFileController.h"
#include "UDestSetController.h"
#include "UFileColumnMapController.h"
#include "UFileDestController.h"
#include "UFolderContainController.h"
#include "UGridPreviewController.h"

namespace {
using TArgs = TConvertSessionUIFactory::TFrameworkArgs;

// For classes whose constructor takes the destination type: the type comes from the arguments of
// each request, so one registration serves every type.
template <typename T>
void WithType(const char* name) {
  TConvertSessionUIFactory::RegisterFrameworkClass(
      name, [](const TArgs& a) { return std::unique_ptr<TObject>(std::make_unique<T>(a.Type)); });
}

// For classes built without arguments; the request's type is ignored.
template <typename T>
void PlainPart(const char* name) {
  TConvertSessionUIFactory::RegisterFrameworkClass(
      name, [](const TArgs&) { return std::unique_ptr<TObject>(std::make_unique<T>()); });
}
} // namespace

void RegisterDestinationParts() {
  // The compiler does not check the string against the class, so renaming a class means changing
  // its name here and wherever it is requested.
  WithType<T1ItemDestSetController>("T1ItemDestSetController");
  WithType<TNItemDestSetController>("TNItemDestSetController");
  WithType<TNItemDestSetUIPackage>("TNItemDestSetUIPackage");
  WithType<TFileDestUIPackage>("TFileDestUIPackage");
  WithType<TFileDestController>("TFileDestController");
  WithType<TFolderContainUIPackage>("TFolderContainUIPackage");
  WithType<TFolderContainController>("TFolderContainController");
  PlainPart<TGridPreviewUIPackage>("TGridPreviewUIPackage");
  PlainPart<TGridPreviewController>("TGridPreviewController");
  PlainPart<TNullPreviewController>("TNullPreviewController");
  PlainPart<TFieldMapUIPackage>("TFieldMapUIPackage");
  PlainPart<TNullFieldMapController>("TNullFieldMapController");

  TRttiUtil::RegisterClass<TExcelExportUIPackage>();
  TRttiUtil::RegisterClass<TExcelExportController>();
  TRttiUtil::RegisterClass<TExcelDestSetContainUIPackage>();
  TRttiUtil::RegisterClass<TExcelDestSetContainController>();
  TRttiUtil::RegisterClass<TFileColumnMapController>();
  TRttiUtil::RegisterClass<TSaveExcelDlg>();
  TRttiUtil::RegisterClass<TSaveExcelSetEnhanceDlg>();
}

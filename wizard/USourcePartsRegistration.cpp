/*
 * Makes the classes of the source side available by name, in two groups. The first group is
 * registered with maker functions, which can pass on values of the request such as the item type,
 * the set shape or the convert-type options. The second group needs none of these and is
 * registered by class alone. The function has to run before one of these names is asked for.
 */
#include "USourcePartsRegistration.h"

#include "UConvertSessionUIFactory.h"
#include "UException.h"
#include "UItemMapController.h"
#include "ULobUnloadSimpleController.h"
#include "UQuerySourceController.h"
#include "URttiUtil.h"
#include "USchemaChoiceController.h"
#include "USourcePages.h"
#include "USourceSetController.h"
#include "UTableItemMapSourceColumnController.h"
#include "UTableSourceController.h"

void RegisterSourcePartClasses() {
  using F = TConvertSessionUIFactory;
  using A = F::TFrameworkArgs;
  F::RegisterFrameworkClass("T1ItemSourceSetController",
                            [](const A& a) { return std::make_unique<T1ItemSourceSetController>(a.Type); });
  F::RegisterFrameworkClass("TNItemSourceSetController", [](const A& a) {
    return std::make_unique<TNItemSourceSetController>(a.Type, a.SetType);
  });
  // Gets the same two values as the controller above. Both decide by the item type whether a
  // source page belongs to the set, so the two have to be made for the same type.
  F::RegisterFrameworkClass("TNItemSourceSetUIPackage", [](const A& a) {
    return std::make_unique<TNItemSourceSetUIPackage>(a.Type, a.SetType);
  });
  // The type is that of the wrapped source, which the wrapper in turn requests from the session
  // factory.
  F::RegisterFrameworkClass("TShowDataSourceUIPackage",
                            [](const A& a) { return std::make_unique<TShowDataSourceUIPackage>(a.Type); });
  F::RegisterFrameworkClass("TShowDataSourceController",
                            [](const A& a) { return std::make_unique<TShowDataSourceController>(a.Type); });
  F::RegisterFrameworkClass("TItemMapUIPackage", [](const A&) { return std::make_unique<TItemMapUIPackage>(); });
  F::RegisterFrameworkClass("TNullItemMapUIPackage",
                            [](const A&) { return std::make_unique<TNullItemMapUIPackage>(); });
  F::RegisterFrameworkClass("TNullItemMapController",
                            [](const A&) { return std::make_unique<TNullItemMapController>(); });
  F::RegisterFrameworkClass("TNToNItemMapController", [](const A& a) -> std::unique_ptr<TObject> {
    // The controller takes the options by reference, so a null pointer is refused here, before it
    // would be dereferenced.
    if (!a.Options) throw Exception("TNToNItemMapController needs the convert-type options");
    return std::make_unique<TNToNItemMapController>(*a.Options);
  });

  TRttiUtil::RegisterClass<TOpenTableDlg>();
  TRttiUtil::RegisterClass<TOpenQueryDlg>();
  TRttiUtil::RegisterClass<TSelectSourceDBSchemaDlg>();
  TRttiUtil::RegisterClass<TTableSourceUIPackage>();
  TRttiUtil::RegisterClass<TTableSourceController>();
  TRttiUtil::RegisterClass<TQuerySourceUIPackage>();
  TRttiUtil::RegisterClass<TQuerySourceController>();
  TRttiUtil::RegisterClass<TSchemaChoiceUIPackage>();
  TRttiUtil::RegisterClass<TSchemaChoiceController>();
  TRttiUtil::RegisterClass<TTableItemMapSourceColumnController>();
  TRttiUtil::RegisterClass<TFileItemMapDestColumnController>();
  TRttiUtil::RegisterClass<TNullItemMapFiledsConfigColumnController>();
  TRttiUtil::RegisterClass<TLobUnloadSimpleUIPackage>();
  TRttiUtil::RegisterClass<TLobUnloadSimpleController>();
}

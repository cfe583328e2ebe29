/*
 * Creates the eight UI packages of a wizard for its convert type and links the item map's columns
 * to the run page. Six come from the session factory, the rows-select and misc ones straight from
 * the framework registry.
 */
#include "UConvertUIPackage.h"

#include "UCheckedCast.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertSessionUIFactory.h"
#include "UItemMapController.h"

// The options are kept by reference, so the caller's object must outlive the package.
TConvertUIPackage::TConvertUIPackage(const TConvertTypeOptions& options) : FConvertTypeOptions(options) {
  TConvertSessionObjectFactory& factory = SessionFactory();
  FSourceAreaUIPackage = factory.NewSourceAreaUIPackage(options);
  FDestAreaUIPackage = factory.NewDestAreaUIPackage(options);
  FItemMapUIPackage = factory.NewItemMapUIPackage(options);
  FFieldMapUIPackage = factory.NewFieldMapUIPackage(options);
  FPreviewUIPackage = factory.NewPreviewUIPackage(options);
  FRowsSelectUIPackage = TConvertSessionUIFactory::NewFrameworkObject<TUIPackage>("TConvertRowsSelectUIPackage", {});
  FExecuteUIPackage = factory.NewExecuteUIPackage(options);
  FMiscUIPackage = TConvertSessionUIFactory::NewFrameworkObject<TUIPackage>("TConvertMiscUIPackage", {});
}

TConvertUIPackage::~TConvertUIPackage() = default;

// Calls each package unchecked, so no factory method may return null for a package.
void TConvertUIPackage::Bind(TComponent& form) {
  for (TUIPackage* p : {FSourceAreaUIPackage.get(), FDestAreaUIPackage.get(), FItemMapUIPackage.get(),
                        FFieldMapUIPackage.get(), FPreviewUIPackage.get(), FRowsSelectUIPackage.get(),
                        FExecuteUIPackage.get(), FMiscUIPackage.get()})
    p->Bind(form);
}

void HandOverItemMapColumns(TUIPackage* itemMap, TUIPackage* execute) {
  // The pointer form of dynamic_cast gives null for a null or unrelated package, which makes the
  // hand-over a silent no-op.
  auto* run = dynamic_cast<TNItemConvertExecuteUIPackage*>(execute);
  auto* map = dynamic_cast<TItemMapUIPackage*>(itemMap);
  // Stores an address, so the item map package must live as long as the grid uses it.
  if (run && map) run->GridUIPackage().ColumnConfig = &map->ColumnConfig();
}

TBatchConvertUIPackage::TBatchConvertUIPackage(const TConvertTypeOptions& options) : TConvertUIPackage(options) {
  // The base constructor has already made both packages by this point.
  HandOverItemMapColumns(ItemMapUIPackage(), CheckedCast<TNItemConvertExecuteUIPackage>(ExecuteUIPackage()));
}

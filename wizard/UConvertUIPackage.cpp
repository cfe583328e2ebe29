#include "UConvertUIPackage.h"

#include "UConvertSessionObjectFactory.h"
#include "UConvertSessionUIFactory.h"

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

void TConvertUIPackage::Bind(TComponent& form) {
  for (TUIPackage* p : {FSourceAreaUIPackage.get(), FDestAreaUIPackage.get(), FItemMapUIPackage.get(),
                        FFieldMapUIPackage.get(), FPreviewUIPackage.get(), FRowsSelectUIPackage.get(),
                        FExecuteUIPackage.get(), FMiscUIPackage.get()})
    p->Bind(form);
}

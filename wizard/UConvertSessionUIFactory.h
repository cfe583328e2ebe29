#pragma once
// The window side of the session object factory: wizards, page forms, UI
// packages and controllers, chosen by the convert type's shape (one to one,
// many to one, many to many) and by the type registrations. The product's
// factory derives from it.
//
// The wizard's own framework classes (the wizards, the set packages and
// controllers, the run page's parts, ...) need the type or the convert-type
// options when they are made, so they are not made through TRttiUtil but
// through a registry of their own, filled by RegisterWizardClasses (and by
// tests with classes of their own).
#include <functional>
#include <memory>
#include <string>

#include "UConvertSessionObjectFactory.h"
#include "URttiUtil.h"

class TConvertSessionUIFactory : public TConvertSessionObjectFactory {
public:
  struct TFrameworkArgs {
    std::string Type;    // the source, destination or item type
    std::string SetType; // "SetTypeNTo1" or "SetTypeNToN" for the source-set parts
    const TConvertTypeOptions* Options = nullptr;
  };
  using TFrameworkMaker = std::function<std::unique_ptr<TObject>(const TFrameworkArgs& args)>;

  // Registers (or replaces) the maker of a framework class by its class name ("T1To1Wizard").
  static void RegisterFrameworkClass(const std::string& className, TFrameworkMaker maker);
  static void UnregisterFrameworkClass(const std::string& className);
  // Raises "Can not find class type: " + the qualified name for a class not
  // registered, and the checked-cast error for an object not of type T.
  template <typename T>
  static std::unique_ptr<T> NewFrameworkObject(const std::string& className, const TFrameworkArgs& args) {
    std::unique_ptr<TObject> object = NewFrameworkInstance(className, args);
    T* t = TRttiUtil::Cast<T>(object.get());
    object.release();
    return std::unique_ptr<T>(t);
  }

  std::unique_ptr<TObject> NewWizard(const TConvertTypeOptions& options) override;
  std::unique_ptr<TUIPackage> NewUIPackage(const TConvertTypeOptions& options) override;
  std::unique_ptr<TConvertSessionViewConfiguration> NewViewConfiguration(TConvertSession& session,
                                                                         TUIPackage& uiPackage) override;
  std::unique_ptr<TComponent> NewDlg(const std::string& itemType, const std::string& dlgKind) override;

  std::unique_ptr<TSourceUIPackage> NewSourceUIPackage(const std::string& sourceType) override;
  std::unique_ptr<TSourceController> NewSourceController(const std::string& sourceType) override;
  std::unique_ptr<TUIPackage> NewSourceSetChoiceUIPackage(const std::string& sourceType) override;
  std::unique_ptr<TDataConvertController> NewSourceSetChoiceController(const std::string& sourceType) override;
  std::unique_ptr<TUIPackage> NewDestUIPackage(const std::string& destType) override;
  std::unique_ptr<TDestController> NewDestController(const std::string& destType) override;
  std::unique_ptr<TUIPackage> NewFileExportUIPackage(const std::string& destType) override;
  std::unique_ptr<TFileExportController> NewFileExportController(const std::string& destType) override;
  std::unique_ptr<TUIPackage> NewDestSetContainUIPackage(const std::string& destType) override;
  std::unique_ptr<TDestSetContainController> NewDestSetContainController(const std::string& destType) override;

  std::unique_ptr<TUIPackage> NewSourceAreaUIPackage(const TConvertTypeOptions& options) override;
  std::unique_ptr<TUIPackage> NewDestAreaUIPackage(const TConvertTypeOptions& options) override;
  std::unique_ptr<TDataConvertController> NewSourceSetController(const TConvertTypeOptions& options) override;
  std::unique_ptr<TDestSetController> NewDestSetController(const TConvertTypeOptions& options) override;
  std::unique_ptr<TUIPackage> NewExecuteUIPackage(const TConvertTypeOptions& options) override;
  std::unique_ptr<TConvertSessionExecuteController> NewExcuteController(const TConvertTypeOptions& options) override;
  std::unique_ptr<TUIPackage> NewItemMapUIPackage(const TConvertTypeOptions& options) override;
  // No object for a convert type without a shape.
  std::unique_ptr<TItemMapController> NewItemMapController(const TConvertTypeOptions& options) override;
  std::unique_ptr<TUIPackage> NewPreviewUIPackage(const TConvertTypeOptions& options) override;
  std::unique_ptr<TPreviewController> NewPreviewController(const TConvertTypeOptions& options) override;
  std::unique_ptr<TUIPackage> NewFieldMapUIPackage(const TConvertTypeOptions& options) override;
  // The null column map for destinations without columns; the product answers the rest.
  std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions& options) override;

private:
  static std::unique_ptr<TObject> NewFrameworkInstance(const std::string& className, const TFrameworkArgs& args);
};

/*
 * Turns type names and convert-type options into the objects a wizard is built from. Two routes
 * lead to an object: TRttiUtil creates classes that need no arguments from a short name, and the
 * registry of makers creates those that need a type, a set type or the options. The methods by
 * role look up a short name for a source or destination type and switch to the registry for the
 * few shared classes. The methods by shape choose a fixed registry name from one to one, many to
 * one or many to many. Makers must be registered before the first object that needs them is asked
 * for.
 */
#include "UConvertSessionUIFactory.h"

#include <map>

#include "UConvertSession.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertSessionViewConfiguration.h"
#include "UConvertTypeOptions.h"
#include "UConvertUIPackage.h"
#include "UDataConvertModel.h"
#include "UDestController.h"
#include "UDestSetContainController.h"
#include "UDestSetController.h"
#include "UException.h"
#include "UFieldMapController.h"
#include "UFileExportController.h"
#include "UItemMapController.h"
#include "ULog.h"
#include "UPreviewController.h"
#include "USourceController.h"
#include "USourceUIPackage.h"
#include "UUnicode.h"

namespace {
using TMakers = std::map<std::string, TConvertSessionUIFactory::TFrameworkMaker, UUnicode::TextLess>;
// The map is a local static, built at the first call, so a registration made during static
// initialisation of another unit still finds it ready. Names that TextLess ranks as equal share
// one entry.
TMakers& Makers() {
  static TMakers makers;
  return makers;
}

// Being noreturn, it lets the methods by shape end with this call and no return value. The
// operation is the method's name, so a failing NewDestAreaUIPackage reads
// "TConvertSessionObjectFactory.NewDestAreaUIPackage Error ConvertTypeOptions: " followed by the
// options' text.
[[noreturn]] void ShapeError(const char* operation, const TConvertTypeOptions& options) {
  throw Exception(std::string("TConvertSessionObjectFactory.") + operation +
                  " Error ConvertTypeOptions: " + options.GetText());
}

// The item type of a set type: "TableSet" gives "Table".
std::string ItemType(const std::string& setType) { return RemoveSetSuffix(setType); }

// Two answers only: whatever is not many to one counts as many to many, so callers check the shape
// before they ask.
const char* SetTypeOf(const TConvertTypeOptions& options) { return options.IsNTo1() ? "SetTypeNTo1" : "SetTypeNToN"; }

// The route for classes without arguments. The short name, such as "FileExportController" with a
// type's prefix, is qualified first; a class that must know its type goes through Framework
// instead.
template <typename T>
std::unique_ptr<T> CreateByName(const std::string& shortName) {
  return TRttiUtil::CreateAs<T>(TConvertSessionObjectFactory::GetQualifiedClassName(shortName));
}

using TArgs = TConvertSessionUIFactory::TFrameworkArgs;
// Arguments for makers that need type names only; Options stays null, so such a maker must not
// read it.
TArgs TypeArgs(const std::string& type, const std::string& setType = std::string()) {
  return TArgs{type, setType, nullptr};
}
// Passes the address of the caller's options, not a copy. A maker whose object keeps the pointer
// relies on the options outliving that object.
TArgs OptionsArgs(const TConvertTypeOptions& options) { return TArgs{std::string(), std::string(), &options}; }

// Without args the maker receives two empty strings and null options, which suits classes that
// need nothing at creation.
template <typename T>
std::unique_ptr<T> Framework(const std::string& className, const TArgs& args = TArgs{}) {
  return TConvertSessionUIFactory::NewFrameworkObject<T>(className, args);
}
} // namespace

// Assigning through the index operator replaces an earlier maker of the same name, which is how a
// test can put its own class in place.
void TConvertSessionUIFactory::RegisterFrameworkClass(const std::string& className, TFrameworkMaker maker) {
  Makers()[className] = std::move(maker);
}

// Erasing a name that was never registered does nothing.
void TConvertSessionUIFactory::UnregisterFrameworkClass(const std::string& className) { Makers().erase(className); }

std::unique_ptr<TObject> TConvertSessionUIFactory::NewFrameworkInstance(const std::string& className,
                                                                        const TFrameworkArgs& args) {
  // Looked up with find because the index operator would insert an empty maker for an unknown
  // name, and calling that would raise a less telling error.
  auto it = Makers().find(className);
  if (it == Makers().end()) {
    // Logged as well as thrown, so the missing class is on record even if a caller swallows the
    // exception.
    const std::string message = "Can not find class type: " + TRttiUtil::QualifiedName(className);
    TLog::Global().Error(message);
    throw Exception(message);
  }
  return it->second(args);
}

// ---- Session, wizard and framework objects

std::unique_ptr<TObject> TConvertSessionUIFactory::NewWizard(const TConvertTypeOptions& options) {
  TLog::Global().Debug("NewWizard, ConvertTypeOptions, " + options.GetText());
  // The last branch takes everything that is neither one to one nor many to one; no ShapeError is
  // raised here.
  const char* name = options.Is1To1() ? "T1To1Wizard" : options.IsNTo1() ? "TNTo1Wizard" : "TNToNWizard";
  return Framework<TObject>(name, OptionsArgs(options));
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewUIPackage(const TConvertTypeOptions& options) {
  // Many to many needs the batch package, whose constructor also links the item map's columns to
  // the run page. The other shapes have no item map to link.
  if (options.IsNToN()) return std::make_unique<TBatchConvertUIPackage>(options);
  return std::make_unique<TConvertUIPackage>(options);
}

std::unique_ptr<TConvertSessionViewConfiguration>
TConvertSessionUIFactory::NewViewConfiguration(TConvertSession& session, TUIPackage& uiPackage) {
  // The interface hands over a general TUIPackage, but the configuration reads the eight parts of
  // a TConvertUIPackage, so any other package ends in the cast's error.
  return std::make_unique<TConvertSessionViewConfiguration>(session, *TRttiUtil::Cast<TConvertUIPackage>(&uiPackage));
}

std::unique_ptr<TComponent> TConvertSessionUIFactory::NewDlg(const std::string& itemType, const std::string& dlgKind) {
  std::string name;
  // The two kinds read the item type differently. "Summary" compares it with "Table" exactly, so
  // "TableSet" gets TSimpleSummaryDlg; "Convert" only asks whether it is a set type, so "Table"
  // gets TOutputDlg and "TableSet" gets TOutputAllDlg. Other kinds raise an error.
  if (dlgKind == "Summary") name = itemType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg";
  else if (dlgKind == "Convert") name = IsSetType(itemType) ? "TOutputAllDlg" : "TOutputDlg";
  else throw Exception("Error ItemType/DlgType: " + itemType + "/" + dlgKind);
  return TRttiUtil::CreateComponent(TRttiUtil::QualifiedName(name), nullptr);
}

// ---- Parts by role

std::unique_ptr<TSourceUIPackage> TConvertSessionUIFactory::NewSourceUIPackage(const std::string& sourceType) {
  const std::string name = GetSourceTypeClass(sourceType, "SourceUIPackage");
  // One class serves several source types here, so it has to be told which one through the args.
  // Looked-up names carry no leading T, while the registry's names do.
  if (name == "ShowDataSourceUIPackage")
    return Framework<TSourceUIPackage>("TShowDataSourceUIPackage", TypeArgs(GetOriginTypeName(sourceType)));
  return CreateByName<TSourceUIPackage>(name);
}

std::unique_ptr<TSourceController> TConvertSessionUIFactory::NewSourceController(const std::string& sourceType) {
  const std::string name = GetSourceTypeClass(sourceType, "SourceController");
  // Same switch as in NewSourceUIPackage; the two must agree, since the controller works on the
  // package made for the same type.
  if (name == "ShowDataSourceController")
    return Framework<TSourceController>("TShowDataSourceController", TypeArgs(GetOriginTypeName(sourceType)));
  return CreateByName<TSourceController>(name);
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewSourceSetChoiceUIPackage(const std::string& sourceType) {
  // Created as a TPartUIPackage and returned as its base, so a class registered for this role has
  // to derive from TPartUIPackage.
  return CreateByName<TPartUIPackage>(GetSourceTypeClass(sourceType, "SourceSetChoiceUIPackage"));
}

std::unique_ptr<TDataConvertController>
TConvertSessionUIFactory::NewSourceSetChoiceController(const std::string& sourceType) {
  return CreateByName<TDataConvertController>(GetSourceTypeClass(sourceType, "SourceSetChoiceController"));
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewDestUIPackage(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestUIPackage");
  // The file package is shared among destination types and receives the type unchanged, unlike the
  // source side, which passes the origin type's name.
  if (name == "FileDestUIPackage") return Framework<TPartUIPackage>("TFileDestUIPackage", TypeArgs(destType));
  return CreateByName<TPartUIPackage>(name);
}

std::unique_ptr<TDestController> TConvertSessionUIFactory::NewDestController(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestController");
  // Must pick the shared class in the same cases as NewDestUIPackage, so that package and
  // controller match.
  if (name == "FileDestController") return Framework<TDestController>("TFileDestController", TypeArgs(destType));
  return CreateByName<TDestController>(name);
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewFileExportUIPackage(const std::string& destType) {
  return CreateByName<TPartUIPackage>(GetDestTypeClass(destType, "FileExportUIPackage"));
}

std::unique_ptr<TFileExportController> TConvertSessionUIFactory::NewFileExportController(const std::string& destType) {
  return CreateByName<TFileExportController>(GetDestTypeClass(destType, "FileExportController"));
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewDestSetContainUIPackage(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestSetContainUIPackage");
  // Folder destinations share one package that learns its type from the args; other types have a
  // class of their own.
  if (name == "FolderContainUIPackage")
    return Framework<TPartUIPackage>("TFolderContainUIPackage", TypeArgs(destType));
  return CreateByName<TPartUIPackage>(name);
}

std::unique_ptr<TDestSetContainController>
TConvertSessionUIFactory::NewDestSetContainController(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestSetContainController");
  // Counterpart of the folder case in NewDestSetContainUIPackage, with the same type argument.
  if (name == "FolderContainController")
    return Framework<TDestSetContainController>("TFolderContainController", TypeArgs(destType));
  return CreateByName<TDestSetContainController>(name);
}

// ---- Parts by shape

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewSourceAreaUIPackage(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return NewSourceUIPackage(o.SourceType);
  // The set package works per item, so a many-to-one source "TableSet" is passed on as Type
  // "Table" and SetType "SetTypeNTo1"; many to many differs only in "SetTypeNToN".
  if (o.IsNTo1() || o.IsNToN())
    return Framework<TUIPackage>("TNItemSourceSetUIPackage", TypeArgs(ItemType(o.SourceType), SetTypeOf(o)));
  ShapeError("NewSourceAreaUIPackage", o);
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewDestAreaUIPackage(const TConvertTypeOptions& o) {
  // Many to one still writes a single destination, so it shares the one-to-one package and keeps
  // DestType whole. Only many to many strips the set suffix, and it leaves SetType empty.
  if (o.Is1To1() || o.IsNTo1()) return NewDestUIPackage(o.DestType);
  if (o.IsNToN()) return Framework<TUIPackage>("TNItemDestSetUIPackage", TypeArgs(ItemType(o.DestType)));
  ShapeError("NewDestAreaUIPackage", o);
}

std::unique_ptr<TDataConvertController> TConvertSessionUIFactory::NewSourceSetController(const TConvertTypeOptions& o) {
  // A one-to-one source is no set, so its type goes through unstripped; the controller still fills
  // the source-set role, which lets the view configuration treat all shapes alike.
  if (o.Is1To1()) return Framework<TDataConvertController>("T1ItemSourceSetController", TypeArgs(o.SourceType));
  if (o.IsNTo1() || o.IsNToN())
    return Framework<TDataConvertController>("TNItemSourceSetController",
                                             TypeArgs(ItemType(o.SourceType), SetTypeOf(o)));
  ShapeError("NewSourceSetController", o);
}

std::unique_ptr<TDestSetController> TConvertSessionUIFactory::NewDestSetController(const TConvertTypeOptions& o) {
  // Splits the shapes as NewDestAreaUIPackage does, since this controller is later initialised
  // with that package.
  if (o.Is1To1() || o.IsNTo1()) return Framework<TDestSetController>("T1ItemDestSetController", TypeArgs(o.DestType));
  if (o.IsNToN()) return Framework<TDestSetController>("TNItemDestSetController", TypeArgs(ItemType(o.DestType)));
  ShapeError("NewDestSetController", o);
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewExecuteUIPackage(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return Framework<TUIPackage>("TConvertExecuteUIPackage");
  // The split differs from the destination side: many to one already runs several items, so it
  // gets the N-item run page.
  if (o.IsNTo1() || o.IsNToN()) return Framework<TUIPackage>("TNItemConvertExecuteUIPackage");
  ShapeError("NewExecuteUIPackage", o);
}

std::unique_ptr<TConvertSessionExecuteController>
TConvertSessionUIFactory::NewExcuteController(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return Framework<TConvertSessionExecuteController>("TConvertSessionExecuteController");
  if (o.IsNTo1() || o.IsNToN())
    return Framework<TConvertSessionExecuteController>("TNItemConvertSessionExecuteController");
  ShapeError("NewExcuteController", o);
}

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewItemMapUIPackage(const TConvertTypeOptions& o) {
  // Items are paired only in many to many; the other shapes get a null package so that the owner
  // can bind and pass on every part without a check.
  if (o.Is1To1() || o.IsNTo1()) return Framework<TUIPackage>("TNullItemMapUIPackage");
  if (o.IsNToN()) return Framework<TUIPackage>("TItemMapUIPackage");
  ShapeError("NewItemMapUIPackage", o);
}

std::unique_ptr<TItemMapController> TConvertSessionUIFactory::NewItemMapController(const TConvertTypeOptions& o) {
  if (o.Is1To1() || o.IsNTo1()) return Framework<TItemMapController>("TNullItemMapController");
  // The only controller here that is given the options themselves instead of a type name.
  if (o.IsNToN()) return Framework<TItemMapController>("TNToNItemMapController", OptionsArgs(o));
  // Returned instead of raising an error, so callers have to test the result, as
  // TConvertSessionViewConfiguration does.
  return nullptr;
}

// ---- Parts by destination type

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewPreviewUIPackage(const TConvertTypeOptions& o) {
  if (o.DestType == "Table") return Framework<TUIPackage>("TGridPreviewUIPackage");
  // An empty part stands in for the missing grid, because TConvertUIPackage::Bind calls every
  // package without a null check.
  return std::make_unique<TPartUIPackage>();
}

std::unique_ptr<TPreviewController> TConvertSessionUIFactory::NewPreviewController(const TConvertTypeOptions& o) {
  // Tests DestType just as NewPreviewUIPackage does; changing one condition alone would pair a
  // controller with the wrong package.
  return Framework<TPreviewController>(o.DestType == "Table" ? "TGridPreviewController" : "TNullPreviewController");
}

namespace {
// Shared by the field map's package and controller so that both take the null variant for the same
// types. The match is on the whole name: "TableSet" is included, "Table" is not.
bool HasNoColumns(const std::string& destType) { return destType == "MongoCollectionSet" || destType == "TableSet"; }
} // namespace

std::unique_ptr<TUIPackage> TConvertSessionUIFactory::NewFieldMapUIPackage(const TConvertTypeOptions& o) {
  if (HasNoColumns(o.DestType)) return std::make_unique<TPartUIPackage>();
  return Framework<TUIPackage>("TFieldMapUIPackage");
}

std::unique_ptr<TFieldMapController> TConvertSessionUIFactory::NewFieldMapController(const TConvertTypeOptions& o) {
  if (HasNoColumns(o.DestType)) return Framework<TFieldMapController>("TNullFieldMapController");
  // Reached for each destination with columns, such as "Table"; a deriving factory has to override
  // the method to answer those.
  ShapeError("NewFieldMapController", o);
}

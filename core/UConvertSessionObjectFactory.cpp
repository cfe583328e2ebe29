/*
 * Turns type names into the objects of a conversion session. AfterConstruction fills the
 * registries: file extensions, session file settings, and class names by role and type. The New
 * methods for options look a class name up there and create the object from it, while the set and
 * map options are chosen by the shape of the conversion (1 to 1, N to 1, N to N). LoadSession
 * joins these steps: it settles the types from the file, builds the session for them, then loads
 * the file into it. The window-side methods at the end throw.
 */
#include "UConvertSessionObjectFactory.h"

#include "PrivateProfile.h"
#include "UConvertSession.h"
#include "UConvertSessionExecutor.h"
#include "UConvertTypeOptions.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UItemMapOptions.h"
#include "UOutputer.h"
#include "URttiUtil.h"
#include "USourceOptions.h"

// A plain pointer that owns nothing: whoever sets it keeps the factory alive for as long as
// SessionFactory() is called.
TConvertSessionObjectFactory* ConvertSessionObjectFactory = nullptr;

// Reads the pointer on each call and throws while it is null, so callers need no null check of
// their own.
TConvertSessionObjectFactory& SessionFactory() {
  if (!ConvertSessionObjectFactory) throw Exception("The session object factory has not been created.");
  return *ConvertSessionObjectFactory;
}

TSessionObjectFactory::~TSessionObjectFactory() = default;
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

// Has to run before any lookup, as the registries are filled here. Each is cleared before it is
// refilled: RegisterFileExt appends, so a second call without the clear would list each extension
// twice, and classes registered earlier would otherwise linger.
void TConvertSessionObjectFactory::AfterConstruction() {
  FFileExts.clear();
  RegisterFileExts();
  FSessionFileSettings.clear();
  RegisterSessionFileSettings();
  RegisterForms();
  FSourceTypeClasses.clear();
  FDestTypeClasses.clear();
  RegisterTypeClasses();
}

// A repeated extension is added, not replaced. GetConvertTypeByExt returns the first match, so the
// earliest registration wins, the reverse of SetTypeClass.
void TConvertSessionObjectFactory::RegisterFileExt(const std::string& ext, const std::string& convertType) {
  FFileExts.emplace_back(ext, convertType);
}

// A second setting for the same convert type replaces the first.
void TConvertSessionObjectFactory::RegisterSessionFileSetting(const std::string& convertType,
                                                              const TSessionFileSetting& setting) {
  FSessionFileSettings[convertType] = setting;
}

// A registry maps a role to a list of type and class name pairs, with one pair per type.
// Registering "Excel" twice for the role "DestOptions" leaves a single pair holding the second
// class name, which is how a later registration overrides an earlier one.
void TConvertSessionObjectFactory::SetTypeClass(std::map<std::string, TTypeClasses>& registry, const std::string& type,
                                                const std::string& role, const std::string& className) {
  // The index operator creates an empty list the first time a role is seen. GetTypeClass uses find
  // instead, because its registry is const and an unknown role is an error there.
  TTypeClasses& list = registry[role];
  for (auto& [t, c] : list)
    if (UUnicode::SameText(t, type)) {
      // c refers to the stored pair, so this changes the registry itself. The type keeps the
      // spelling of its first registration.
      c = className;
      return;
    }
  list.emplace_back(type, className);
}

// Returns a class name that is not empty, or throws. The caller picks the registry; side only
// words the message. For type "Foo" and role "DestOptions" with no class, it reads
// "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType:
// Foo/DestOptions".
std::string TConvertSessionObjectFactory::GetTypeClass(const std::map<std::string, TTypeClasses>& registry,
                                                       const std::string& type, const std::string& role,
                                                       const char* side) {
  const bool source = std::string(side) == "Source";
  const std::string prefix = std::string("TConvertSessionObjectFactory.Get") + side + "TypeClass ";
  const std::string suffix = std::string(" Error ") + (source ? "SourceType" : "DestType") + "/ClassType: " + type + "/" + role;
  auto it = registry.find(role);
  // A role nobody registered gets its own message, which tells it apart from a known role that
  // lacks this type.
  if (it == registry.end()) throw Exception(prefix + "TryGetValue False" + suffix);
  // Csv and Tsv share the classes of Txt, so a class registered under "Csv" or "Tsv" is not found.
  // The suffix was built from type, so an error still names the type asked for.
  const std::string lookup = UUnicode::SameText(type, "Csv") || UUnicode::SameText(type, "Tsv") ? "Txt" : type;
  // An empty class name counts as none: registering a type again with an empty name withdraws it,
  // and the lookup then throws.
  for (const auto& [t, c] : it->second)
    if (UUnicode::SameText(t, lookup) && !c.empty()) return c;
  throw Exception(prefix + "Result Empty" + suffix);
}

void TConvertSessionObjectFactory::RegisterSourceTypeClass(const std::string& sourceType, const std::string& role,
                                                           const std::string& className) {
  SetTypeClass(FSourceTypeClasses, sourceType, role, className);
}

void TConvertSessionObjectFactory::RegisterDestTypeClass(const std::string& destType, const std::string& role,
                                                         const std::string& className) {
  SetTypeClass(FDestTypeClasses, destType, role, className);
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& sourceType, const std::string& role) const {
  return GetTypeClass(FSourceTypeClasses, sourceType, role, "Source");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& destType, const std::string& role) const {
  return GetTypeClass(FDestTypeClasses, destType, role, "Dest");
}

// An unregistered convert type is no error: it gets a default-constructed setting, which
// NewSession applies like any other.
TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& convertType) const {
  auto it = FSessionFileSettings.find(convertType);
  return it == FSessionFileSettings.end() ? TSessionFileSetting{} : it->second;
}

// Returns an empty string for an unknown extension. The texts are compared whole, so extensions
// have to be registered in the form ExtractFileExt returns, which is what TypeOptionsOfFile passes
// in.
std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& ext) const {
  for (const auto& [e, type] : FFileExts)
    if (UUnicode::SameText(e, ext)) return type;
  return std::string();
}

// The comparison is exact: "Excel" is a file type, while "excel" and "ExcelSet" are not, so a set
// type needs its suffix removed first.
bool TConvertSessionObjectFactory::IsFileType(const std::string& itemType) {
  static const char* const types[] = {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"};
  for (const char* t : types)
    if (itemType == t) return true;
  return false;
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) {
  const std::string ext = UFileUtil::ExtractFileExt(fileName);
  for (const auto& [e, type] : FFileExts)
    if (e == ext) return true;
  return false;
}

// The snapshot is not used by name; its lifetime is what counts. It has to stay a named local
// declared before the first read, so that it lasts until LoadFromFile has returned. When a step
// throws, the half-loaded session is freed and the caller gets nothing.
std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(const std::string& fileName) {
  // The file is read here, once: the type options, the file type and every
  // option's keys below are answered from this snapshot, so a file replaced
  // while it loads cannot give a session made of two versions.
  const UFileIO::TFileSnapshot snapshot(UFileUtil::ExpandFileName(fileName), kMaxProfileBytes);
  // A file of more than any session holds is refused as such, not loaded as
  // a session of nothing but defaults.
  if (const int error = CheckPrivateProfile(UFileUtil::ExpandFileName(fileName)); error == UFileIO::kTooLarge)
    throw EInOutError("Cannot open file \"" + fileName + "\". " + UFileIO::ErrorText(error));
  // The types come first because they decide which classes the session is built from; the file's
  // values can be loaded only into a session that already has them.
  std::unique_ptr<TConvertSession> session = NewSession(TypeOptionsOfFile(fileName));
  session->LoadFromFile(fileName);
  return session;
}

// What the file itself says about its types comes first; the extension is asked only when that
// gives no options.
std::unique_ptr<TConvertTypeOptions> TConvertSessionObjectFactory::TypeOptionsOfFile(const std::string& fileName) {
  std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(fileName);
  if (!options)
    options = TConvertTypeOptions::CreateFromConvertType(GetConvertTypeByExt(UFileUtil::ExtractFileExt(fileName)));
  // "SelectFile" and "SelectFileSet" stand for a type that the file names elsewhere, and are
  // replaced here so that later lookups see the real one. When ReadFileType returns "Excel", the
  // first becomes "Excel" and the second "ExcelSet".
  if (options->DestType == "SelectFile") options->DestType = TConvertTypeOptions::ReadFileType(fileName);
  else if (options->DestType == "SelectFileSet") options->DestType = TConvertTypeOptions::ReadFileType(fileName) + "Set";
  return options;
}

// The executor comes without a session or an outputer. Both have to be set before Execute, and the
// caller keeps them alive, since the executor holds plain pointers.
std::unique_ptr<TConvertSessionExecutor> TConvertSessionObjectFactory::NewExecutor() {
  return std::make_unique<TConvertSessionExecutor>();
}

// The result is a TConvertOutputer, the kind BindOutputer demands before a run. SetOutputer takes
// no ownership, so the caller has to hold the returned object until the run is over.
std::unique_ptr<TConvertOutputer> TConvertSessionObjectFactory::NewOutputer(const std::string& sessionFileName,
                                                                            const std::string& logFileName) {
  (void)sessionFileName;
  auto outputer = std::make_unique<TLogConvertOutputer>();
  outputer->SetLogFile(logFileName);
  return outputer;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> options) {
  // Copied before the move below, after which options is null.
  const std::string convertType = options->ConvertType;
  auto session = std::make_unique<TConvertSession>(std::move(options));
  session->SetFileSetting(GetSessionFileSetting(convertType));
  return session;
}

// The kinds of conversion are told apart here, in NewDestSetOptions and in NewItemMapOptions
// alike, so a new kind needs a branch in all three; without one it ends in the exception. For N
// items the set suffix is removed, as the options of the single items are looked up by the item
// type.
std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return std::make_unique<T1ItemSourceSetOptions>(o.SourceType);
  if (o.IsNTo1()) return std::make_unique<TNItemSourceSetOptions>(RemoveSetSuffix(o.SourceType), "SetTypeNTo1");
  if (o.IsNToN()) return std::make_unique<TNItemSourceSetOptions>(RemoveSetSuffix(o.SourceType), "SetTypeNToN");
  throw Exception("TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + o.GetText());
}

// N to 1 goes with 1 to 1 here: many sources still end in one destination, so DestType carries no
// set suffix to remove.
std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& o) {
  if (o.Is1To1() || o.IsNTo1()) return std::make_unique<T1ItemDestSetOptions>(o.DestType);
  if (o.IsNToN()) return std::make_unique<TNItemDestSetOptions>(RemoveSetSuffix(o.DestType));
  throw Exception("TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + o.GetText());
}

// Only the N to N map is given the types.
std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& o) {
  if (o.Is1To1()) return std::make_unique<T1To1ItemMapOptions>();
  if (o.IsNTo1()) return std::make_unique<TNTo1ItemMapOptions>();
  if (o.IsNToN()) return std::make_unique<TNToNItemMapOptions>(o);
  throw Exception("TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + o.GetText());
}

// Three steps: the registry gives the class name for the role, GetQualifiedClassName completes it,
// and TRttiUtil creates the object. Only the class name reaches CreateAs, so options made for
// "Csv" are not told here that they are not for "Txt".
std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(const std::string& sourceType) {
  return TRttiUtil::CreateAs<TSourceOptions>(GetQualifiedClassName(GetSourceTypeClass(sourceType, "SourceOptions")));
}

std::unique_ptr<TSourceSetChoiceOptions>
TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& sourceType) {
  return TRttiUtil::CreateAs<TSourceSetChoiceOptions>(
      GetQualifiedClassName(GetSourceTypeClass(sourceType, "SourceSetChoiceOptions")));
}

// TFileDestOptions is made directly because its constructor needs the type, which creation by
// class name cannot pass. For "Csv" the name is found under "Txt", yet the object receives "Csv".
std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestOptions");
  std::unique_ptr<TDestOptions> options = name == "FileDestOptions"
                                              ? std::make_unique<TFileDestOptions>(destType)
                                              : TRttiUtil::CreateAs<TDestOptions>(GetQualifiedClassName(name));
  // Done for both ways of creation, so a new branch belongs above this line.
  options->CreateDataWriter();
  return options;
}

std::unique_ptr<TFileExportOptions> TConvertSessionObjectFactory::NewFileExportOptions(const std::string& destType) {
  return TRttiUtil::CreateAs<TFileExportOptions>(GetQualifiedClassName(GetDestTypeClass(destType, "FileExportOptions")));
}

// As in NewDestOptions, the one class that needs the type is made directly. The test is against
// the name exactly as registered, before it is qualified; any other spelling goes to CreateAs,
// without the type.
std::unique_ptr<TDestSetContainOptions>
TConvertSessionObjectFactory::NewDestSetContainOptions(const std::string& destType) {
  const std::string name = GetDestTypeClass(destType, "DestSetContainOptions");
  if (name == "FolderContainOptions") return std::make_unique<TFolderContainOptions>(destType);
  return TRttiUtil::CreateAs<TDestSetContainOptions>(GetQualifiedClassName(name));
}

// The window side is not made here: a program that did not register the
// wizard's factory fails with a message naming what is missing. (Raising,
// never returning, also keeps the classes named only, not defined, here.)
namespace {
// The operation is the method's name, so the message tells which call failed. The noreturn mark
// lets the methods below end without a return statement, so this function has to throw on every
// path.
[[noreturn]] void NoWindowSide(const char* operation) {
  throw Exception(std::string("TConvertSessionObjectFactory.") + operation +
                  " is not available: the wizard's factory is not registered");
}
} // namespace
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewWizard(const TConvertTypeOptions&) {
  NoWindowSide("NewWizard");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewUIPackage");
}
// Throws without touching the session or the package, so both stay as the caller had them.
std::unique_ptr<TConvertSessionViewConfiguration> TConvertSessionObjectFactory::NewViewConfiguration(TConvertSession&,
                                                                                                     TUIPackage&) {
  NoWindowSide("NewViewConfiguration");
}
std::unique_ptr<TComponent> TConvertSessionObjectFactory::NewDlg(const std::string&, const std::string&) {
  NoWindowSide("NewDlg");
}
// The methods that take a string get one item type, as NewSourceOptions does; those that take
// TConvertTypeOptions get the types of the whole conversion.
std::unique_ptr<TSourceUIPackage> TConvertSessionObjectFactory::NewSourceUIPackage(const std::string&) {
  NoWindowSide("NewSourceUIPackage");
}
std::unique_ptr<TSourceController> TConvertSessionObjectFactory::NewSourceController(const std::string&) {
  NoWindowSide("NewSourceController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewSourceSetChoiceUIPackage(const std::string&) {
  NoWindowSide("NewSourceSetChoiceUIPackage");
}
std::unique_ptr<TDataConvertController> TConvertSessionObjectFactory::NewSourceSetChoiceController(const std::string&) {
  NoWindowSide("NewSourceSetChoiceController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewDestUIPackage(const std::string&) {
  NoWindowSide("NewDestUIPackage");
}
std::unique_ptr<TDestController> TConvertSessionObjectFactory::NewDestController(const std::string&) {
  NoWindowSide("NewDestController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewFileExportUIPackage(const std::string&) {
  NoWindowSide("NewFileExportUIPackage");
}
std::unique_ptr<TFileExportController> TConvertSessionObjectFactory::NewFileExportController(const std::string&) {
  NoWindowSide("NewFileExportController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewDestSetContainUIPackage(const std::string&) {
  NoWindowSide("NewDestSetContainUIPackage");
}
std::unique_ptr<TDestSetContainController> TConvertSessionObjectFactory::NewDestSetContainController(const std::string&) {
  NoWindowSide("NewDestSetContainController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewSourceAreaUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewSourceAreaUIPackage");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewDestAreaUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewDestAreaUIPackage");
}
std::unique_ptr<TDataConvertController> TConvertSessionObjectFactory::NewSourceSetController(const TConvertTypeOptions&) {
  NoWindowSide("NewSourceSetController");
}
std::unique_ptr<TDestSetController> TConvertSessionObjectFactory::NewDestSetController(const TConvertTypeOptions&) {
  NoWindowSide("NewDestSetController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewExecuteUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewExecuteUIPackage");
}
// The text passed on repeats the method's spelling, so a search for the name in a message finds
// this method; rename both together.
std::unique_ptr<TConvertSessionExecuteController>
TConvertSessionObjectFactory::NewExcuteController(const TConvertTypeOptions&) {
  NoWindowSide("NewExcuteController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewItemMapUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewItemMapUIPackage");
}
std::unique_ptr<TItemMapController> TConvertSessionObjectFactory::NewItemMapController(const TConvertTypeOptions&) {
  NoWindowSide("NewItemMapController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewPreviewUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewPreviewUIPackage");
}
std::unique_ptr<TPreviewController> TConvertSessionObjectFactory::NewPreviewController(const TConvertTypeOptions&) {
  NoWindowSide("NewPreviewController");
}
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewFieldMapUIPackage(const TConvertTypeOptions&) {
  NoWindowSide("NewFieldMapUIPackage");
}
std::unique_ptr<TFieldMapController> TConvertSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions&) {
  NoWindowSide("NewFieldMapController");
}
std::unique_ptr<TDataConvertController>
TConvertSessionObjectFactory::NewItemMapSourceColumnController(const std::string&) {
  NoWindowSide("NewItemMapSourceColumnController");
}
std::unique_ptr<TDataConvertController> TConvertSessionObjectFactory::NewItemMapDestColumnController(const std::string&) {
  NoWindowSide("NewItemMapDestColumnController");
}
std::unique_ptr<TDataConvertController>
TConvertSessionObjectFactory::NewItemMapFiledsConfigColumnController(const std::string&) {
  NoWindowSide("NewItemMapFiledsConfigColumnController");
}
// Neither this nor NewLobController takes a type, so the caller has no way to ask for a variant by
// source or destination.
std::unique_ptr<TUIPackage> TConvertSessionObjectFactory::NewLobUIPackage() {
  NoWindowSide("NewLobUIPackage");
}
std::unique_ptr<TDataConvertController> TConvertSessionObjectFactory::NewLobController() {
  NoWindowSide("NewLobController");
}

#pragma once
// The one place that knows which classes serve which convert type. The product
// fills its registries through the hooks; the shape-dependent option classes
// are decided here. One factory exists per run (ConvertSessionObjectFactory).
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "USessionObjectFactory.h"
#include "UTaskSession.h"
#include "UUnicode.h"

class TConvertTypeOptions;
class TSourceSetOptions;
class TDestSetOptions;
class TItemMapOptions;
class TSourceOptions;
class TSourceSetChoiceOptions;
class TDestOptions;
class TFileExportOptions;
class TDestSetContainOptions;
class TItemMapSourceColumnOptions;
class TItemMapDestColumnOptions;
class TLobConvertOptions;
// The window side's classes, known here by name only: the core never shows a
// window, and the command line never makes one.
class TUIPackage;
class TDataConvertController;
class TSourceUIPackage;
class TSourceController;
class TDestController;
class TFileExportController;
class TDestSetContainController;
class TDestSetController;
class TItemMapController;
class TFieldMapController;
class TPreviewController;
class TConvertSessionExecuteController;
class TConvertSessionViewConfiguration;

class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
  ~TConvertSessionObjectFactory() override;

  // Creates the registries, each just before the hook that fills it. Call once
  // after construction (hooks are virtual).
  void AfterConstruction();

  bool IsSessionFile(const std::string& fileName) override;
  std::unique_ptr<TConvertSession> LoadSession(const std::string& fileName) override;
  std::unique_ptr<TConvertSessionExecutor> NewExecutor() override;
  // A log-file outputer; the session file name does not enter it.
  std::unique_ptr<TConvertOutputer> NewOutputer(const std::string& sessionFileName,
                                                const std::string& logFileName) override;

  // Hooks the product fills.
  virtual void RegisterFileExts() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  virtual void RegisterForms() {}
  virtual void RegisterTypeClasses() = 0;
  virtual std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string& sourceType) = 0;
  virtual std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string& destType) = 0;

  // Registration and lookups.
  void RegisterFileExt(const std::string& ext, const std::string& convertType);
  void RegisterSessionFileSetting(const std::string& convertType, const TSessionFileSetting& setting);
  void RegisterSourceTypeClass(const std::string& sourceType, const std::string& role, const std::string& className);
  void RegisterDestTypeClass(const std::string& destType, const std::string& role, const std::string& className);
  std::string GetSourceTypeClass(const std::string& sourceType, const std::string& role) const;
  std::string GetDestTypeClass(const std::string& destType, const std::string& role) const;
  TSessionFileSetting GetSessionFileSetting(const std::string& convertType) const;
  // The convert type options of a session file: its own keys, or else the
  // type its extension is registered for.
  std::unique_ptr<TConvertTypeOptions> TypeOptionsOfFile(const std::string& fileName);
  std::string GetConvertTypeByExt(const std::string& ext) const;
  static std::string GetQualifiedClassName(const std::string& name) { return "U" + name + ".T" + name; }
  static std::string GetOriginTypeName(const std::string& type) { return type + "_Origin"; }
  static bool IsFileType(const std::string& itemType);

  // Sessions and their option objects; the caller owns every result.
  std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options);
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& sourceType);
  std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string& sourceType);
  std::unique_ptr<TDestOptions> NewDestOptions(const std::string& destType);
  std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& destType);
  std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const std::string& destType);

  // The window side: wizards, page forms, UI packages and controllers. The
  // wizard library's factory makes them; here each raises "... is not
  // available", so the command line never needs them. The caller owns every result.
  virtual std::unique_ptr<TObject> NewWizard(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TUIPackage> NewUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TConvertSessionViewConfiguration> NewViewConfiguration(TConvertSession& session,
                                                                                 TUIPackage& uiPackage);
  // A page form made without an owner.
  virtual std::unique_ptr<TComponent> NewDlg(const std::string& itemType, const std::string& dlgKind);
  virtual std::unique_ptr<TSourceUIPackage> NewSourceUIPackage(const std::string& sourceType);
  virtual std::unique_ptr<TSourceController> NewSourceController(const std::string& sourceType);
  virtual std::unique_ptr<TUIPackage> NewSourceSetChoiceUIPackage(const std::string& sourceType);
  virtual std::unique_ptr<TDataConvertController> NewSourceSetChoiceController(const std::string& sourceType);
  virtual std::unique_ptr<TUIPackage> NewDestUIPackage(const std::string& destType);
  virtual std::unique_ptr<TDestController> NewDestController(const std::string& destType);
  virtual std::unique_ptr<TUIPackage> NewFileExportUIPackage(const std::string& destType);
  virtual std::unique_ptr<TFileExportController> NewFileExportController(const std::string& destType);
  virtual std::unique_ptr<TUIPackage> NewDestSetContainUIPackage(const std::string& destType);
  virtual std::unique_ptr<TDestSetContainController> NewDestSetContainController(const std::string& destType);
  virtual std::unique_ptr<TUIPackage> NewSourceAreaUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TUIPackage> NewDestAreaUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TDataConvertController> NewSourceSetController(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TDestSetController> NewDestSetController(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TUIPackage> NewExecuteUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TConvertSessionExecuteController> NewExcuteController(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TUIPackage> NewItemMapUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TItemMapController> NewItemMapController(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TUIPackage> NewPreviewUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TPreviewController> NewPreviewController(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TUIPackage> NewFieldMapUIPackage(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions& options);
  virtual std::unique_ptr<TDataConvertController> NewItemMapSourceColumnController(const std::string& sourceType);
  virtual std::unique_ptr<TDataConvertController> NewItemMapDestColumnController(const std::string& destType);
  virtual std::unique_ptr<TDataConvertController> NewItemMapFiledsConfigColumnController(const std::string& destType);
  virtual std::unique_ptr<TUIPackage> NewLobUIPackage();
  virtual std::unique_ptr<TDataConvertController> NewLobController();
  // False makes the column map hide its "NullIf" column.
  virtual bool ShowNullIfColumn() { return true; }

private:
  using TTypeClasses = std::vector<std::pair<std::string, std::string>>; // type -> short class name
  static void SetTypeClass(std::map<std::string, TTypeClasses>& registry, const std::string& type,
                           const std::string& role, const std::string& className);
  static std::string GetTypeClass(const std::map<std::string, TTypeClasses>& registry, const std::string& type,
                                  const std::string& role, const char* side);

  std::vector<std::pair<std::string, std::string>> FFileExts;
  std::map<std::string, TSessionFileSetting> FSessionFileSettings;
  std::map<std::string, TTypeClasses> FSourceTypeClasses;
  std::map<std::string, TTypeClasses> FDestTypeClasses;
};

// The factory of this run; set by the application object (or a test) before
// any session or option object is made.
extern TConvertSessionObjectFactory* ConvertSessionObjectFactory;
// Raises when no factory has been set, instead of crashing on a null pointer.
TConvertSessionObjectFactory& SessionFactory();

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

#pragma once
// The destination side of a wizard: one top-level controller over the
// session's destination-set options, which owns the controllers of the
// destination page (one destination, or a container of many).
#include <memory>
#include <string>

#include "UDataConvertController.h"
#include "UUIPackage.h"

class TSourceSetOptions;
class TDestSetOptions;
class TNItemDestSetOptions;
class TDestController;
class TDestSetContainController;

class TDestSetController : public TDataConvertController {
public:
  TDestSetController() = default;
  explicit TDestSetController(const std::string& destType) : DestType(destType) {}

  virtual void SetSourceSetOptions(TSourceSetOptions* options) { FSourceSetOptions = options; }
  TSourceSetOptions* SourceSetOptions() const { return FSourceSetOptions; }
  // The options of SetOptions; raises the cast error for options of another class.
  TDestSetOptions* DestSetOptions() const;
  virtual void SourceSetChanged() = 0;
  virtual void ViewOutput() = 0;
  // Whether ViewOutput has something to show.
  virtual bool HasOutput() { return true; }

  const std::string DestType;

private:
  TSourceSetOptions* FSourceSetOptions = nullptr;
};

// One destination: the page's destination controller does the work.
class T1ItemDestSetController : public TDestSetController {
public:
  explicit T1ItemDestSetController(const std::string& destType);
  ~T1ItemDestSetController() override;

  void SetSourceSetOptions(TSourceSetOptions* options) override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SourceSetChanged() override;
  void ViewOutput() override;
  bool HasOutput() override;

  TDestController& DestController() const { return *FDestController; }

private:
  std::unique_ptr<TDestController> FDestController;
};

// The package of a many-item destination: the container's package of the type.
class TNItemDestSetUIPackage : public TPartUIPackage {
public:
  explicit TNItemDestSetUIPackage(const std::string& destType);
  ~TNItemDestSetUIPackage() override;
  void Bind(TComponent& form) override;
  TUIPackage* ContainUIPackage() const { return FContainUIPackage.get(); }

private:
  std::unique_ptr<TUIPackage> FContainUIPackage;
};

// One destination per item: the container controller shows the page; a
// destination controller without a page is kept to open what the last item wrote.
class TNItemDestSetController : public TDestSetController {
public:
  explicit TNItemDestSetController(const std::string& destType);
  ~TNItemDestSetController() override;

  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SourceSetChanged() override;
  void ViewOutput() override;
  bool HasOutput() override;

  TDestSetContainController& ContainController() const { return *FContainController; }
  TDestController& DestController() const { return *FDestController; }
  TNItemDestSetOptions* NItemDestSetOptions() const { return FNItemDestSetOptions; }

private:
  std::unique_ptr<TDestSetContainController> FContainController;
  std::unique_ptr<TDestController> FDestController;
  TNItemDestSetOptions* FNItemDestSetOptions = nullptr;
};

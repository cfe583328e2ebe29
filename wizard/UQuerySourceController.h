#pragma once
// The source part of the one-query page: the SQL text, and its first rows
// shown on request.
#include <memory>
#include <string>

#include "UDataConvertView.h"
#include "USourceController.h"
#include "USourceUIPackage.h"

class TQuerySourceOptions;
class TSourceQueryOptions;
class TUIButton;
class TUIMemo;

class TSourceQueryUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIMemo* SqlEditor = nullptr;       // "edtSql"
  TUIButton* GetFieldsButton = nullptr; // "btnGetFields", optional
  TUIButton* RunButton = nullptr;       // "btnRun", optional
};

class TQuerySourceUIPackage : public TSourceUIPackage {
public:
  TQuerySourceUIPackage();
  ~TQuerySourceUIPackage() override;
  void Bind(TComponent& form) override;
  TSourceQueryUIPackage& SqlUIPackage() const { return *FSql; }

private:
  std::unique_ptr<TSourceQueryUIPackage> FSql;
};

class TSourceQueryView : public TDataConvertView {
public:
  explicit TSourceQueryView(TSourceQueryUIPackage& package);
  std::string GetSql() const;
  void SetSql(const std::string& sql);
  // Has the main window run the text in an SQL window.
  void RunQuery();
  bool Validate() override;
  // Reports the text as "Show Data" does when the rest of the wizard has not
  // heard of it yet (typed since, or never shown).
  void ShowDataUnlessShown();

private:
  void ShowData(TObject* sender);
  TSourceQueryUIPackage& FPackage;
  // The text last reported or loaded: the one whose columns the wizard knows.
  std::string FShownSql;
  bool FShown = false;
};

class TSourceQueryController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void OptionsToUI() override;
  void UIToOptions() override;
  // Next takes a text typed without "Show Data" as that button does.
  bool ValidateOptions() override;
  TSourceQueryView* QueryView() const { return static_cast<TSourceQueryView*>(View()); }

private:
  TSourceQueryOptions* FOptions = nullptr;
};

// A query is never an item of a source set: SetSourceItem stays the base's error.
class TQuerySourceController : public TSourceController {
public:
  TQuerySourceController();
  ~TQuerySourceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  TSourceQueryController& SqlController() { return *FSqlController; }

private:
  std::unique_ptr<TSourceQueryController> FSqlController;
  TQuerySourceOptions* FOptions = nullptr;
};

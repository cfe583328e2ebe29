#pragma once
// A controller copies values between its part's options object and its view,
// validates them and tells its owner that the part changed. Controllers form
// trees that answer one set of operations: init, load, save, validate, commit.
#include <memory>
#include <vector>

#include "UDataConvertView.h"
#include "UIEvents.h"
#include "UObject.h"

class TDataConvertModel;
class TUIPackage;

class TDataConvertController : public TObject {
public:
  TDataConvertController();
  ~TDataConvertController() override;

  // Set by the owner: a parent controller or the session view configuration.
  TNotifyEvent OnChange;
  TUIPackage* UIPackage() const { return FUIPackage; }
  TDataConvertModel* Options() const { return FOptions; }
  TDataConvertView* View() const { return FView.get(); }
  // Not owned: a controller that makes a sub-controller frees it itself.
  std::vector<TDataConvertController*>& SubControllers() { return FSubControllers; }

  virtual void UIToOptions() {}
  virtual void OptionsToUI() {}
  virtual void InitUI() {}
  // Raises when there are sub-controllers: their class must give each its package.
  virtual void InitUIForSubControllers();
  virtual bool ValidateOptions() { return true; }
  virtual void SetOptions(TDataConvertModel* options) { FOptions = options; }

  void Init(TUIPackage* uiPackage);
  void DoChange(TObject* sender);
  void ViewChanged(TObject* sender);
  // The handler that ViewChanged gives: for a parent to hand to a child's OnChange.
  TNotifyEvent ViewChangedEvent();
  void LoadSessionOptions();
  void SaveSessionOptions();
  bool Validate();
  void Commit();

protected:
  void SetView(std::unique_ptr<TDataConvertView> view) { FView = std::move(view); }

private:
  TUIPackage* FUIPackage = nullptr;
  TDataConvertModel* FOptions = nullptr;
  std::unique_ptr<TDataConvertView> FView;
  std::vector<TDataConvertController*> FSubControllers;
};

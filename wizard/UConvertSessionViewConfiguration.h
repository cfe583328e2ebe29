#pragma once
// Stands between a wizard and its session: makes the eight top-level
// controllers for the convert type, gives each its options and package, wires
// their change notifications and offers the wizard load, save, run and stop.
#include <memory>
#include <string>
#include <vector>

#include "UObject.h"

class TConvertSession;
class TConvertUIPackage;
class TDataConvertController;
class TDestSetController;
class TItemMapController;
class TFieldMapController;
class TPreviewController;
class TConvertSessionExecuteController;
class TConvertSessionFormMapper;
class TConvertSessionSaveLoadAgent;

class TConvertSessionViewConfiguration : public TObject {
public:
  TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& uiPackage);
  ~TConvertSessionViewConfiguration() override;

  void LoadSessionFile(const std::string& fileName);
  void SaveSessionOptions();
  void Execute();
  void Stop();
  // May ask to save the session; false keeps the wizard open.
  bool CanClose();
  // True when the session's file exists afterwards.
  bool SaveSession();
  void ViewOutput();
  bool HasOutput();

  TConvertSession& Session() const { return FSession; }
  TConvertUIPackage& UIPackage() const { return FUIPackage; }
  TDataConvertController* SourceSetController() const { return FSourceSetController; }
  TDestSetController* DestSetController() const { return FDestSetController; }
  TItemMapController* ItemMapController() const { return FItemMapController; }
  TFieldMapController* FieldMapController() const { return FFieldMapController; }
  TPreviewController* PreviewController() const { return FPreviewController; }
  TDataConvertController* RowsSelectController() const { return FRowsSelectController; }
  TConvertSessionExecuteController* ExecuteController() const { return FExecuteController; }
  TDataConvertController* MiscController() const { return FMiscController; }
  TConvertSessionFormMapper& FormMapper() const { return *FFormMapper; }

  void SourceSetChanged(TObject* sender);
  void DestSetChanged(TObject* sender);
  void FieldMapChanged(TObject* sender);

private:
  template <typename T>
  T* Keep(std::unique_ptr<T> controller);

  TConvertSession& FSession;
  TConvertUIPackage& FUIPackage;
  std::vector<std::unique_ptr<TDataConvertController>> FControllers;
  std::unique_ptr<TConvertSessionFormMapper> FFormMapper;
  std::unique_ptr<TConvertSessionSaveLoadAgent> FSaveLoadAgent;
  TDataConvertController* FSourceSetController = nullptr;
  TDestSetController* FDestSetController = nullptr;
  TItemMapController* FItemMapController = nullptr;
  TFieldMapController* FFieldMapController = nullptr;
  TPreviewController* FPreviewController = nullptr;
  TDataConvertController* FRowsSelectController = nullptr;
  TConvertSessionExecuteController* FExecuteController = nullptr;
  TDataConvertController* FMiscController = nullptr;
};

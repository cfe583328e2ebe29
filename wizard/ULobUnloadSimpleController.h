#pragma once
// The two check boxes that say whether BLOB and CLOB columns are exported.
// No page of this program holds them; the parts serve a page that has both.
#include "UDataConvertController.h"
#include "UDataConvertView.h"
#include "UUIPackage.h"

class TLobConvertOptions;
class TUICheckBox;

class TLobUnloadSimpleUIPackage : public TPartUIPackage {
public:
  // Both optional: the view and controller work only when the page has both.
  void Bind(TComponent& form) override;
  TUICheckBox* ExportBlob = nullptr; // "chkExportBlob"
  TUICheckBox* ExportClob = nullptr; // "chkExportClob"
};

class TLobUnloadSimpleView : public TDataConvertView {
public:
  explicit TLobUnloadSimpleView(TLobUnloadSimpleUIPackage& package);
  bool HasBoxes() const { return FBlob && FClob; }
  TUICheckBox* BlobBox() const { return FBlob; }
  TUICheckBox* ClobBox() const { return FClob; }
  // How far the boxes move up when the dialect has neither large-object capability.
  static constexpr int LiftPixels = 8;

private:
  TUICheckBox* FBlob;
  TUICheckBox* FClob;
};

class TLobUnloadSimpleController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void OptionsToUI() override;
  void UIToOptions() override;
  TLobConvertOptions* LobOptions() const { return FOptions; }

private:
  TLobUnloadSimpleView* LobView() const { return static_cast<TLobUnloadSimpleView*>(View()); }
  TLobConvertOptions* FOptions = nullptr;
};

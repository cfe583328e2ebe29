/*
 * Ties two optional check boxes to the ExportBlob and ExportClob flags of the options. Bind looks
 * the boxes up, InitUI builds the view on them, and OptionsToUI and UIToOptions copy the flags
 * each way. Both copies do nothing until the view, both boxes and the options are there, so
 * SetOptions and InitUI have to come first.
 */
#include "ULobUnloadSimpleController.h"

#include <QWidget>

#include "UCheckedCast.h"
#include "UDBDictionary.h"
#include "UDBHelper.h"
#include "UDBObjectFactory.h"
#include "UIControls.h"
#include "ULobConvertOptions.h"
#include "UUIUtil.h"

void TLobUnloadSimpleUIPackage::Bind(TComponent& form) {
  ExportBlob = dynamic_cast<TUICheckBox*>(UUIUtil::FindComponent(form, "chkExportBlob"));
  ExportClob = dynamic_cast<TUICheckBox*>(UUIUtil::FindComponent(form, "chkExportClob"));
}

namespace {
// The dialect of the source database, when one is connected.
TDBHelper* SourceDialect() {
  // Null without a factory or a dictionary; the view then keeps the boxes in place and uses the
  // plain BLOB and CLOB captions.
  if (!SourceDBObjectFactory || !SourceDBObjectFactory->GetDBDictionary()) return nullptr;
  return SourceDBObjectFactory->GetDBDictionary()->DBHelper();
}
} // namespace

TLobUnloadSimpleView::TLobUnloadSimpleView(TLobUnloadSimpleUIPackage& package)
    : FBlob(package.ExportBlob), FClob(package.ExportClob) {
  // Either pointer may be null here, so a page with only one box is left untouched.
  if (!HasBoxes()) return;
  for (TUICheckBox* box : {FBlob, FClob}) {
    box->OnClick = TNotifyEvent{[this](TObject* sender) { DoChange(sender); }, this};
    RegisterEvent(box, "OnClick");
  }
  TDBHelper* dialect = SourceDialect();
  if (dialect && !dialect->HasExtraLobKind1() && !dialect->HasExtraLobKind2())
    for (TUICheckBox* box : {FBlob, FClob}) box->Widget()->move(box->Widget()->x(), box->Widget()->y() - LiftPixels);
  FBlob->SetCaption("Export " + (dialect ? dialect->GetBlobTypeName() : std::string("BLOB")));
  FClob->SetCaption("Export " + (dialect ? dialect->GetClobTypeName() : std::string("CLOB")));
  FClob->SetChecked(true);
}

void TLobUnloadSimpleController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TLobConvertOptions>(options);
}

void TLobUnloadSimpleController::InitUI() {
  auto* package = CheckedCast<TLobUnloadSimpleUIPackage>(UIPackage());
  SetView(std::make_unique<TLobUnloadSimpleView>(*package));
  TDataConvertController::InitUI();
}

void TLobUnloadSimpleController::OptionsToUI() {
  TLobUnloadSimpleView* view = LobView();
  if (!view || !view->HasBoxes() || !FOptions) return;
  // Filling the boxes is not a user's change: with the handlers detached, DoChange is not called
  // for it.
  view->DetachEvents();
  view->BlobBox()->SetChecked(FOptions->ExportBlob);
  view->ClobBox()->SetChecked(FOptions->ExportClob);
  view->RestoreEvents();
}

void TLobUnloadSimpleController::UIToOptions() {
  TLobUnloadSimpleView* view = LobView();
  if (!view || !view->HasBoxes() || !FOptions) return;
  FOptions->ExportBlob = view->BlobBox()->Checked();
  FOptions->ExportClob = view->ClobBox()->Checked();
}

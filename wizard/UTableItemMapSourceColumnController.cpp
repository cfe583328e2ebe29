#include "UTableItemMapSourceColumnController.h"

#include "UCheckedCast.h"
#include "UDBDictionary.h"
#include "UDBObjectFactory.h"
#include "UIGrids.h"
#include "UItemMapOptions.h"
#include "USchemaChoiceOptions.h"
#include "USourceOptions.h"
#include "USourceSchemaOptions.h"
#include "UViewDataForm.h"

void TTableItemMapSourceColumnView::SetupColumns() {
  ItemGrid()->OnButtonClick = [this](int col, int row) {
    if (col != ItemColumn) return;
    // The row of the pressed button is the one whose table is shown.
    ItemGrid()->SetSelectedRow(row);
    ViewItemData();
  };
}

void TTableItemMapSourceColumnView::ViewItemData() {
  const int row = ItemGrid()->SelectedRow();
  if (row < 0 || row >= ItemGrid()->RowCount()) return;
  // The listed tables are those of the source set's schema: an unqualified
  // name would show a table of the same name in the connection's default
  // schema, or fail.
  // Asked at the press: a wizard is made before a connection need exist.
  TDBDictionary* dictionary = RequireSourceDBObjectFactory().GetDBDictionary();
  const std::string sql = dictionary->GetSelectSql(SchemaOf ? SchemaOf() : std::string(), GetItemName(row));
  auto form = std::make_unique<TViewDataForm>();
  form->SetFactory(&RequireSourceDBObjectFactory());
  form->ShowSql(sql);
}

void TTableItemMapSourceColumnController::InitUI() {
  auto* package = CheckedCast<TItemMapUIPackage>(UIPackage());
  auto view = std::make_unique<TTableItemMapSourceColumnView>(*package);
  view->Setup();
  view->SchemaOf = [this] { return SourceSchema(); };
  SetView(std::move(view));
}

std::string TTableItemMapSourceColumnController::SourceSchema() const {
  auto* sourceSet = NToNItemMapOptions() ? dynamic_cast<TNItemSourceSetOptions*>(NToNItemMapOptions()->SourceSet())
                                         : nullptr;
  auto* choice = sourceSet ? dynamic_cast<TSchemaChoiceOptions*>(&sourceSet->ChoiceOptions()) : nullptr;
  return choice ? choice->SchemaOptions->Schema : std::string();
}

void TFileItemMapDestColumnController::InitUI() {
  auto* package = CheckedCast<TItemMapUIPackage>(UIPackage());
  FNewView = std::make_unique<TFileItemMapDestColumnView>(*package);
  TItemMapDestColumnController::InitUI();
}

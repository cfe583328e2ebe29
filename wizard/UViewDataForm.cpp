#include "UViewDataForm.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UDBDictionary.h"
#include "UDBObjectFactory.h"
#include "UDBQuery.h"
#include "UIDataGrid.h"
#include "UQueryRowSource.h"

TViewDataForm::TViewDataForm() : TUIForm("ViewDataForm"), FQuery(std::make_unique<TDBQuery>()) {
  SetCaption("View Data");
  FQuery->SetFetchRows(FetchRows);
  FQuery->TrimFixedChar = false;
  // The viewer waits on the user, not on the database: it reads a block only
  // when the grid shows it.
  FQuery->Odbc().SetReadAhead(false);

  auto* layout = new QVBoxLayout(Widget());
  auto* top = new QHBoxLayout();
  FNavigator = &Add<TUIDBNavigator>("dbnvgr1");
  FCount = &Add<TUILabel>("txtCount");
  top->addWidget(FNavigator->Widget());
  top->addSpacing(12);
  top->addWidget(FCount->Widget(), 1);
  layout->addLayout(top);
  FGrid = &Add<TUIDataGrid>("grdData");
  FNavigator->SetGrid(FGrid);
  layout->addWidget(FGrid->Widget(), 1);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  auto& close = Add<TUIButton>("btnClose");
  close.SetCaption("Close");
  close.SetCancel(true);
  close.OnClick.Code = [this](TObject*) { Close(mrCancel); };
  bottom->addWidget(close.Widget());
  layout->addLayout(bottom);
  Widget()->resize(760, 480);
}

TViewDataForm::~TViewDataForm() {
  // The grid's source reads through the query: it goes first.
  FGrid->Close();
}

void TViewDataForm::SetFactory(TDBObjectFactory* factory) {
  FFactory = factory;
  FQuery->SetConnection(factory ? factory->GetConnection() : nullptr);
}

void TViewDataForm::OpenSql(const std::string& sql) {
  CloseQuery();
  FQuery->SQL = sql;
  TDBDictionary* dictionary = FFactory ? FFactory->GetDBDictionary() : nullptr;
  FQuery->QueryRecCount = dictionary && dictionary->SupportsQueryRecCount(sql);
  FCount->SetCaption("");
  FGrid->Open(std::make_unique<TQueryRowSource>(*FQuery), FetchRows);
  const long count = FGrid->Model().RecordCount();
  if (FQuery->QueryRecCount && count >= 0) FCount->SetCaption(std::to_string(count) + " Records");
  FGrid->CapColumnWidths(MaxColumnWidth);
}

void TViewDataForm::ShowSql(const std::string& sql) {
  OpenSql(sql);
  struct TCloser {
    TViewDataForm* Form;
    ~TCloser() { Form->CloseQuery(); }
  } closer{this};
  // Centred on the window it was opened from.
  if (QWidget* from = QApplication::activeWindow()) {
    QRect frame = Widget()->frameGeometry();
    frame.moveCenter(from->frameGeometry().center());
    Widget()->move(frame.topLeft());
  }
  ShowModal();
}

void TViewDataForm::CloseQuery() { FGrid->Close(); }

std::string TViewDataForm::CountText() const { return FCount->Caption(); }

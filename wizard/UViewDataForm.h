#pragma once
// The "View Data" window: the rows of one SQL statement in a grid that reads
// them 50 at a time as they are shown, with their count when the database
// can give it.
#include <memory>
#include <string>

#include "UIForm.h"

class TDBObjectFactory;
class TDBQuery;
class TUIDataGrid;
class TUIDBNavigator;

class TViewDataForm : public TUIForm {
public:
  TViewDataForm();
  ~TViewDataForm() override;

  // The database whose connection the query uses.
  void SetFactory(TDBObjectFactory* factory);
  TDBObjectFactory* Factory() const { return FFactory; }
  // Runs the statement and shows it modally; the query is closed when the
  // window closes. A statement that cannot be run raises.
  void ShowSql(const std::string& sql);
  // ShowSql without the modal showing: runs the statement, shows the count
  // and the first rows.
  void OpenSql(const std::string& sql);
  void CloseQuery();

  TDBQuery& Query() const { return *FQuery; } // "qrySql"
  TUIDataGrid& Grid() const { return *FGrid; }
  std::string CountText() const;

  static constexpr int FetchRows = 50;
  static constexpr int MaxColumnWidth = 200;

private:
  TDBObjectFactory* FFactory = nullptr;
  std::unique_ptr<TDBQuery> FQuery;
  TUIDataGrid* FGrid = nullptr;
  TUIDBNavigator* FNavigator = nullptr;
  TUILabel* FCount = nullptr;
};

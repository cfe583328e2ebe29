#pragma once
// The column map of a wizard: a grid with one row per source column in which
// the user chooses the columns to export and gives each its destination name,
// date format and NullIf text. The chosen columns and the MapColumns switch
// live in the source options, the destination fields in the destination options.
#include <string>
#include <vector>

#include "UDataConvertController.h"
#include "UDataConvertView.h"
#include "UStringList.h"
#include "UUIPackage.h"

class TSourceOptions;
class TDestOptions;
class TUICheckBox;
class TUITypedGrid;
class TUIButton;

class TFieldMapUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUICheckBox* MapColumnsCheck = nullptr; // optional: the many-tables page has it
  TUITypedGrid* FieldGrid = nullptr;
  TUIButton* SelectAllButton = nullptr;
  TUIButton* SelectNoneButton = nullptr;
};

// Grid columns: 0 include, 1 source column, 2 destination column, 3 date
// format, 4 NullIf, and on some pages 5 IsNumeric.
class TFieldMapView : public TDataConvertView {
public:
  enum { colInclude, colSourceColumn, colDestColumn, colDateFormat, colNullIf, colIsNumeric };
  explicit TFieldMapView(TFieldMapUIPackage& package);

  bool Validate() override;
  virtual void AfterDateFormatsSet() {}
  virtual std::string GetDestName(int row) = 0;
  virtual void SetDestName(int row, const std::string& name) = 0;
  virtual bool GetIsNumeric(int row) { return (void)row, false; }
  virtual void SetIsNumeric(int row, bool value) { (void)row, (void)value; }

  bool GetRowChecked(int row) const;
  void SetRowChecked(int row, bool value);
  std::string GetSourceField(int row) const;
  void SetSourceField(int row, const std::string& name);
  std::string GetRowDateFormat(int row) const;
  void SetRowDateFormat(int row, const std::string& format);
  std::string GetRowNullIf(int row) const;
  void SetRowNullIf(int row, const std::string& text);
  int GetRowCount() const;
  void SetRowCount(int count);
  // The check box's state; true on pages without one.
  bool IsMapColumns() const;
  void SetMapColumns(bool value);
  void SetAllChecked(bool value);
  // The indexes of the checked rows, in decimal.
  TStringList GetCheckedRows() const;
  // An empty list hides the date-format column.
  void SetDateFormats(const std::vector<std::string>& formats);
  void HideDateFormatColumn();
  void HideNullIfColumn();

  TUICheckBox* MapColumnsCheck() const { return FMapColumnsCheck; }
  TUITypedGrid& FieldGrid() const { return *FFieldGrid; }
  // Set by the file column map: included rows may leave the destination name empty.
  bool AllowEmptyDestNames = false;

private:
  void ShowGrid(bool value);
  bool Fail(const std::string& message, int row);

  TUICheckBox* FMapColumnsCheck;
  TUITypedGrid* FFieldGrid;
  TUIButton* FSelectAllButton;
  TUIButton* FSelectNoneButton;
};

class TFieldMapController : public TDataConvertController {
public:
  void UIToOptions() override;
  void OptionsToUI() override;

  // The source whose columns are mapped; not owned.
  void SetSourceOptions(TSourceOptions* options) { FSourceOptions = options; }
  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  TDestOptions* DestOptions() const { return FDestOptions; }
  TFieldMapView* FieldMapView() const { return static_cast<TFieldMapView*>(View()); }

  // The date format proposed for a column (its index is the row's) from the source's sample rows.
  virtual std::string GetDateFormat(const std::string& columnName, int row);
  virtual void FillDefaultMap() {}
  virtual void AfterFillDefaultMap() {}
  virtual void SetDestOptions(TDestOptions* options);
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;

  void ShowDateFormats();
  void ProposeDateFormat(const std::string& columnName, int row);
  void ProposeIsNumeric(const std::string& columnName, int row);
  // Full stops, colons and backslashes become "_".
  static std::string MakeSafeFieldName(const std::string& name);

private:
  TSourceOptions* FSourceOptions = nullptr;
  TDestOptions* FDestOptions = nullptr;
};

#pragma once
// One way of writing the records of a database writer: the writer hands each
// value and each finished row to its executor.
#include <optional>
#include <string>
#include <vector>

#include "UFieldType.h"
#include "UObject.h"

class TDBQuery;
class TOdbcStatement;
class TSqlCreator;

class TDBWriteExecutor : public TObject {
public:
  virtual void Prepare() {}
  virtual void Finish() {}
  virtual void ExecuteRow(int rowIndex) { (void)rowIndex; }
  virtual void SetValue(int rowIndex, int columnIndex, const std::string& text) {
    (void)rowIndex;
    (void)columnIndex;
    (void)text;
  }
  virtual void SetDataSet(TDBQuery* dataSet) { FDataSet = dataSet; }

  void SetSqlCreator(TSqlCreator* creator) { FSqlCreator = creator; }
  void SetFieldNames(const std::vector<std::string>* names) { FFieldNames = names; }
  int BatchSize() const { return FBatchSize; }
  // The SQL type code a parameter of a field type is bound with.
  static short ParamSqlType(TFieldType type);

protected:
  // The value of column i as the typed-parameter executors bind it: the text
  // a parameter of the field's type takes, or nothing for NULL. A value that
  // does not convert raises the class name + ".SetValue " + the field name,
  // CR LF and the conversion's message. The loader parses dates itself.
  std::optional<std::string> ConvertValue(int columnIndex, const std::string& text, bool forLoader = false);
  // The statement's text, CR LF and the error text: how every executor
  // reports a statement the database refused.
  [[noreturn]] static void RaiseStatementError(const std::string& sql, const std::string& message);
  const std::string& FieldName(int i) const { return (*FFieldNames)[static_cast<std::size_t>(i)]; }
  int FieldCount() const { return static_cast<int>(FFieldNames->size()); }
  // Prepares a statement whose parameters are the generator's parameter
  // names, for arrays of the given size; a parameter inside an expression
  // (a date function) is bound as text, a plain one with its field's type.
  // Returns the positional text that was prepared.
  std::string PrepareParamStatement(TOdbcStatement& statement, const std::string& sql, int arraySize);
  // Puts a value (nothing for NULL) into every parameter of the column.
  void BindValue(TOdbcStatement& statement, int row, int column, const std::optional<std::string>& value);

  TDBQuery* FDataSet = nullptr;
  int FBatchSize = 0;
  const std::vector<std::string>* FFieldNames = nullptr;
  TSqlCreator* FSqlCreator = nullptr;
  // Parameter positions of each column.
  std::vector<std::vector<int>> FParamPositions;
};

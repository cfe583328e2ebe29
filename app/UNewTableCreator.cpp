/*
 * Connects a create-table command to its helper, the dictionary and the creator for the factory's
 * database kind, runs it or hands it to OnShow, and keeps the resulting table name.
 */
#include "UNewTableCreator.h"

#include <memory>

#include "UCreateTableCommand.h"
#include "UDBObjectFactory.h"
#include "UTableCreateHelper.h"

bool TNewTableCreator::Execute() {
  auto command = std::make_unique<TCreateTableCommand>();
  auto helper = std::make_unique<TTableCreateHelper>();
  command->SetDictionary(FFactory->GetDBDictionary());
  command->SetHelper(helper.get());
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator(FFactory->GetDBType());
  creator->SetSqlExecutor(FFactory->GetSqlExecutor());
  command->SetTableCreator(creator.get());
  helper->TableName.clear();
  bool created;
  if (OnShow) {
    command->Prepare();
    created = OnShow(*command);
  } else {
    created = command->Execute();
  }
  // Read before the reset below, because the command holds the name.
  FTableName = command->GetTableName();
  // The command and its dialog go before the creator they point to.
  command.reset();
  return created;
}

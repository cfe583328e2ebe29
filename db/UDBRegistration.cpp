/*
 * Enters the DB2 classes, the generic reader and the source option classes in the TRttiUtil
 * registry through a single call. Nothing is created here; each line only makes one type known to
 * the registry.
 */
#include "UDBRegistration.h"

#include "UDB2DBDictionary.h"
#include "UDB2DBHelper.h"
#include "UDB2DBLogonOption.h"
#include "UDB2DateFormatParser.h"
#include "UDB2Reader.h"
#include "UDB2TableCreator.h"
#include "UDB2Writer.h"
#include "ULobConvertOptions.h"
#include "UQuerySourceOptions.h"
#include "URttiUtil.h"
#include "USchemaChoiceOptions.h"
#include "USourceItemsOptions.h"
#include "USourceQueryOptions.h"
#include "USourceSchemaOptions.h"
#include "USourceTableOptions.h"
#include "UTableItemMapSourceColumnOptions.h"
#include "UTableSourceOptions.h"
#include "UUniDBReader.h"

// Call this before the first session file or database kind is resolved, because a class can be
// created by name only once it is registered. A new class that is to be created that way needs its
// own line here.
void RegisterDBClasses() {
  TRttiUtil::RegisterClass<TDB2DBLogonOption>();
  TRttiUtil::RegisterClass<TDB2TableCreator>();
  TRttiUtil::RegisterClass<TDB2DBHelper>();
  TRttiUtil::RegisterClass<TDB2DBDictionary>();
  TRttiUtil::RegisterClass<TUniDBReader>();
  TRttiUtil::RegisterClass<TDB2Reader>();
  TRttiUtil::RegisterClass<TDB2Writer>();
  TRttiUtil::RegisterClass<TDB2DateFormatParser>();
  TRttiUtil::RegisterClass<TSourceTableOptions>();
  TRttiUtil::RegisterClass<TTableSourceOptions>();
  TRttiUtil::RegisterClass<TSourceSchemaOptions>();
  TRttiUtil::RegisterClass<TSchemaChoiceOptions>();
  TRttiUtil::RegisterClass<TSourceItemsOptions>();
  TRttiUtil::RegisterClass<TSourceQueryOptions>();
  TRttiUtil::RegisterClass<TQuerySourceOptions>();
  TRttiUtil::RegisterClass<TTableItemMapSourceColumnOptions>();
  TRttiUtil::RegisterClass<TLobConvertOptions>();
}

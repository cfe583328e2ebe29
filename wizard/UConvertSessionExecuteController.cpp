/*
 * Runs a conversion session from the run page and connects the executor to the page's outputers.
 * SetSession and InitUI have to come before Execute: one supplies the session that Run reads, the
 * other binds the progress controls. Execute first makes sure of the database connections and does
 * nothing more when one fails. The variant for several items adds a batch outputer, chosen by what
 * its package found on the page.
 */
#include "UConvertSessionExecuteController.h"

#include <QGuiApplication>

#include "UConvertExecuteUIPackage.h"
#include "UConvertOutputers.h"
#include "UConvertSession.h"
#include "UConvertSessionExecutor.h"
#include "UDBObjectFactory.h"
#include "UDataConvertModel.h"
#include "UItemMapController.h"
#include "URttiUtil.h"

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : FExecutor(std::make_unique<TConvertSessionExecutor>()), FOutputer(std::make_unique<TProgressConvertOutputer>()) {
  FExecutor->SetOutputer(FOutputer.get());
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
  FSession = session;
  FExecutor->SetSession(session);
}

void TConvertSessionExecuteController::InitUI() {
  TConvertExecuteUIPackage& package = *TRttiUtil::Cast<TConvertExecuteUIPackage>(UIPackage());
  TOutputUIPackage& output = package.OutputUIPackage();
  FOutputer->Bind(output.pbConvert, output.lblMessage, output.memOutput, output.lblPercent, output.lblNotify);
}

void TConvertSessionExecuteController::Execute() {
  if (CheckLogon()) Run();
}

bool TConvertSessionExecuteController::CheckLogon() {
  if (!SourceDBObjectFactory) return true;
  if (!SourceDBObjectFactory->GetDBLogon()->EnsureConnected()) return false;
  // One factory serving both sides is checked only once.
  if (TargetDBObjectFactory && TargetDBObjectFactory != SourceDBObjectFactory)
    return TargetDBObjectFactory->GetDBLogon()->EnsureConnected();
  return true;
}

void TConvertSessionExecuteController::Run() {
  FOutputer->SetLogFile(FSession->MiscOptions().LogFile);
  // Clearing comes before the first line, which it would otherwise wipe, and the log file is set
  // before both.
  FOutputer->Clear();
  FOutputer->Output("Converting...");
  FExecutor->Execute();
}

void TConvertSessionExecuteController::Stop() {
  FExecutor->Stop();
  QGuiApplication::setApplicationDisplayName("StrovixConvert Stop");
}

TNItemConvertSessionExecuteController::TNItemConvertSessionExecuteController() = default;

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() {
  // FBatchOutputer is destroyed before the base class's executor, which must not keep a pointer to
  // it.
  Executor().SetBatchOutputer(nullptr);
}

void TNItemConvertSessionExecuteController::InitUI() {
  TNItemConvertExecuteUIPackage& package = *TRttiUtil::Cast<TNItemConvertExecuteUIPackage>(UIPackage());
  if (package.UsesGrid()) {
    auto grid = std::make_unique<TGridBatchOutputer>();
    // Without a configuration the columns stay at -1.
    if (const TItemMapColumnConfig* c = package.GridUIPackage().ColumnConfig)
      grid->SetColumns(c->SourceItemColumn, c->ResultColumn, c->RowsColumn, c->DestItemColumn);
    grid->SetGrid(package.GridUIPackage().grdTables);
    FBatchOutputer = std::move(grid);
  } else {
    auto progress = std::make_unique<TProgressBatchOutputer>();
    TProgressBatchOutputUIPackage& p = package.ProgressUIPackage();
    // Reads the session, so SetSession must precede InitUI when the page has no grid.
    progress->Bind(p.pbBatch, p.lblBatchMessage, GetSetItemsWord(Session()->ConvertTypeOptions().SourceType),
                   p.lblBatchPercent, p.lblBatchNotify);
    FBatchOutputer = std::move(progress);
  }
  Executor().SetBatchOutputer(FBatchOutputer.get());
  TConvertSessionExecuteController::InitUI();
}

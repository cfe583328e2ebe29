// The wizards' own pages: summary, item map, open URL, the run page half-way
// through a run over several tables, and the Save Session dialog.
#include <QLabel>

#include "UConvertDlg.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertOutputers.h"
#include "UConvertStatus.h"
#include "UIControls.h"
#include "UIGrids.h"
#include "UItemMapDlg.h"
#include "UOpenUrlDlg.h"
#include "URttiUtil.h"
#include "USessionSaveDlg.h"
#include "USummaryDlg.h"
#include "UUIUtil.h"
#include "WindowShots.h"

namespace {
const TWizardSteps OneToOne = {
    {"Source", "Open Source"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}};
const TWizardSteps ManyToMany = {{"Open Source", "Open Source Set"},
                                 {"Target", "Set Target Set"},
                                 {"Map", "Map Items"},
                                 {"Summary", "Summary"},
                                 {"Convert", "Convert Data"}};

template <typename T>
T& Control(TComponent& form, const char* name) {
  return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(form, name));
}

template <typename Page>
std::unique_ptr<Page> SummaryPage(bool part) {
  auto page = std::make_unique<Page>(nullptr);
  SetWizardSteps(*page, OneToOne, 2);
  Control<TUIMemo>(*page, "memSummary")
      .SetText("From : DB2 SAMPLE: DEMO.ORDERS\nTo : File: /home/user/Documents/orders.xlsx Sheet: ORDERS");
  if (part) {
    // The preview shows the first rows under the destination's column names,
    // as the grid preview fills it when the page opens.
    auto& preview = Control<TUIStringGrid>(*page, "grdPreview");
    const char* captions[] = {"", "ORDER_ID", "CUSTOMER", "ORDERED_ON", "AMOUNT"};
    const char* rows[][4] = {{"1001", "Anna M\u00fcller", "2024-03-10", "120.50"},
                             {"1002", "Bernd Ott", "2024-03-11", "87.00"},
                             {"1003", "Carla Diaz", "2024-03-12", "310.25"}};
    preview.SetColCount(5);
    for (int c = 0; c < 5; ++c) {
      preview.SetCaption(c, captions[c]);
      preview.SetColWidth(c, c == 0 ? 20 : 90);
    }
    preview.SetRowCount(3);
    for (int r = 0; r < 3; ++r) {
      preview.SetCell(0, r, std::to_string(r + 1));
      for (int c = 0; c < 4; ++c) preview.SetCell(c + 1, r, rows[r][c]);
    }
    Control<TUIComboBox>(*page, "cbbConvertRows").SetText("Part");
    Control<TUISpinEdit>(*page, "edtConvertRows").SetVisible(true);
    Control<TUISpinEdit>(*page, "edtConvertRows").SetValue(5000);
    Control<TUISpinEdit>(*page, "edtSkipRows").SetValue(10);
  } else {
    Control<TUISpinEdit>(*page, "edtSkipRows").SetVisible(false);
    Control<TUILabel>(*page, "lblSkipRows").SetVisible(false);
  }
  Control<TUIFileNameEdit>(*page, "edtLogFile").SetText("/home/user/.local/share/Strovix/20261213.log");
  return page;
}

// A run page of a many-tables wizard, half-way through its third table.
struct TRunShot {
  std::unique_ptr<TOutputAllDlg> Page = std::make_unique<TOutputAllDlg>(nullptr);
  TNItemConvertExecuteUIPackage Package;
  TProgressConvertOutputer Outputer;
  TProgressBatchOutputer Batch;
  QWidget* Widget() const { return Page->Widget(); }
};

std::unique_ptr<TRunShot> RunPage() {
  auto shot = std::make_unique<TRunShot>();
  SetWizardSteps(*shot->Page, ManyToMany, 4);
  shot->Package.Bind(*shot->Page);
  shot->Package.SetViewCaption();
  TOutputUIPackage& o = shot->Package.OutputUIPackage();
  shot->Outputer.Bind(o.pbConvert, o.lblMessage, o.memOutput, o.lblPercent, o.lblNotify);
  TProgressBatchOutputUIPackage& b = shot->Package.ProgressUIPackage();
  shot->Batch.Bind(b.pbBatch, b.lblBatchMessage, "tables", b.lblBatchPercent, b.lblBatchNotify);
  shot->Page->BeginRun();
  return shot;
}

void RunHalfWay(TRunShot& shot) {
  shot.Outputer.Clear();
  for (const char* line : {"Converting...", "Source: DEMO.CUSTOMERS", "Destination: customers.xlsx, Sheet CUSTOMERS",
                           "12000 records,    Elapsed: 00:00:02.    ", "Source: DEMO.ORDERS",
                           "Destination: orders.xlsx, Sheet ORDERS", "980000 records,    Elapsed: 00:00:41.    ",
                           "Source: DEMO.ORDER_LINES", "Destination: order_lines.xlsx, Sheet ORDER_LINES"})
    shot.Outputer.Output(line);
  shot.Batch.ResetBatch();
  shot.Batch.SetBatchItemCount(5);
  // The run began 43 seconds ago.
  shot.Batch.Monitor().StartTick = TConvertStatus::Tick() - 43000;
  for (const char* t : {"CUSTOMERS", "ORDERS"}) {
    shot.Batch.LocateItem(t);
    shot.Batch.SetItemDestName(t);
    shot.Batch.SetItemResult(TItemResult::Success);
  }
  TGUIProgressMonitor& m = shot.Outputer.Monitor();
  m.MinIntervalMs = 0;
  // Forty seconds into the table.
  m.StartTick = TConvertStatus::Tick() - 40000;
  m.SetMax(2400000);
  m.SetStep(100);
  m.Progress(1046800);
}

std::unique_ptr<TItemMapDlg> ItemMapPage() {
  auto page = std::make_unique<TItemMapDlg>(nullptr);
  SetWizardSteps(*page, ManyToMany, 2);
  auto& grid = Control<TUITypedGrid>(*page, "grdTables");
  const char* tables[] = {"DEMO.CUSTOMERS", "DEMO.ORDERS", "DEMO.ORDER_LINES", "DEMO.PRODUCTS"};
  grid.SetRowCount(4);
  for (int r = 0; r < 4; ++r) {
    grid.SetChecked(0, r, r != 3);
    grid.SetCell(1, r, tables[r]);
    grid.SetCell(2, r, std::string(tables[r]).substr(5));
    grid.SetCell(3, r, "...");
  }
  return page;
}

std::unique_ptr<TOpenUrlDlg> OpenUrlPage() {
  auto page = std::make_unique<TOpenUrlDlg>(nullptr);
  SetWizardSteps(*page, {{"Url", "Open Url"}, {"Source", "Config Source"}, {"Target", "Set Target"},
                         {"Summary", "Summary"}, {"Convert", "Convert Data"}},
                 0);
  page->SetSourceType("Csv");
  Control<TUIEdit>(*page, "edtUrl").SetText("https://example.org/exports/orders.csv?month=11");
  page->SetSaveToFile("/home/user/.local/share/Strovix/orders.csv");
  return page;
}

std::unique_ptr<TSessionSaveDlg> SaveDialog() {
  auto dialog = std::make_unique<TSessionSaveDlg>();
  dialog->SetDescription("Save Session (From : DB2 SAMPLE: DEMO.ORDERS  To : File: /home/user/Documents/orders.xlsx "
                         "Sheet: ORDERS)");
  dialog->SessionFileEdit().SetText("/home/user/Documents/Strovix/orders.uld");
  return dialog;
}

const TShotRegistrar SummaryShot("WizardSummaryPage", [] { return TShotWindow::Of(SummaryPage<TSimpleSummaryDlg>(false)); });
const TShotRegistrar PreviewSummaryShot("WizardPreviewSummaryPage",
                                        [] { return TShotWindow::Of(SummaryPage<TPreviewSummaryDlg>(true)); });
const TShotRegistrar ItemMapShot("WizardItemMapPage", [] { return TShotWindow::Of(ItemMapPage()); });
const TShotRegistrar OpenUrlShot("WizardOpenUrlPage", [] { return TShotWindow::Of(OpenUrlPage()); });
const TShotRegistrar SaveShot("SessionSaveDialog", [] { return TShotWindow::Of(SaveDialog()); });
const TShotRegistrar RunShot("WizardRunPageMidRun", [] {
  TShotWindow w = TShotWindow::Of(RunPage());
  auto* shot = static_cast<TRunShot*>(w.Keep.get());
  w.AfterShow = [shot] { RunHalfWay(*shot); };
  return w;
});
} // namespace

/*
 * Builds the page on which an export runs and switches its buttons as the run starts and ends. The
 * constructor creates the buttons, one or two progress displays and the read-only output memo
 * under fixed names, by which the UI packages look them up afterwards. Clicks are passed on to the
 * events set by the page's user, so the page itself knows nothing of sessions. BeginRun and EndRun
 * are meant to bracket a run, and the two dialog classes differ only in their name and the batch
 * display.
 */
#include "UConvertDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "UIControls.h"

namespace {
void WordWrap(TUILabel& label) { static_cast<QLabel*>(label.Widget())->setWordWrap(true); }
} // namespace

TConvertDlg::TConvertDlg(TComponent* owner, const std::string& name, bool batchProgress)
    : TWizardDlg(owner, name, false) {
  FBack = &AddButton("btnBack", "Back");
  FStop = &AddButton("btnStop", "Stop");
  FStop->SetEnabled(false);
  FClose = &AddButton("btnClose", "Close");
  FClose->Widget()->setToolTip("Close wizard and see import results");
  FSaveConfig = &AddButton("btnSaveConfig", "Save Session");
  FView = &AddButton("btnView", "View");
  FView->SetEnabled(false);
  FBack->OnClick = TNotifyEvent{[this](TObject*) { btnBackClick(); }, this};
  FStop->OnClick = TNotifyEvent{[this](TObject*) { btnStopClick(); }, this};
  FClose->OnClick = TNotifyEvent{[this](TObject*) { btnCloseClick(); }, this};
  FSaveConfig->OnClick = TNotifyEvent{[this](TObject*) { btnSaveConfigClick(); }, this};
  FView->OnClick = TNotifyEvent{[this](TObject*) { btnViewClick(); }, this};

  QWidget* work = WorkArea();
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(0, 0, 0, 0);
  // Next free grid row; the lambda advances it, so the order of the calls is the order on the
  // page.
  int row = 0;
  // One progress display: notice, bar with its percentage, message.
  auto progress = [&](const char* notify, const char* bar, const char* percent, const char* message) {
    auto& n = Add<TUILabel>(notify, work);
    WordWrap(n);
    grid->addWidget(n.Widget(), row++, 0, 1, 2);
    auto& b = Add<TUIProgressBar>(bar, work);
    // The percentage has a label of its own.
    static_cast<QProgressBar*>(b.Widget())->setTextVisible(false);
    grid->addWidget(b.Widget(), row, 0);
    auto& p = Add<TUILabel>(percent, work);
    p.Widget()->setMinimumWidth(48);
    grid->addWidget(p.Widget(), row++, 1);
    auto& m = Add<TUILabel>(message, work);
    WordWrap(m);
    grid->addWidget(m.Widget(), row++, 0, 1, 2);
  };
  // Called first so that the display over the items sits above the one of the current item.
  if (batchProgress) progress("lblBatchNotify", "pbBatch", "lblBatchPercent", "lblBatchMessage");
  progress("lblNotify", "pbConvert", "lblPercent", "lblMessage");
  auto& output = Add<TUILabel>("lblOutput", work);
  output.SetCaption("Output");
  grid->addWidget(output.Widget(), row++, 0, 1, 2);
  FOutput = &Add<TUIMemo>("memOutput", work);
  auto* memo = static_cast<QPlainTextEdit*>(FOutput->Widget());
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setReadOnly(true);
  grid->addWidget(FOutput->Widget(), row, 0, 1, 2);
  // Only the memo's row stretches, so extra height goes to the output lines.
  grid->setRowStretch(row, 1);
}

void TConvertDlg::BeginRun() {
  for (TUIButton* b : {FBack, FClose, FSaveConfig, FView}) b->SetEnabled(false);
  FStop->SetEnabled(true);
}

void TConvertDlg::EndRun(bool hasOutput) {
  for (TUIButton* b : {FBack, FClose, FSaveConfig}) b->SetEnabled(true);
  FView->SetEnabled(hasOutput);
  FStop->SetEnabled(false);
}

void TConvertDlg::AddOutputLine(const std::string& line) {
  static_cast<QPlainTextEdit*>(FOutput->Widget())->appendPlainText(QString::fromStdString(line));
}

void TConvertDlg::btnStopClick() {
  // The run says "Stopped" in the output (and its log) itself.
  OnStop(this);
  // Close is enabled at once, without waiting for EndRun; OnCloseQuery can still refuse the click.
  FClose->SetEnabled(true);
}

void TConvertDlg::btnSaveConfigClick() { OnSaveSession(this); }
void TConvertDlg::btnViewClick() { OnViewOutput(this); }

void TConvertDlg::btnCloseClick() {
  // Starts true, so a handler that leaves it alone lets the page close with mrCancel.
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (canClose) Close(mrCancel);
}

TOutputDlg::TOutputDlg(TComponent* owner) : TConvertDlg(owner, "OutputDlg", false) {}
TOutputAllDlg::TOutputAllDlg(TComponent* owner) : TConvertDlg(owner, "OutputAllDlg", true) {}

/*
 * Builds the summary pages: a read-only memo for the session's description above the fields for
 * the rows to convert, the rows to skip, the errors to allow and the log file. Both concrete forms
 * run through one constructor, which takes the form's name and whether a preview grid goes in
 * between. ShowSummary finds the memo by name, so a form derived from TSummaryDlg has to provide
 * "memSummary".
 */
#include "USummaryDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QHeaderView>

#include "UConvertSession.h"
#include "UIControls.h"
#include "UIGrids.h"
#include "UUIUtil.h"
#include "URttiUtil.h"

void TSummaryDlg::ShowSummary(TConvertSession& session) {
  TRttiUtil::Cast<TUIMemo>(UUIUtil::GetComponent(*this, "memSummary"))->SetText(session.GetDescription());
}

TSimpleSummaryDlg::TSimpleSummaryDlg(TComponent* owner) : TSimpleSummaryDlg(owner, "SimpleSummaryDlg", false) {}

TSimpleSummaryDlg::TSimpleSummaryDlg(TComponent* owner, const std::string& name, bool withPreview)
    : TSummaryDlg(owner, name) {
  QWidget* work = WorkArea();
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(0, 0, 0, 0);
  auto label = [&](const char* name, const char* caption) {
    auto& l = Add<TUILabel>(name, work);
    l.SetCaption(caption);
    return l.Widget();
  };
  // Counts the grid rows as they are used, so the fields move down when there is a preview:
  // "Convert Rows" lands in row 2 without it and in row 4 with it.
  int row = 0;
  grid->addWidget(label("lblSummary", "Summary"), row++, 0, 1, 4);
  auto& summary = Add<TUIMemo>("memSummary", work);
  summary.SetReadOnly(true);
  grid->addWidget(summary.Widget(), row++, 0, 1, 4);
  grid->setRowStretch(1, 1);
  if (withPreview) {
    grid->addWidget(label("lblPreview", "Preview"), row++, 0, 1, 4);
    auto& preview = Add<TUIStringGrid>("grdPreview", work);
    preview.SetColCount(2);
    preview.SetRowCount(1);
    auto* table = static_cast<QTableWidget*>(preview.Widget());
    table->horizontalHeader()->setDefaultSectionSize(16);
    table->verticalHeader()->setDefaultSectionSize(16);
    // The counter stays on the preview's row, 3, until the stretch is set on that row too. Memo
    // and preview have equal stretch and share the spare height.
    grid->addWidget(preview.Widget(), row, 0, 1, 4);
    grid->setRowStretch(row++, 1);
  }

  grid->addWidget(label("lblConvertRows", "Convert Rows "), row, 0);
  auto& rowsType = Add<TUIComboBox>("cbbConvertRows", work);
  rowsType.SetItems({"All", "Part"});
  rowsType.SetItemIndex(0);
  grid->addWidget(rowsType.Widget(), row, 1);
  auto& convertRows = Add<TUISpinEdit>("edtConvertRows", work);
  convertRows.SetMinValue(0);
  // Hidden to match "All", the entry selected at the start.
  convertRows.SetVisible(false);
  grid->addWidget(convertRows.Widget(), row, 2);
  ++row;
  grid->addWidget(label("lblSkipRows", "Skip Rows"), row, 0);
  auto& skipRows = Add<TUISpinEdit>("edtSkipRows", work);
  skipRows.SetMinValue(0);
  grid->addWidget(skipRows.Widget(), row, 1);
  ++row;
  grid->addWidget(label("lblErrorsToAllow", "Errors to allow"), row, 0);
  auto& errors = Add<TUISpinEdit>("edtErrorsToAllow", work);
  errors.SetMinValue(0);
  grid->addWidget(errors.Widget(), row, 1);
  ++row;
  grid->addWidget(label("lblLogFile", "Log File"), row, 0);
  auto& logFile = Add<TUIFileNameEdit>("edtLogFile", work);
  logFile.DialogKind = TUIFileNameEdit::dkSave;
  logFile.Filter = "Log File(*.log)|*.log|All Files(*.*)|*.*";
  logFile.DefaultExt = "log";
  grid->addWidget(logFile.Widget(), row, 1, 1, 3);
  // Column 3 takes the spare width, so the number fields stay narrow while the memo, the preview
  // and the log file, which span it, reach the right edge.
  grid->setColumnStretch(3, 1);
}

TPreviewSummaryDlg::TPreviewSummaryDlg(TComponent* owner) : TSimpleSummaryDlg(owner, "PreviewSummaryDlg", true) {}

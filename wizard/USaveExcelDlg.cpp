/*
 * Builds the page on which the user names the workbook, the sheet and the columns of an export.
 * The constructor does all the work: it makes the controls and places them in one grid layout of
 * four columns and seven rows. It gives them starting values only and attaches no handlers.
 */
#include "USaveExcelDlg.h"

#include <QDialog>
#include <QGridLayout>

#include "UDestPageControls.h"
#include "UIControls.h"
#include "UIGrids.h"

TSaveExcelDlg::TSaveExcelDlg(TComponent* owner) : TWizardDlg(owner, "SaveExcelDlg") {
  QWidget* work = WorkArea();
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(0, 0, 0, 0);
  const int widths[] = {120, 150, 150};
  // Columns 0 to 2 take at least 120 + 150 + 150 = 420 pixels together; only column 3 stretches,
  // so it gets the width left over.
  for (int c = 0; c < 3; ++c) grid->setColumnMinimumWidth(c, widths[c]);
  grid->setColumnStretch(3, 1);
  for (int r = 0; r < 7; ++r) grid->setRowMinimumHeight(r, 30);
  // Row 5 holds the column map and is the only row that stretches: a taller page shows more of the
  // map.
  grid->setRowStretch(5, 1);
  auto label = [&](const char* name, const char* caption) {
    return UDestPageControls::AddLabel(*this, work, name, caption);
  };

  grid->addWidget(label("Label3", "Filename:"), 0, 0);
  auto& file = Add<TUIFileNameEdit>("edtDataFile", work);
  file.DefaultExt = "xls";
  file.Filter = "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx";
  file.DialogKind = TUIFileNameEdit::dkSave;
  // Up to the stretching column: the name grows with the page.
  grid->addWidget(file.Widget(), 0, 1, 1, 3);

  auto& replace = Add<TUICheckBox>("chkNewFile", work);
  replace.SetCaption("Replace Existing File");
  // Starts disabled, so the box cannot be ticked until other code enables it.
  replace.SetEnabled(false);
  grid->addWidget(replace.Widget(), 1, 1);
  QWidget* encodingLabel = label("lblEncoding", "Encoding:");
  // Label and combo are hidden but still made and placed, so showing them needs no change to the
  // layout.
  encodingLabel->setVisible(false);
  grid->addWidget(encodingLabel, 1, 2);
  auto& encoding = UDestPageControls::AddEncodingCombo(*this, work);
  encoding.SetVisible(false);
  grid->addWidget(encoding.Widget(), 1, 3);

  grid->addWidget(label("lblSheet", "Sheet Name:"), 2, 0);
  grid->addWidget(Add<TUIComboBox>("cbbSheetName", work, true).Widget(), 2, 1);
  auto& newSheet = Add<TUIButton>("btnNewSheet", work);
  newSheet.SetCaption("New Sheet");
  grid->addWidget(newSheet.Widget(), 2, 2, Qt::AlignLeft);

  grid->addWidget(label("lblSheetRecords", "Records Per Sheet:"), 3, 0);
  auto& records = Add<TUISpinEdit>("edtRecordsPerSheet", work);
  records.SetValue(65536);
  grid->addWidget(records.Widget(), 3, 1);

  grid->addWidget(label("lbl4", "   Columns Map"), 4, 0, 1, 4);
  grid->addWidget(UDestPageControls::AddFieldGrid(*this, work, false).Widget(), 5, 0, 1, 4);

  auto& all = Add<TUIButton>("btnSelectAll", work);
  all.SetCaption("Select All");
  grid->addWidget(all.Widget(), 6, 0);
  auto& none = Add<TUIButton>("btnSelectNone", work);
  none.SetCaption("Select None");
  grid->addWidget(none.Widget(), 6, 1, Qt::AlignLeft);
  Widget()->resize(900, 600);
}

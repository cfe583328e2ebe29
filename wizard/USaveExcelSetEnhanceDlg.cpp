/*
 * Builds the page that sets how several tables are written to workbooks. One constructor makes the
 * controls and stacks them in nine rows of a three-column grid, from the store type down to the
 * selection buttons. The starting choice is one file per table, in xls format, with 65536 records
 * per sheet.
 */
#include "USaveExcelSetEnhanceDlg.h"

#include <QDialog>
#include <QGridLayout>

#include "UDestPageControls.h"
#include "UIControls.h"
#include "UIGrids.h"

TSaveExcelSetEnhanceDlg::TSaveExcelSetEnhanceDlg(TComponent* owner)
    : TWizardDlg(owner, "SaveExcelSetEnhanceDlg") {
  QWidget* work = WorkArea();
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setColumnMinimumWidth(0, 120);
  grid->setColumnMinimumWidth(1, 300);
  grid->setColumnStretch(2, 1);
  // Minimum heights by row, 240 in all. Row 3 has 0 because its encoding controls are hidden and
  // Qt gives hidden widgets no space, so the row closes up; row 7 has 0 because it stretches and
  // takes the height left over.
  const int heights[] = {50, 30, 30, 0, 40, 30, 30, 0, 30};
  for (int r = 0; r < 9; ++r) grid->setRowMinimumHeight(r, heights[r]);
  grid->setRowStretch(7, 1);
  auto label = [&](const char* name, const char* caption) {
    return UDestPageControls::AddLabel(*this, work, name, caption);
  };

  grid->addWidget(label("lblStoreType", "Store Type:"), 0, 0);
  auto& store = Add<TUIRadioGroup>("rgStoreType", work);
  // The index follows this order: 0 is a file per table, which goes with the data folder below,
  // and 1 is a sheet per table, which goes with the file name.
  store.SetItems({"1 Table 1 File", "1 Table 1 Sheet"});
  store.SetItemIndex(0);
  grid->addWidget(store.Widget(), 0, 1);

  grid->addWidget(label("Label3", "Data Folder:"), 1, 0);
  grid->addWidget(Add<TUIFolderEdit>("edtDataFolder", work).Widget(), 1, 1, 1, 2);

  grid->addWidget(label("lblFile", "File Name:"), 2, 0);
  auto& file = Add<TUIFileNameEdit>("edtDataFile", work);
  // Agrees with the xls entry preselected in the file type group below; change the two together.
  file.DefaultExt = "xls";
  file.Filter = "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx";
  file.DialogKind = TUIFileNameEdit::dkSave;
  grid->addWidget(file.Widget(), 2, 1, 1, 2);

  QWidget* encodingLabel = label("lblEncoding", "Encoding:");
  encodingLabel->setVisible(false);
  grid->addWidget(encodingLabel, 3, 0);
  auto& encoding = UDestPageControls::AddEncodingCombo(*this, work);
  encoding.SetVisible(false);
  grid->addWidget(encoding.Widget(), 3, 1);

  grid->addWidget(label("lbl1", "File Type:"), 4, 0);
  auto& fileType = Add<TUIRadioGroup>("rgFileType", work);
  fileType.SetItems({"Xls (Excel)", "Xlsx (Excel 2007)"});
  fileType.SetItemIndex(0);
  grid->addWidget(fileType.Widget(), 4, 1);

  grid->addWidget(label("lblSheetRecords", "Records Per Sheet:"), 5, 0);
  auto& records = Add<TUISpinEdit>("edtRecordsPerSheet", work);
  records.SetValue(65536);
  grid->addWidget(records.Widget(), 5, 1);

  auto& map = Add<TUICheckBox>("cbMapColumns", work);
  map.SetCaption("Map Columns For Similar Files/Sheets");
  grid->addWidget(map.Widget(), 6, 1, 1, 2);

  grid->addWidget(UDestPageControls::AddFieldGrid(*this, work, true).Widget(), 7, 0, 1, 3);

  auto& all = Add<TUIButton>("btnSelectAll", work);
  all.SetCaption("Select All");
  grid->addWidget(all.Widget(), 8, 0);
  auto& none = Add<TUIButton>("btnSelectNone", work);
  none.SetCaption("Select None");
  grid->addWidget(none.Widget(), 8, 1, Qt::AlignLeft);
  Widget()->resize(900, 620);
}

// A page with one of each control kind the pages use, in the wizard's frame:
// the look every real page follows.
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "UIControls.h"
#include "UIForm.h"
#include "UIGrids.h"
#include "WindowShots.h"

namespace {
// The frame every wizard page has: the step picture on the left, the work
// panel, and Back, Next and Cancel at the bottom. Returns the work panel.
QWidget* WizardFrame(TUIForm& form, const std::vector<std::pair<std::string, std::string>>& steps, int step) {
  // The body row takes all spare height through its stretch of 1, while the button row keeps its
  // natural height.
  auto* outer = new QVBoxLayout(form.Widget());
  auto* body = new QHBoxLayout();
  outer->addLayout(body, 1);
  auto& picture = form.Add<TUIStepPicture>("wimg1");
  for (const auto& [caption, comment] : steps) picture.AddItem(caption, comment);
  // The step counts from 0 and must be a valid index into steps, as it also picks the form's
  // caption at the end.
  picture.SetItemIndex(step);
  picture.Widget()->setFixedWidth(160);
  body->addWidget(picture.Widget());
  auto& work = form.Add<TUIPanel>("pnlWork");
  // With the picture fixed at 160 pixels, the stretch gives the rest of the width to the work
  // panel.
  body->addWidget(work.Widget(), 1);

  auto* buttons = new QHBoxLayout();
  // The stretch comes before the buttons and so pushes them to the right edge.
  buttons->addStretch(1);
  auto& back = form.Add<TUIButton>("btnBack");
  back.SetCaption("< &Back");
  auto& next = form.Add<TUIButton>("btnNext");
  next.SetCaption("&Next >");
  next.SetDefault(true);
  auto& cancel = form.Add<TUIButton>("btnCancel");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  for (TUIButton* b : {&back, &next, &cancel}) buttons->addWidget(b->Widget());
  outer->addLayout(buttons);
  // The window is titled after the current step: step 1 of the demo page gives "Destination".
  form.SetCaption(steps[static_cast<std::size_t>(step)].first);
  return work.Widget();
}

// A page with one of each control kind the pages use.
std::unique_ptr<TUIForm> DemoPage() {
  auto form = std::make_unique<TUIForm>("frmDemoPage");
  QWidget* work = WizardFrame(*form,
                              {{"Source", "Choose the table to export"},
                               {"Destination", "Choose the workbook and the sheet"},
                               {"Columns", "Map the columns"},
                               {"Summary", "Check and run"}},
                              1);
  // Constructing the layout on the panel installs it there. Its two halves, the form fields and
  // the SQL with the grids, share the width equally.
  auto* columns = new QHBoxLayout(work);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* fields = new QFormLayout();
  columns->addLayout(fields, 1);
  auto* right = new QVBoxLayout();
  columns->addLayout(right, 1);
  // Makes a named label on the work panel and returns its widget, so that a call can stand
  // directly as an argument of addRow or addWidget.
  auto label = [&](const char* name, const char* caption) {
    auto& l = form->Add<TUILabel>(name, work);
    l.SetCaption(caption);
    return l.Widget();
  };

  auto& file = form->Add<TUIFileNameEdit>("edtDestFile", work);
  // The filter is a list of pairs divided by bars, a description followed by its pattern; here
  // there are two pairs, for *.xlsx and *.xls.
  file.Filter = "Excel Workbook|*.xlsx|Excel 97-2003 Workbook|*.xls";
  file.SetText("/home/user/Documents/products.xlsx");
  fields->addRow(label("lblDestFile", "Workbook file:"), file.Widget());
  auto& folder = form->Add<TUIFolderEdit>("edtDestFolder", work);
  folder.SetText("/home/user/Documents/exports");
  fields->addRow(label("lblDestFolder", "Folder:"), folder.Widget());
  auto& sheet = form->Add<TUIComboBox>("cbbSheetName", work, true);
  sheet.SetItems({"Products", "Sheet1"});
  sheet.SetText("Products");
  fields->addRow(label("lblSheetName", "Sheet name:"), sheet.Widget());
  auto& rowsType = form->Add<TUIComboBox>("cbbConvertRows", work);
  rowsType.SetItems({"All", "Part"});
  // Items count from 0, so this selects "Part".
  rowsType.SetItemIndex(1);
  fields->addRow(label("lblConvertRows", "Rows to convert:"), rowsType.Widget());
  auto& rows = form->Add<TUISpinEdit>("edtConvertRows", work);
  rows.SetValue(1048576);
  fields->addRow(label("lblRows", "Number of rows:"), rows.Widget());
  auto& title = form->Add<TUIEdit>("edtTitle", work);
  title.SetText("Products of 2024");
  fields->addRow(label("lblTitle", "Title:"), title.Widget());
  auto& header = form->Add<TUICheckBox>("chkWriteHeader", work);
  header.SetCaption("Write the column names as the first row");
  header.SetChecked(true);
  // A row given a single widget spans both columns of the form layout. The check box carries its
  // own caption and needs no label beside it.
  fields->addRow(header.Widget());
  auto& saveType = form->Add<TUIRadioGroup>("rgSaveType", work);
  saveType.SetCaption("When the sheet exists");
  saveType.SetItems({"Replace the sheet", "Append to the sheet", "Replace the whole file"});
  saveType.SetItemIndex(0);
  fields->addRow(saveType.Widget());
  auto& progress = form->Add<TUIProgressBar>("pbProgress", work);
  progress.SetPosition(42);
  fields->addRow(label("lblProgress", "Progress:"), progress.Widget());
  auto& memo = form->Add<TUIMemo>("mmoLog", work);
  memo.SetLines({"Export started", "PRODUCTS: 1,204 rows written", "Export finished"});
  // A minimum height keeps the log readable when the many rows of this column compete for space.
  memo.Widget()->setMinimumHeight(70);
  fields->addRow(label("lblLog", "Log:"), memo.Widget());

  auto& sql = form->Add<TUISqlEditor>("mmoSQL", work);
  sql.SetText("-- the query\nSELECT ID, NAME, PRICE\n  FROM DEMO.PRODUCTS\n WHERE PRICE > 10.5 AND NAME <> 'x'");
  right->addWidget(label("lblSQL", "SQL:"));
  // The editor and the two grids below it each get a stretch of 1, so they divide the height left
  // by the labels evenly.
  right->addWidget(sql.Widget(), 1);
  auto& preview = form->Add<TUIStringGrid>("sgPreview", work);
  preview.SetColCount(3);
  preview.SetRowCount(3);
  const char* captions[] = {"ID", "NAME", "PRICE"};
  const char* cells[3][3] = {{"1", "Bolt", "0.25"}, {"2", "Nut", "0.10"}, {"3", "Wrench", "12.90"}};
  for (int c = 0; c < 3; ++c) {
    preview.SetCaption(c, captions[c]);
    // SetCell takes the column first while the array is indexed by row first: cell (2, 0) gets
    // cells[0][2], which is "0.25".
    for (int r = 0; r < 3; ++r) preview.SetCell(c, r, cells[r][c]);
  }
  right->addWidget(label("lblPreview", "Preview:"));
  right->addWidget(preview.Widget(), 1);
  auto& items = form->Add<TUITypedGrid>("gridItems", work);
  // The order of these calls fixes the column numbers used below: 0 is the check box, 1 the table
  // name, 2 the save type and 3 the button.
  items.AddColumn({"Export", TUITypedGrid::ckCheck, false, {}});
  items.AddColumn({"Table", TUITypedGrid::ckText, true, {}});
  items.AddColumn({"Save type", TUITypedGrid::ckList, false, {"Replace", "Append"}});
  items.AddColumn({"Columns", TUITypedGrid::ckButton, false, {}});
  items.SetRowCount(3);
  const char* tables[] = {"DEMO.PRODUCTS", "DEMO.ORDERS", "DEMO.CUSTOMERS"};
  for (int r = 0; r < 3; ++r) {
    // Row 1, DEMO.ORDERS, is left unchecked, so the picture has both states of the check box.
    items.SetChecked(0, r, r != 1);
    items.SetCell(1, r, tables[r]);
    items.SetCell(2, r, "Replace");
  }
  // A table whose export failed stands out.
  items.OnCellColor = [](int, int row) -> std::optional<TUIColor> {
    // The column argument is ignored, so the whole of row 1 is coloured. An empty result gives no
    // colour of its own to a cell.
    if (row == 1) return 0xFFD0D0;
    return std::nullopt;
  };
  // Texts whole, the last column taking the rest of the width.
  for (QWidget* g : {preview.Widget(), items.Widget()}) {
    // The unchecked cast requires each grid in this list to be a QTableWidget underneath.
    auto* table = static_cast<QTableWidget*>(g);
    // Widths are measured from the contents, so this has to come after the cells are filled.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
  }
  right->addWidget(label("lblItems", "Tables:"));
  right->addWidget(items.Widget(), 1);
  form->Widget()->resize(1000, 640);
  return form;
}


// The page needs no shot struct around it, because TUIForm has a Widget() of its own.
const TShotRegistrar DemoPageShot("DemoPage", [] { return TShotWindow::Of(DemoPage()); });
} // namespace

// Renders named windows of the program into PNG files, for looking at them
// without a desktop: scripts/screenshots runs it under Xvfb. Each window is
// made as the program makes it, shown at its own size, and grabbed once the
// window system has laid it out and painted it.
//
//   strovix_window_shots OUTPUT_FOLDER [WINDOW...]   (no names: every window)
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "UIControls.h"
#include "UIForm.h"
#include "UIGrids.h"

namespace {
// The frame every wizard page has: the step picture on the left, the work
// panel, and Back, Next and Cancel at the bottom. Returns the work panel.
QWidget* WizardFrame(TUIForm& form, const std::vector<std::pair<std::string, std::string>>& steps, int step) {
  auto* outer = new QVBoxLayout(form.Widget());
  auto* body = new QHBoxLayout();
  outer->addLayout(body, 1);
  auto& picture = form.Add<TUIStepPicture>("wimg1");
  for (const auto& [caption, comment] : steps) picture.AddItem(caption, comment);
  picture.SetItemIndex(step);
  picture.Widget()->setFixedWidth(160);
  body->addWidget(picture.Widget());
  auto& work = form.Add<TUIPanel>("pnlWork");
  body->addWidget(work.Widget(), 1);

  auto* buttons = new QHBoxLayout();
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
  auto* columns = new QHBoxLayout(work);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* fields = new QFormLayout();
  columns->addLayout(fields, 1);
  auto* right = new QVBoxLayout();
  columns->addLayout(right, 1);
  auto label = [&](const char* name, const char* caption) {
    auto& l = form->Add<TUILabel>(name, work);
    l.SetCaption(caption);
    return l.Widget();
  };

  auto& file = form->Add<TUIFileNameEdit>("edtDestFile", work);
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
  memo.Widget()->setMinimumHeight(70);
  fields->addRow(label("lblLog", "Log:"), memo.Widget());

  auto& sql = form->Add<TUISqlEditor>("mmoSQL", work);
  sql.SetText("-- the query\nSELECT ID, NAME, PRICE\n  FROM DEMO.PRODUCTS\n WHERE PRICE > 10.5 AND NAME <> 'x'");
  right->addWidget(label("lblSQL", "SQL:"));
  right->addWidget(sql.Widget(), 1);
  auto& preview = form->Add<TUIStringGrid>("sgPreview", work);
  preview.SetColCount(3);
  preview.SetRowCount(3);
  const char* captions[] = {"ID", "NAME", "PRICE"};
  const char* cells[3][3] = {{"1", "Bolt", "0.25"}, {"2", "Nut", "0.10"}, {"3", "Wrench", "12.90"}};
  for (int c = 0; c < 3; ++c) {
    preview.SetCaption(c, captions[c]);
    for (int r = 0; r < 3; ++r) preview.SetCell(c, r, cells[r][c]);
  }
  right->addWidget(label("lblPreview", "Preview:"));
  right->addWidget(preview.Widget(), 1);
  auto& items = form->Add<TUITypedGrid>("gridItems", work);
  items.AddColumn({"Export", TUITypedGrid::ckCheck, false, {}});
  items.AddColumn({"Table", TUITypedGrid::ckText, true, {}});
  items.AddColumn({"Save type", TUITypedGrid::ckList, false, {"Replace", "Append"}});
  items.AddColumn({"Columns", TUITypedGrid::ckButton, false, {}});
  items.SetRowCount(3);
  const char* tables[] = {"DEMO.PRODUCTS", "DEMO.ORDERS", "DEMO.CUSTOMERS"};
  for (int r = 0; r < 3; ++r) {
    items.SetChecked(0, r, r != 1);
    items.SetCell(1, r, tables[r]);
    items.SetCell(2, r, "Replace");
  }
  // A table whose export failed stands out.
  items.OnCellColor = [](int, int row) -> std::optional<TUIColor> {
    if (row == 1) return 0xFFD0D0;
    return std::nullopt;
  };
  // Texts whole, the last column taking the rest of the width.
  for (QWidget* g : {preview.Widget(), items.Widget()}) {
    auto* table = static_cast<QTableWidget*>(g);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
  }
  right->addWidget(label("lblItems", "Tables:"));
  right->addWidget(items.Widget(), 1);
  form->Widget()->resize(1000, 640);
  return form;
}

const std::map<std::string, std::function<std::unique_ptr<TUIForm>()>>& Windows() {
  static const std::map<std::string, std::function<std::unique_ptr<TUIForm>()>> windows = {
      {"DemoPage", DemoPage},
  };
  return windows;
}

bool Shoot(const std::string& name, const QString& folder) {
  auto it = Windows().find(name);
  if (it == Windows().end()) {
    std::cerr << "strovix_window_shots: no window named " << name << "\n";
    return false;
  }
  std::unique_ptr<TUIForm> form = it->second();
  form->Show();
  // Let the window manager map it and the style paint it.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  const QString file = folder + "/" + QString::fromStdString(name) + ".png";
  if (!form->Widget()->grab().save(file)) {
    std::cerr << "strovix_window_shots: can not write " << file.toStdString() << "\n";
    return false;
  }
  std::cout << file.toStdString() << " " << form->Widget()->width() << "x" << form->Widget()->height() << "\n";
  return true;
}
} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: strovix_window_shots OUTPUT_FOLDER [WINDOW...]\nwindows:";
    for (const auto& w : Windows()) std::cerr << " " << w.first;
    std::cerr << "\n";
    return 1;
  }
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  if (names.empty())
    for (const auto& w : Windows()) names.push_back(w.first);
  bool ok = true;
  for (const std::string& name : names) ok = Shoot(name, folder) && ok;
  return ok ? 0 : 1;
}

// The export wizards as the main window's export actions make them: the
// product's session object factory makes the wizard, its pages are walked
// with Next over the DB2 stand-in's sample schema, and each shot is the page
// (or the dialog a page opens) reached that way. The runs write into a folder
// of the shots' own.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "UConvertDlg.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertTypeOptions.h"
#include "UConvertWizard.h"
#include "UException.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "URttiUtil.h"
#include "USummaryDlg.h"
#include "UUIUtil.h"
#include "WindowShots.h"

namespace {
template <typename T>
T& Control(TComponent& page, const char* name) {
  return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(page, name));
}

// Where the shots' runs write their workbooks.
std::string WorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/strovix-shots-" + std::to_string(getpid());
  QDir().mkpath(QString::fromStdString(folder));
  return folder;
}

// A wizard of one convert type, walked to the page a shot shows.
struct TWizardShot {
  std::unique_ptr<TConvertWizard> Wizard;
  TWizardDlg* Page = nullptr;
  QWidget* Widget() const { return Page->Widget(); }

  explicit TWizardShot(const std::string& convertType) {
    ShotApp();
    // A question a page asks (a workbook to replace) is answered as a user
    // going on would; what it said goes to the shots' output.
    TUIDialogs::Responder = [](const TUIDialogs::TMessage& m) {
      std::cerr << "strovix_window_shots: the page said: " << m.Text << "\n";
      return m.Question ? TUIDialogs::maYes : TUIDialogs::maOk;
    };
    // As the main window's export actions build it.
    TConvertTypeOptions options;
    options.ConvertType = convertType;
    const std::size_t to = convertType.find("To");
    options.SourceType = convertType.substr(0, to);
    options.DestType = convertType.substr(to + 2);
    if (!ConvertSessionObjectFactory) throw Exception("The product's session object factory is not made.");
    std::unique_ptr<TObject> wizard = ConvertSessionObjectFactory->NewWizard(options);
    Wizard.reset(TRttiUtil::Cast<TConvertWizard>(wizard.release()));
    Page = Wizard->Pages().front().get();
    Page->ShowPage();
  }
  ~TWizardShot() {
    Wizard.reset();
    TUIDialogs::Responder = nullptr;
  }
  // Next on the page shown now; the page shown after it is the shot's page.
  void Next() {
    TWizardDlg* from = Page;
    Control<TUIButton>(*from, "btnNext").Click();
    for (const auto& p : Wizard->Pages())
      if (p->IsShown() && p.get() != from) Page = p.get();
    // The run page, shown for the run.
    if (Page == from && Wizard->ConvertPage() && Wizard->ConvertPage()->IsShown()) Page = Wizard->ConvertPage();
    if (Page == from) throw Exception("Next on the page \"" + from->Name + "\" stayed there");
  }
  TNToNWizard& Tables() { return dynamic_cast<TNToNWizard&>(*Wizard); }
};

std::shared_ptr<TWizardShot> Table(const std::string& schema, const std::string& table) {
  auto shot = std::make_shared<TWizardShot>("TableToExcel");
  Control<TUIComboBox>(*shot->Page, "cbbSourceSchema").SetText(schema);
  Control<TUIComboBox>(*shot->Page, "cbbSourceTable").SetText(table);
  return shot;
}

// The table's target page, its workbook in the shots' folder.
std::shared_ptr<TWizardShot> TableTarget(const std::string& schema, const std::string& table) {
  auto shot = Table(schema, table);
  shot->Next();
  std::string name = table;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Control<TUIFileNameEdit>(*shot->Page, "edtDataFile").SetText(WorkFolder() + "/" + name + ".xlsx");
  return shot;
}

std::shared_ptr<TWizardShot> Query() {
  auto shot = std::make_shared<TWizardShot>("QueryToExcel");
  Control<TUISqlEditor>(*shot->Page, "edtSql")
      .SetText("select \"ID\", \"NAME\", \"DEPT\", \"SALARY\", \"HIRED\"\n  from \"DB2INST1\".\"EMPLOYEE\"\n"
               " where \"ID\" <= 5\n order by \"ID\"");
  Control<TUIButton>(*shot->Page, "btnGetFields").Click();
  return shot;
}

std::shared_ptr<TWizardShot> TableSet(const std::string& convertType) {
  auto shot = std::make_shared<TWizardShot>(convertType);
  Control<TUIComboBox>(*shot->Page, "cbbSourceSchema").SetText("DB2INST1");
  Control<TUICheckBox>(*shot->Page, "chkShowViews").SetChecked(true);
  return shot;
}

// Many tables, a workbook each in the shots' folder, walked to the map page.
std::shared_ptr<TWizardShot> TablesMap() {
  auto shot = TableSet("TableSetToExcelSet");
  shot->Next();
  Control<TUIFolderEdit>(*shot->Page, "edtDataFolder").SetText(WorkFolder());
  shot->Next();
  return shot;
}

// Many tables exported: the run page once the run has returned.
std::shared_ptr<TWizardShot> TablesRun() {
  auto shot = TablesMap();
  shot->Next();
  shot->Next();
  return shot;
}

TShotWindow Of(std::shared_ptr<TWizardShot> shot) {
  TShotWindow w;
  w.Widget = shot->Widget();
  w.Keep = shot;
  return w;
}

// The run page of a table's export of a million rows, as it shows two
// seconds into the run; the shot then stops the run.
TShotWindow MidRun() {
  auto shot = TableTarget("PERF", "MILLION");
  shot->Next();
  TShotWindow w = Of(shot);
  w.Grab = [shot] {
    QPixmap picture;
    TWizardDlg* summary = shot->Page;
    TWizardDlg* run = shot->Wizard->ConvertPage();
    QTimer::singleShot(2000, run->Widget(), [&picture, run] {
      picture = run->Widget()->grab();
      Control<TUIButton>(*run, "btnStop").Click();
    });
    Control<TUIButton>(*summary, "btnNext").Click();
    if (picture.isNull()) throw Exception("The run ended before it was two seconds old");
    return picture;
  };
  return w;
}

const TShotRegistrar OpenTableShot("OpenTableDlg", [] { return Of(Table("DB2INST1", "EMPLOYEE")); });
const TShotRegistrar OpenQueryShot("OpenQueryDlg", [] { return Of(Query()); });
const TShotRegistrar SimilarTablesShot("SelectSourceDBSchemaDlg", [] { return Of(TableSet("TableSetToExcel")); });
const TShotRegistrar ManyTablesShot("SelectSourceDBSchemaDlgTables", [] { return Of(TableSet("TableSetToExcelSet")); });
const TShotRegistrar SaveExcelShot("SaveExcelDlg", [] { return Of(TableTarget("DB2INST1", "EMPLOYEE")); });
const TShotRegistrar SaveExcelSetShot("SaveExcelSetEnhanceDlg", [] {
  auto shot = TableSet("TableSetToExcelSet");
  shot->Next();
  return Of(shot);
});
const TShotRegistrar ItemMapShot("WizardItemMapPage", [] { return Of(TablesMap()); });
const TShotRegistrar PreviewSummaryShot("WizardPreviewSummaryPage", [] {
  auto shot = TableTarget("DB2INST1", "EMPLOYEE");
  shot->Next();
  return Of(shot);
});
const TShotRegistrar SummaryShot("WizardSummaryPage", [] {
  auto shot = TablesMap();
  shot->Next();
  return Of(shot);
});
const TShotRegistrar RunShot("WizardRunPage", [] { return Of(TablesRun()); });
const TShotRegistrar MidRunShot("WizardRunPageMidRun", MidRun);
// The run page's Save Session.
const TShotRegistrar SaveShot("SessionSaveDialog", [] {
  auto shot = TablesRun();
  TShotWindow w = Of(shot);
  w.Grab = [shot] { return GrabModal([shot] { Control<TUIButton>(*shot->Page, "btnSaveConfig").Click(); }); };
  return w;
});
// A table's rows, from the source item's button of the map page.
const TShotRegistrar ViewDataShot("ViewDataForm", [] {
  auto shot = TablesMap();
  TShotWindow w = Of(shot);
  w.Grab = [shot] {
    auto& grid = Control<TUITypedGrid>(*shot->Page, "grdTables");
    return GrabModal([&grid] { grid.OnButtonClick(1, 0); });
  };
  return w;
});
} // namespace

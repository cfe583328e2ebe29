/*
 * Checks how a view configuration ties a convert session to the controllers and UI packages of a
 * wizard, and how values travel between session file, options and page controls. Build assembles
 * the pieces in the order they depend on each other: session, package set, page with its bindings,
 * then the configuration. The test controllers write their calls to the shared list behind
 * Calls(), which the tests compare in order. Message boxes go to a responder that stores their
 * text, and session files live in a temporary directory of each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestParts.h"
#include "UConvertSession.h"
#include "UConvertSessionFormMapper.h"
#include "UConvertSessionViewConfiguration.h"
#include "UConvertTypeOptions.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertUIPackage.h"
#include "UItemMapController.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UItemMapOptions.h"
#include "USourceOptions.h"

using namespace testparts;
namespace fs = std::filesystem;

namespace {
class ViewConfiguration : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAllParts();
    RegisterRttiParts();
    Factory = TTestFactory::Create();
    ConvertSessionObjectFactory = Factory.get();
    // The list is shared between tests, so entries from an earlier one must not be left in it.
    Calls().clear();
    // Stores the text and answers OK in place of a user. The lambda captures this fixture, which
    // is why TearDown has to take it out again.
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Messages.push_back(m.Text);
      return TUIDialogs::maOk;
    };
    // mkdtemp overwrites the XXXXXX in place with the name it picked, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/strovix-wizard-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  // Takes the pieces down in reverse order of use. The configuration goes first because its
  // controllers point into the session's options and the packages, and the page goes last because
  // the packages were bound to its controls.
  void TearDown() override {
    Config.reset();
    Package.reset();
    Session.reset();
    Page.reset();
    TUIDialogs::Responder = nullptr;
    ConvertSessionObjectFactory = nullptr;
    UnregisterAllParts();
    fs::remove_all(Dir);
  }

  // A wizard's assembly: session, packages bound to the page, configuration.
  void Build(const std::string& convertType) {
    // The session is given the options and the next line reads them back from it, so session and
    // package set work from the same convert type.
    Session = Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(convertType));
    Package = Factory->NewUIPackage(Session->ConvertTypeOptions());
    // Rows and misc are the two packages bound here, to the one page that NewRowsPage supplies.
    // Binding looks controls up by name, so the page must exist first.
    auto& set = *TRttiUtil::Cast<TConvertUIPackage>(Package.get());
    Page = NewRowsPage();
    set.RowsSelectUIPackage()->Bind(*Page);
    set.MiscUIPackage()->Bind(*Page);
    Config = Factory->NewViewConfiguration(*Session, *Package);
  }
  // Casts to the test's own controller class, which counts its UIToOptions calls.
  TRowsController& Rows() { return *TRttiUtil::Cast<TRowsController>(Config->RowsSelectController()); }
  // Finds a control by name and casts it to the wanted type. The page owns the control, so the
  // reference must not be used after Page is reset.
  template <typename T>
  T& Control(const char* name) {
    return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(*Page, name));
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = Dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is fully written
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<TTestFactory> Factory;
  std::unique_ptr<TConvertSession> Session;
  std::unique_ptr<TUIPackage> Package;
  std::unique_ptr<TUIForm> Page;
  std::unique_ptr<TConvertSessionViewConfiguration> Config;
  std::vector<std::string> Messages;
  std::string Dir;
};

// PART is in capitals here but reads Part once loaded. The source and table lines have no control
// on the rows page, so they also show what a save carries over untouched.
const char* const SessionText =
    "[Unload]\n"
    "ConvertType=TableToExcel\n"
    "SourceType=Table\n"
    "DestType=Excel\n"
    "SourceSchema=DEMO\n"
    "SourceTable=PRODUCTS\n"
    "DestFile=products.xlsx\n"
    "LoadRowsType=PART\n"
    "LoadRows=25\n"
    "SkipRows=3\n"
    "ErrorsToAllow=7\n"
    "LogFile=/tmp/products.log\n";
} // namespace

// Compares addresses, not contents: each controller must work on the session's own options, so
// that an edit on a page lands in the session without being copied back.
TEST_F(ViewConfiguration, EachControllerGetsItsOptionsAndPackage) {
  Build("TableToExcel");
  auto& set = *TRttiUtil::Cast<TConvertUIPackage>(Package.get());
  // The order counts as well, since comparing vectors compares positions. The validation test
  // shows its effect: rows are asked before misc.
  const std::vector<TDataConvertController*> expected = {
      Config->SourceSetController(), Config->DestSetController(), Config->ItemMapController(),
      Config->FieldMapController(),  Config->PreviewController(), Config->RowsSelectController(),
      Config->ExecuteController(),   Config->MiscController()};
  EXPECT_EQ(Config->FormMapper().Controllers(), expected);

  EXPECT_EQ(Config->SourceSetController()->Options(), &Session->SourceSetOptions());
  EXPECT_EQ(Config->SourceSetController()->UIPackage(), set.SourceAreaUIPackage());
  // An unchecked cast, which relies on the test factory making its destination set controller as a
  // TTestDestSet.
  auto* destSet = static_cast<TTestDestSet*>(Config->DestSetController());
  EXPECT_EQ(destSet->Options(), &Session->DestSetOptions());
  EXPECT_EQ(destSet->SourceSet, &Session->SourceSetOptions());
  EXPECT_EQ(destSet->UIPackage(), set.DestAreaUIPackage());
  EXPECT_EQ(Config->ItemMapController()->Options(), &Session->ItemMapOptions());
  // The column map and the preview work on the single source and destination options nested inside
  // the set options, not on the set options themselves.
  auto* fieldMap = static_cast<TTestFieldMap*>(Config->FieldMapController());
  EXPECT_EQ(fieldMap->Name, "ExcelFieldMap");
  EXPECT_EQ(fieldMap->SourceOptions(), &Session->SourceSetOptions().SourceOptions());
  EXPECT_EQ(fieldMap->Dest, &Session->DestSetOptions().DestOptions());
  EXPECT_EQ(Config->PreviewController()->SourceOptions(), &Session->SourceSetOptions().SourceOptions());
  EXPECT_EQ(Config->PreviewController()->DestOptions(), &Session->DestSetOptions().DestOptions());
  EXPECT_EQ(Config->RowsSelectController()->Options(), &Session->RowsSelectOptions());
  // The run controller gets the whole session, where the others get just their part of the
  // options.
  EXPECT_EQ(Config->ExecuteController()->Session(), Session.get());
  EXPECT_EQ(Config->ExecuteController()->UIPackage(), set.ExecuteUIPackage());
  EXPECT_EQ(Config->MiscController()->Options(), &Session->MiscOptions());
  EXPECT_EQ(Config->MiscController()->UIPackage(), set.MiscUIPackage());
}

// Commit on a controller tells the parts that depend on it. The notices do not cascade: a new
// source set reaches the column map, but the column map does not go on to send
// Preview.FieldMapChanged. The item map and the preview have no dependents, so their lists are
// empty.
TEST_F(ViewConfiguration, ChangesReachTheDependentPartsInOrder) {
  Build("TableToExcel");
  const struct {
    const char* what;
    TDataConvertController* controller;
    std::vector<std::string> calls;
  } cases[] = {
      {"source set",
       Config->SourceSetController(),
       {"DestSet.SourceSetChanged", "ItemMap.SourceSetChanged", "FieldMap.SourceChanged", "Preview.SourceChanged"}},
      {"destination set", Config->DestSetController(), {"ItemMap.DestSetChanged", "FieldMap.DestChanged"}},
      {"column map", Config->FieldMapController(), {"Preview.FieldMapChanged"}},
      {"item map", Config->ItemMapController(), {}},
      {"preview", Config->PreviewController(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the list holds the notices of one Commit alone.
    Calls().clear();
    c.controller->Commit();
    EXPECT_EQ(Calls(), c.calls);
  }
  // ViewOutput is answered by the destination set, unlike the two calls before it.
  Calls().clear();
  Config->Execute();
  Config->Stop();
  Config->ViewOutput();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Execute", "Stop", "DestSet.ViewOutput"}));
}

// Loading fills the controls from the file, and filling a control can fire its change event. If
// such events wrote the page back while it was half filled, old control values would replace the
// loaded options.
TEST_F(ViewConfiguration, ASessionFileLoadsIntoThePageControlsWithRegisteredEventsSilent) {
  Build("TableToExcel");
  Config->LoadSessionFile(WriteFile("products.uld", SessionText));

  EXPECT_EQ(Control<TUIComboBox>("cbbConvertRows").Text(), "Part");
  EXPECT_EQ(Control<TUISpinEdit>("edtConvertRows").Value(), 25);
  EXPECT_EQ(Control<TUISpinEdit>("edtSkipRows").Value(), 3);
  EXPECT_EQ(Control<TUISpinEdit>("edtErrorsToAllow").Value(), 7);
  EXPECT_EQ(Control<TUIFileNameEdit>("edtLogFile").Text(), "/tmp/products.log");
  // Only the unregistered skip-rows edit told its controller, after the
  // registered ones were filled: the options were not overwritten half-way.
  EXPECT_EQ(Rows().UIToOptionsCalls, 1);
  // Still the values from the file, so the one write-back during loading happened with the row
  // controls already filled.
  EXPECT_EQ(Session->RowsSelectOptions().LoadRows, 25);
  EXPECT_EQ(Session->RowsSelectOptions().LoadRowsType, "Part");

  // The user's edits after loading reach the options at once.
  Control<TUISpinEdit>("edtConvertRows").SetValue(40);
  // The count goes from 1 to 2: the control that was silent during loading reports to its
  // controller again.
  EXPECT_EQ(Rows().UIToOptionsCalls, 2);
  EXPECT_EQ(Session->RowsSelectOptions().LoadRows, 40);
}

// Zero rows together with Part is refused. Validation asks the parts in turn and ends at the first
// refusal, so the user sees one message and not a pile of them.
TEST_F(ViewConfiguration, ValidationShowsTheMessageAndStopsAtTheFailingPart) {
  Build("TableToExcel");
  Control<TUIComboBox>("cbbConvertRows").SetText("Part");
  Control<TUISpinEdit>("edtConvertRows").SetValue(0);
  // The edits above are not part of what is checked, so the list is emptied just before
  // validating.
  Calls().clear();
  EXPECT_FALSE(Config->FormMapper().Validate());
  EXPECT_EQ(Messages, (std::vector<std::string>{"Please enter the number of rows to convert"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Rows.Validate"})) << "the log part after it is not asked";

  // Both lists still hold the failed run and would spoil the comparison with the second one.
  Messages.clear();
  Calls().clear();
  Control<TUISpinEdit>("edtConvertRows").SetValue(10);
  EXPECT_TRUE(Config->FormMapper().Validate());
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Rows.Validate", "Misc.Validate"}));
}

// Makes the full round trip: file to page, edits, page to session, session to a new file, and that
// file into a new wizard.
TEST_F(ViewConfiguration, PagesSaveBackIntoTheSessionFile) {
  Build("TableToExcel");
  const std::string file = WriteFile("products.uld", SessionText);
  Config->LoadSessionFile(file);
  Control<TUIComboBox>("cbbConvertRows").SetText("All");
  Control<TUISpinEdit>("edtSkipRows").SetValue(5);
  Control<TUISpinEdit>("edtErrorsToAllow").SetValue(9);
  Control<TUIFileNameEdit>("edtLogFile").SetText(Dir + "/run.log");
  // This collects the page values into the session and SaveToFile then writes the session out, so
  // it has to come first.
  Config->SaveSessionOptions();
  const std::string saved = Dir + "/saved.uld";
  Session->SaveToFile(saved);
  const std::string text = ReadFile(saved);
  // Looks for each line by itself, so the order in the file does not matter. SourceTable was never
  // edited and must survive from the loaded file.
  for (const std::string& line : {std::string("LoadRowsType=All"), std::string("SkipRows=5"),
                                  std::string("ErrorsToAllow=9"), "LogFile=" + Dir + "/run.log",
                                  std::string("SourceTable=PRODUCTS")})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  // Loading what was saved shows the same values again in a new wizard.
  Config.reset();
  // The configuration is already gone, as in TearDown. Build then starts from nothing, so the
  // values checked below can only have come from the saved file.
  Package.reset();
  Session.reset();
  Page.reset();
  Build("TableToExcel");
  Config->LoadSessionFile(saved);
  EXPECT_EQ(Control<TUIComboBox>("cbbConvertRows").Text(), "All");
  EXPECT_EQ(Control<TUISpinEdit>("edtSkipRows").Value(), 5);
  EXPECT_EQ(Control<TUIFileNameEdit>("edtLogFile").Text(), Dir + "/run.log");
}

// With sets on both sides the item map is a real controller holding the session's item map
// options, where the other shapes get a null one.
TEST_F(ViewConfiguration, AManyToManyWizardGetsTheBatchPackageSetAndTheItemMapWithItsOptions) {
  Build("TableSetToExcelSet");
  EXPECT_EQ(Package->ClassName(), "TBatchConvertUIPackage");
  auto* itemMap = dynamic_cast<TTestItemMap*>(Config->ItemMapController());
  ASSERT_NE(itemMap, nullptr);
  EXPECT_EQ(itemMap->Name, "TNToNItemMapController");
  EXPECT_EQ(itemMap->Options(), &Session->ItemMapOptions());
}

// Assembles the pieces by hand instead of calling Build, because it has to look at the packages
// and change them before the configuration is made.
TEST_F(ViewConfiguration, TheItemMapsColumnsReachTheRunPagesGridBeforeTheRunControllerStarts) {
  Session = Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("TableSetToExcelSet"));
  Package = Factory->NewUIPackage(Session->ConvertTypeOptions());
  auto& set = *TRttiUtil::Cast<TConvertUIPackage>(Package.get());
  auto* run = dynamic_cast<TNItemConvertExecuteUIPackage*>(set.ExecuteUIPackage());
  auto* map = dynamic_cast<TItemMapUIPackage*>(set.ItemMapUIPackage());
  ASSERT_NE(run, nullptr);
  ASSERT_NE(map, nullptr);
  // The set hands it over when it is made ...
  EXPECT_EQ(run->GridUIPackage().ColumnConfig, &map->ColumnConfig());
  // ... and the configuration once more, the same object.
  run->GridUIPackage().ColumnConfig = nullptr;
  Page = NewRowsPage();
  set.RowsSelectUIPackage()->Bind(*Page);
  set.MiscUIPackage()->Bind(*Page);
  // The pointer was set to null above, so finding it filled afterwards proves that making the
  // configuration sets it too.
  Config = Factory->NewViewConfiguration(*Session, *Package);
  EXPECT_EQ(run->GridUIPackage().ColumnConfig, &map->ColumnConfig());
}

// The page has the first two row controls but no edtSkipRows. Binding throws at the missing
// control, and the message names both the control and the form, here frmRowsPage.
TEST_F(ViewConfiguration, AMissingControlOnThePageFailsTheBindingByName) {
  Session = Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("TableToExcel"));
  Package = Factory->NewUIPackage(Session->ConvertTypeOptions());
  TUIForm page("frmRowsPage");
  page.Add<TUIComboBox>("cbbConvertRows");
  page.Add<TUISpinEdit>("edtConvertRows");
  try {
    TRttiUtil::Cast<TConvertUIPackage>(Package.get())->RowsSelectUIPackage()->Bind(page);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find 'edtSkipRows' in 'frmRowsPage'");
  }
}

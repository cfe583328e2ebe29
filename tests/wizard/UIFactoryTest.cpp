/*
 * Checks which packages, controllers, wizards and page forms a session object factory gives out
 * for a convert type, and the exact error text when it refuses. The fixture registers the test
 * parts, creates a test factory and publishes it through the global ConvertSessionObjectFactory.
 * Parts are then made by registered class name, and those derived from TMade carry the name, type,
 * set type and options they were made with, which the tests read back through Made and Describe.
 * The last test leaves the fixture aside and asks a factory without the window side.
 */
#include <gtest/gtest.h>

#include <QDialog>

#include "TestParts.h"
#include "UConvertTypeOptions.h"
#include "UConvertUIPackage.h"
#include "UException.h"
#include "UIForm.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"

using namespace testparts;

namespace {
class UIFactory : public ::testing::Test {
protected:
  // The global gets a plain pointer while the fixture's unique_ptr keeps ownership, so the pointer
  // is good only as long as Factory is.
  void SetUp() override {
    RegisterAllParts();
    RegisterRttiParts();
    Factory = TTestFactory::Create();
    ConvertSessionObjectFactory = Factory.get();
  }
  // Factory is destroyed with the fixture, after this method has run. Clearing the global here
  // keeps it from pointing at a dead object between two tests.
  void TearDown() override {
    ConvertSessionObjectFactory = nullptr;
    UnregisterAllParts();
  }
  static std::unique_ptr<TConvertTypeOptions> Options(const std::string& convertType) {
    return TConvertTypeOptions::CreateFromConvertType(convertType);
  }
  // The cast goes sideways from T to TMade. It gives null both for an empty pointer and for an
  // object that is no TMade, so both end in the exception, whose text tells them apart. The
  // returned reference points into the object: with a temporary unique_ptr it is good only until
  // the end of the calling statement, so a test that reads it in two statements must keep the
  // pointer in a variable first.
  template <typename T>
  static const TMade& Made(const std::unique_ptr<T>& object) {
    auto* made = dynamic_cast<const TMade*>(object.get());
    if (!made) throw Exception("not a stand-in: " + (object ? object->ClassName() : std::string("null")));
    return *made;
  }
  std::unique_ptr<TTestFactory> Factory;
};

// Builds the short form used in the expected tables. Name TNItemSourceSetUIPackage with Type Table
// and SetType SetTypeNTo1 gives "TNItemSourceSetUIPackage(Table,SetTypeNTo1)". Without a SetType
// the comma part is dropped, and without a Type the bare name is returned, even if a SetType is
// there.
std::string Describe(const TMade& m) {
  return m.Name + (m.Type.empty() ? "" : "(" + m.Type + (m.SetType.empty() ? "" : "," + m.SetType) + ")");
}

// Page forms made by class name, with an owner or without.
class TStubPreviewSummaryDlg : public TUIForm {
public:
  // The fixed form name is how the page form test tells which class was created, so it must differ
  // between the four classes.
  explicit TStubPreviewSummaryDlg(TComponent* owner) : TUIForm("frmPreviewSummary", owner) {}
};
class TStubSimpleSummaryDlg : public TUIForm {
public:
  explicit TStubSimpleSummaryDlg(TComponent* owner) : TUIForm("frmSimpleSummary", owner) {}
};
class TStubOutputDlg : public TUIForm {
public:
  explicit TStubOutputDlg(TComponent* owner) : TUIForm("frmOutput", owner) {}
};
class TStubOutputAllDlg : public TUIForm {
public:
  explicit TStubOutputAllDlg(TComponent* owner) : TUIForm("frmOutputAll", owner) {}
};
// T is the class that gets created, name the one the factory looks up. The two are separate so
// that a stub can answer under a dialog name such as TPreviewSummaryDlg. The owner is passed
// through untouched, which lets the test see what the factory handed in.
template <typename T>
void RegisterForm(const char* name) {
  TRttiUtil::Register(TRttiUtil::QualifiedName(name), nullptr,
                      [](TComponent* owner) { return std::unique_ptr<TComponent>(new T(owner)); });
}
} // namespace

// Which class each shape gets, with the type and set type it is made with.
TEST_F(UIFactory, TheShapeOfTheConvertTypeDecidesTheParts) {
  // The shape follows from which side names a set: neither is 1 to 1, the source alone is N to 1,
  // both are N to N. A set on one side changes that side's area package and set controller, while
  // the run page and the run controller already change when the source alone is a set.
  const struct {
    const char* convertType;
    const char *sourceArea, *destArea, *itemMapUI, *executeUI;
    const char *sourceSet, *destSet, *execute, *itemMap;
    const char *uiPackage, *wizard;
  } cases[] = {
      {"TableToExcel", "TShowDataSourceUIPackage(Table_Origin)", "TFileDestUIPackage(Excel)",
       "TNullItemMapUIPackage", "TConvertExecuteUIPackage", "T1ItemSourceSetController(Table)",
       "T1ItemDestSetController(Excel)", "TConvertSessionExecuteController", "TNullItemMapController",
       "TConvertUIPackage", "T1To1Wizard"},
      {"TableSetToExcel", "TNItemSourceSetUIPackage(Table,SetTypeNTo1)", "TFileDestUIPackage(Excel)",
       "TNullItemMapUIPackage", "TNItemConvertExecuteUIPackage", "TNItemSourceSetController(Table,SetTypeNTo1)",
       "T1ItemDestSetController(Excel)", "TNItemConvertSessionExecuteController", "TNullItemMapController",
       "TConvertUIPackage", "TNTo1Wizard"},
      {"TableSetToExcelSet", "TNItemSourceSetUIPackage(Table,SetTypeNToN)", "TNItemDestSetUIPackage(Excel)",
       "TItemMapUIPackage", "TNItemConvertExecuteUIPackage", "TNItemSourceSetController(Table,SetTypeNToN)",
       "TNItemDestSetController(Excel)", "TNItemConvertSessionExecuteController", "TNToNItemMapController",
       "TBatchConvertUIPackage", "TNToNWizard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.convertType);
    auto o = Options(c.convertType);
    EXPECT_EQ(Describe(Made(Factory->NewSourceAreaUIPackage(*o))), c.sourceArea);
    EXPECT_EQ(Describe(Made(Factory->NewDestAreaUIPackage(*o))), c.destArea);
    EXPECT_EQ(Describe(Made(Factory->NewItemMapUIPackage(*o))), c.itemMapUI);
    EXPECT_EQ(Describe(Made(Factory->NewExecuteUIPackage(*o))), c.executeUI);
    EXPECT_EQ(Describe(Made(Factory->NewSourceSetController(*o))), c.sourceSet);
    EXPECT_EQ(Describe(Made(Factory->NewDestSetController(*o))), c.destSet);
    EXPECT_EQ(Describe(Made(Factory->NewExcuteController(*o))), c.execute);
    // Kept in a variable because two statements read it through Made.
    auto itemMap = Factory->NewItemMapController(*o);
    EXPECT_EQ(Describe(Made(itemMap)), c.itemMap);
    // The N-to-N item map is made with the options themselves.
    EXPECT_EQ(Made(itemMap).MadeWith, std::string(c.itemMap) == "TNToNItemMapController" ? o.get() : nullptr);
    // The package set is compared by class name, not through Made. The batch set comes with N to N
    // alone; N to 1 still gets the plain one.
    EXPECT_EQ(Factory->NewUIPackage(*o)->ClassName(), c.uiPackage);
    // Comparing MadeWith with o.get() checks identity: the wizard was given this very options
    // object, not a copy of it.
    auto wizard = Factory->NewWizard(*o);
    EXPECT_EQ(Made(wizard).Name, c.wizard);
    EXPECT_EQ(Made(wizard).MadeWith, o.get());
  }
}

// A single source with a set as destination fits none of the three shapes. The seven calls in the
// table throw, but the item map controller comes back as null and the wizard falls to the N-to-N
// class, so a caller can't rely on NewWizard to reject such a type.
TEST_F(UIFactory, AConvertTypeWithoutAShapeIsRefusedExceptForTheItemMap) {
  // Only the destination names a set.
  auto o = Options("TableToExcelSet");
  const std::string text = o->GetText();
  // The operation strings are pasted into the expected message, so they must match the factory's
  // spelling letter for letter, NewExcuteController included.
  const struct {
    const char* operation;
    std::function<void()> call;
  } cases[] = {
      {"NewSourceAreaUIPackage", [&] { Factory->NewSourceAreaUIPackage(*o); }},
      {"NewDestAreaUIPackage", [&] { Factory->NewDestAreaUIPackage(*o); }},
      {"NewSourceSetController", [&] { Factory->NewSourceSetController(*o); }},
      {"NewDestSetController", [&] { Factory->NewDestSetController(*o); }},
      {"NewExecuteUIPackage", [&] { Factory->NewExecuteUIPackage(*o); }},
      {"NewExcuteController", [&] { Factory->NewExcuteController(*o); }},
      {"NewItemMapUIPackage", [&] { Factory->NewItemMapUIPackage(*o); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    try {
      c.call();
      // This failure is not fatal, so the remaining operations are still tried after one that did
      // not throw.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // The prefix is the base class's name, although the object called is a TTestFactory.
      EXPECT_EQ(std::string(e.what()),
                std::string("TConvertSessionObjectFactory.") + c.operation + " Error ConvertTypeOptions: " + text);
    }
  }
  // Null is a regular answer here, not an error, so code that asks for an item map controller has
  // to allow for it.
  EXPECT_EQ(Factory->NewItemMapController(*o), nullptr);
  EXPECT_EQ(Made(Factory->NewWizard(*o)).Name, "TNToNWizard");
}

// The source plays no part in these choices. A table as destination gets the grid preview and the
// column map page, Excel gets an empty preview package, and a set of tables or Mongo collections
// gets an empty column map package.
TEST_F(UIFactory, PreviewAndColumnMapFollowTheDestinationType) {
  auto table = Options("QueryToTable");
  EXPECT_EQ(Made(Factory->NewPreviewUIPackage(*table)).Name, "TGridPreviewUIPackage");
  EXPECT_EQ(Made(Factory->NewPreviewController(*table)).Name, "TGridPreviewController");
  EXPECT_EQ(Made(Factory->NewFieldMapUIPackage(*table)).Name, "TFieldMapUIPackage");

  auto excel = Options("QueryToExcel");
  EXPECT_EQ(Factory->NewPreviewUIPackage(*excel)->ClassName(), "TPartUIPackage");
  // Made throws on null, so this also proves that a real do-nothing controller is returned and not
  // an empty pointer.
  EXPECT_EQ(Made(Factory->NewPreviewController(*excel)).Name, "TNullPreviewController");

  for (const char* type : {"TableSetToTableSet", "TableSetToMongoCollectionSet"}) {
    SCOPED_TRACE(type);
    auto o = Options(type);
    EXPECT_EQ(Factory->NewFieldMapUIPackage(*o)->ClassName(), "TPartUIPackage");
    // The qualified call switches off virtual dispatch. It tests the choice made in
    // TConvertSessionUIFactory itself, whatever a derived factory would answer.
    EXPECT_EQ(Made(Factory->TConvertSessionUIFactory::NewFieldMapController(*o)).Name, "TNullFieldMapController");
  }
  // Any other destination's column map is the product's to give: the file column map, for every type.
  try {
    // Again the base version on purpose: with an Excel destination it throws, and it is up to a
    // derived factory to supply the controller.
    Factory->TConvertSessionUIFactory::NewFieldMapController(*excel);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: " +
                                         excel->GetText());
  }
  // This factory is called directly and is not published, so the global still points at the
  // fixture's one.
  auto product = TVantrelSessionObjectFactory::Create();
  for (const char* type : {"QueryToExcel", "TableSetToExcelSet", "TableSetToTableSet"})
    EXPECT_EQ(product->NewFieldMapController(*Options(type))->ClassName(), "TFileColumnMapController") << type;
}

// These parts are found by a pair of type and role, in contrast to the shape-driven ones above.
// The test covers the lookup, its error texts and the classes that also need the type when they
// are made.
TEST_F(UIFactory, RolePartsAreMadeByRegisteredClassName) {
  EXPECT_EQ(Factory->NewSourceUIPackage("Query")->ClassName(), "TTestSourceUIPackage");
  EXPECT_EQ(Factory->NewSourceController("Query")->ClassName(), "TTestSourceController");
  // Text types share the registration of "Txt"; errors still name the type asked for.
  EXPECT_EQ(Factory->NewSourceUIPackage("Csv")->ClassName(), "TTestSourceUIPackage");
  // The lower-case spelling is accepted as well.
  EXPECT_EQ(Factory->NewSourceUIPackage("tsv")->ClassName(), "TTestSourceUIPackage");
  // Three kinds of failure appear here: "Result Empty" and "TryGetValue False" from the lookup,
  // and a cast error when a class is found but has the wrong base. The last is the case for Table,
  // whose registered source controller is a TTestPackage.
  const struct {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[&] { Factory->NewSourceController("Csv"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: Csv/SourceController"},
      {[&] { Factory->GetSourceTypeClass("Table", "SourceSetChoicePackage"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
       "Table/SourceSetChoicePackage"},
      {[&] { Factory->GetDestTypeClass("Excel", "FileExportControllers"); },
       "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
       "Excel/FileExportControllers"},
      {[&] { Factory->NewSourceController("Table"); },
       "Cast Error: TObject to TSourceController, Real type: TTestPackage"},
      {[&] { Factory->NewDestUIPackage("Txt"); },
       "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Txt/DestUIPackage"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.message);
    try {
      e.call();
      ADD_FAILURE() << "no error";
    } catch (const Exception& ex) {
      // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
      // addresses.
      EXPECT_STREQ(ex.what(), e.message);
    }
  }
  // The decorated and the typed framework classes get the type they need.
  EXPECT_EQ(Describe(Made(Factory->NewSourceUIPackage("Table"))), "TShowDataSourceUIPackage(Table_Origin)");
  // Lower-case excel finds the class, yet the object made keeps the type as it was asked for,
  // excel and not Excel.
  EXPECT_EQ(Describe(Made(Factory->NewDestSetContainController("excel"))), "TFolderContainController(excel)");
}

// Covers the two ways a framework class can fail: its name is not registered, or the name leads to
// a class that can't be cast to the wanted base. The first message gives unit and class name
// joined by a dot.
TEST_F(UIFactory, AFrameworkClassNotRegisteredIsNamedInTheError) {
  TConvertSessionUIFactory::UnregisterFrameworkClass("TConvertExecuteUIPackage");
  try {
    // TableToExcel is 1 to 1, the shape whose run package is the class just removed.
    Factory->NewExecuteUIPackage(*Options("TableToExcel"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find class type: UConvertExecuteUIPackage.TConvertExecuteUIPackage");
  }
  // Registered, but of the wrong kind.
  Register<TTestPackage>("TConvertSessionExecuteController");
  try {
    Factory->NewExcuteController(*Options("TableToExcel"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TConvertSessionExecuteController, Real type: TTestPackage");
  }
}

// The form depends on item type and kind together: Summary gives the preview form for Table but
// the simple one for Excel, and Convert gives a different form for TableSet than for Table.
TEST_F(UIFactory, PageFormsAreMadeByKindWithoutAnOwner) {
  RegisterForm<TStubPreviewSummaryDlg>("TPreviewSummaryDlg");
  RegisterForm<TStubSimpleSummaryDlg>("TSimpleSummaryDlg");
  RegisterForm<TStubOutputDlg>("TOutputDlg");
  RegisterForm<TStubOutputAllDlg>("TOutputAllDlg");
  const struct {
    const char *itemType, *kind, *form;
  } cases[] = {
      {"Table", "Summary", "frmPreviewSummary"},
      {"Excel", "Summary", "frmSimpleSummary"},
      {"Table", "Convert", "frmOutput"},
      {"TableSet", "Convert", "frmOutputAll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.itemType) + "/" + c.kind);
    std::unique_ptr<TComponent> form = Factory->NewDlg(c.itemType, c.kind);
    auto* page = dynamic_cast<TUIForm*>(form.get());
    // Fatal, because the lines below dereference page.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name, c.form);
    // With no owner, no other component frees the form. The unique_ptr returned by NewDlg is what
    // keeps it alive.
    EXPECT_EQ(page->Owner(), nullptr);
    EXPECT_EQ(page->Widget()->objectName().toStdString(), c.form);
  }
  try {
    // A pair with no form throws, and the message repeats both parts of the request.
    Factory->NewDlg("ExcelSet", "Dest");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error ItemType/DlgType: ExcelSet/Dest");
  }
}

TEST_F(UIFactory, NewWizardLeavesADebugLine) {
  TMemoryLogAppender log;
  // The log is handed a pointer to a local object, so it must be taken out again before this test
  // returns.
  TLog::Global().AddAppender(&log);
  auto o = Options("QueryToExcel");
  // The wizard itself is dropped at once; just the line it leaves in the log matters.
  Factory->NewWizard(*o);
  TLog::Global().RemoveAppender(&log);
  bool found = false;
  // Looks for a substring, so other text on the line and other lines in the log do no harm.
  for (const std::string& line : log.Lines)
    found = found || line.find("NewWizard, ConvertTypeOptions, " + o->GetText()) != std::string::npos;
  EXPECT_TRUE(found) << log.GetText();
}

namespace {
// A factory of the core alone, as the command line has it.
class TCoreOnlyFactory : public TConvertSessionObjectFactory {
public:
  // The overrides register and create nothing, so what the test sees comes from
  // TConvertSessionObjectFactory itself.
  void RegisterFileExts() override {}
  void RegisterSessionFileSettings() override {}
  void RegisterTypeClasses() override {}
  std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string&) override {
    return nullptr;
  }
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string&) override {
    return nullptr;
  }
};
} // namespace

TEST(CoreFactory, WithoutTheWizardsFactoryTheWindowSideIsNotAvailable) {
  TCoreOnlyFactory factory;
  // The factory is built directly on the stack and not through a Create function, so this step is
  // an explicit call.
  factory.AfterConstruction();
  auto o = TConvertTypeOptions::CreateFromConvertType("TableToExcel");
  try {
    factory.NewWizard(*o);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TConvertSessionObjectFactory.NewWizard is not available: the wizard's factory is not registered");
  }
  // For these two the exception type is enough; the wording was compared for NewWizard above.
  EXPECT_THROW(factory.NewDlg("Table", "Summary"), Exception);
  EXPECT_THROW(factory.NewLobController(), Exception);
  // Not everything throws: this question has a default answer in the core, which is true.
  EXPECT_TRUE(factory.ShowNullIfColumn());
}

/*
 * Supplies recording doubles for the wizard's packages and controllers and registers them by class
 * name, so that a wizard can be built around them. Register stores a maker for each name, which
 * creates the object and, for TMade types, stamps it with the arguments of the request. Many
 * doubles append to the one list behind Calls, which lets a test check the order of events. The
 * rows and misc parts instead move values between real controls, as made by NewRowsPage, and the
 * session's options. The registrations are static calls on the factory class, so a test that adds
 * them takes them away with UnregisterAllParts.
 */
#pragma once
// Stand-in wizard parts for the tests: every framework class the factory and
// the session view configuration ask for, registered under its real name,
// and a test page form whose rows and log controls are bound by name.
#include <memory>
#include <string>
#include <vector>

#include "IniFile.h"
#include "UConvertMiscOptions.h"
#include "UConvertRowsSelectOptions.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertSessionUIFactory.h"
#include "UConvertTypeOptions.h"
#include "UDestSetContainController.h"
#include "UDestSetController.h"
#include "UFieldMapController.h"
#include "UFileExportController.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIForm.h"
#include "UItemMapController.h"
#include "UItemMapOptions.h"
#include "UPreviewController.h"
#include "URttiUtil.h"
#include "USourceController.h"
#include "USourceOptions.h"
#include "USourceUIPackage.h"
#include "UUIUtil.h"
#include "UVantrelSessionObjectFactory.h"

namespace testparts {

// What the parts were asked, in order.
inline std::vector<std::string>& Calls() {
  // A static inside an inline function is shared by every source file that includes this header.
  // Nothing here empties it, so a test clears it before counting on its contents.
  static std::vector<std::string> calls;
  return calls;
}

// A made object that remembers the arguments it was made with.
struct TMade {
  std::string Name, Type, SetType;
  // Borrowed from the request, not owned. It stays null in objects that were not made through
  // Register, such as those from RegisterRttiParts.
  const TConvertTypeOptions* MadeWith = nullptr;
};

class TTestPackage : public TPartUIPackage, public TMade {
public:
  // Only remembers the form and looks up no control, so any form will do; BoundTo stays null until
  // Bind has been called.
  void Bind(TComponent& form) override { BoundTo = &form; }
  TComponent* BoundTo = nullptr;
};

// The run page and item map of a many-items wizard: the real packages (the
// package set hands the item map's columns from one to the other), binding
// nothing.
class TTestNItemExecutePackage : public TNItemConvertExecuteUIPackage, public TMade {
public:
  void Bind(TComponent& form) override { BoundTo = &form; }
  TComponent* BoundTo = nullptr;
};
class TTestItemMapPackage : public TItemMapUIPackage, public TMade {
public:
  void Bind(TComponent& form) override { BoundTo = &form; }
  TComponent* BoundTo = nullptr;
};

// Adds nothing but the TMade fields. One class serves all of ControllerNames, and Name tells which
// of them was asked for.
class TTestController : public TDataConvertController, public TMade {};

class TTestSourceUIPackage : public TSourceUIPackage, public TMade {};
class TTestDestSetContain : public TDestSetContainController, public TMade {};

// A table source that needs no database: the wizard's parts are tested
// without one.
class TTestSourceOptions : public TSourceOptions {
public:
  // Writes the one key that LoadFromFile reads, so Table survives a save and load under the same
  // section.
  void SaveToFile(const std::string& fileName, const std::string& section) override {
    TIniFile(fileName).WriteString(section, "SourceTable", Table);
  }
  void LoadFromFile(const std::string& fileName, const std::string& section) override {
    Table = TIniFile(fileName).ReadString(section, "SourceTable", "");
  }
  bool IsEqual(TDataConvertModel& other) override {
    auto* o = dynamic_cast<TTestSourceOptions*>(&other);
    // A model of another class makes the cast null and so counts as different; otherwise the table
    // name alone decides.
    return o && o->Table == Table;
  }
  // No reader to refresh: the source never reads.
  void Refresh() override {}
  // Gives no reader, so a test must keep to paths that do not use the result.
  std::unique_ptr<TDataReader> CreateOriginReader() override { return nullptr; }
  void ConfigDataReader() override {}
  std::string GetSourceName() override { return Table; }
  std::string GetShortName() override { return Table; }
  void SetSourceItem(const std::string& name) override { Table = name; }
  // Options are dropped: a value set here does not come back from GetOption.
  void SetOption(const std::string&, const std::string&) override {}
  std::string GetOption(const std::string&) override { return std::string(); }
  std::string Table;
};

class TTestSourceSetChoice : public TSourceSetChoiceOptions {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  // There is no state to differ, so a comparison never reports a change.
  bool IsEqual(TDataConvertModel&) override { return true; }
  std::string GetFirstItem() override { return std::string(); }
  // Behaves as an empty set: a count of 0, no items, -1 for each name looked up, and ApplyItem
  // leaves the source as it was.
  int GetItemCount() override { return 0; }
  void ApplyItem(TSourceOptions&, int) override {}
  int IndexOfItem(const std::string&) override { return -1; }
  std::vector<std::string> GetItems() override { return {}; }
  std::string GetContainerName() override { return std::string(); }
};
class TTestSourceController : public TSourceController, public TMade {};

class TTestDestSet : public TDestSetController, public TMade {
public:
  // Keeps the pointer for the test to inspect, without owning it and without an entry in Calls.
  void SetSourceSetOptions(TSourceSetOptions* o) override { SourceSet = o; }
  void SourceSetChanged() override { Calls().push_back("DestSet.SourceSetChanged"); }
  void ViewOutput() override { Calls().push_back("DestSet.ViewOutput"); }
  bool HasOutput() override { return OutputExists; }
  TSourceSetOptions* SourceSet = nullptr;
  // Whether the run left a file for View to open.
  static inline bool OutputExists = true;
};

class TTestItemMap : public TItemMapController, public TMade {
public:
  // The prefix names the part that was told, since the destination set records a SourceSetChanged
  // as well.
  void SourceSetChanged() override { Calls().push_back("ItemMap.SourceSetChanged"); }
  void DestSetChanged() override { Calls().push_back("ItemMap.DestSetChanged"); }
  void AfterRun() override { Calls().push_back("ItemMap.AfterRun"); }
};

class TTestFieldMap : public TFieldMapController, public TMade {
public:
  void SetDestOptions(TDestOptions* o) override { Dest = o; }
  void SourceChanged() override { Calls().push_back("FieldMap.SourceChanged"); }
  void DestChanged() override { Calls().push_back("FieldMap.DestChanged"); }
  TDestOptions* Dest = nullptr;
};

class TTestPreview : public TPreviewController, public TMade {
public:
  void SourceChanged() override { Calls().push_back("Preview.SourceChanged"); }
  void FieldMapChanged() override { Calls().push_back("Preview.FieldMapChanged"); }
  // Not recorded, so selecting a column leaves no trace in Calls.
  void SelectColumn(int) override {}
};

class TTestExecute : public TConvertSessionExecuteController, public TMade {
public:
  // No run page to bind: the stand-in records instead of running.
  void InitUI() override {}
  // Returns straight after recording, so whether a run left output is decided by
  // TTestDestSet::OutputExists and not by what happens here.
  void Execute() override { Calls().push_back("Execute"); }
  void Stop() override { Calls().push_back("Stop"); }
};

// ---- A rows part bound to real controls of a page form.

class TRowsPackage : public TPartUIPackage {
public:
  // Must run before TRowsView is built, because the view's constructor dereferences these three
  // pointers.
  void Bind(TComponent& form) override {
    RowsType = TRttiUtil::Cast<TUIComboBox>(UUIUtil::GetComponent(form, "cbbConvertRows"));
    ConvertRows = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtConvertRows"));
    SkipRows = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtSkipRows"));
  }
  TUIComboBox* RowsType = nullptr;
  TUISpinEdit* ConvertRows = nullptr;
  TUISpinEdit* SkipRows = nullptr;
};

class TRowsView : public TDataConvertView {
public:
  explicit TRowsView(TRowsPackage& p) : Package(p) {
    // The list names the base type so that the combo box and the spin edits can share one loop.
    for (TUIControl* c : std::initializer_list<TUIControl*>{p.RowsType, p.ConvertRows, p.SkipRows})
      *c->Event("OnChange") = TNotifyEvent{[this](TObject* sender) { DoChange(sender); }, this};
    // The skip-rows edit is left unregistered: its change fires even while loading.
    RegisterEvent(p.RowsType, "OnChange");
    RegisterEvent(p.ConvertRows, "OnChange");
  }
  // A reference, so the package has to outlive the view.
  TRowsPackage& Package;
};

class TRowsController : public TDataConvertController {
public:
  TConvertRowsSelectOptions& Rows() { return *TRttiUtil::Cast<TConvertRowsSelectOptions>(Options()); }
  // The cast is unchecked: it holds because InitUI sets a TRowsView, and it may be used only after
  // InitUI has run.
  TRowsView& RowsView() { return *static_cast<TRowsView*>(View()); }
  void InitUI() override {
    SetView(std::make_unique<TRowsView>(*TRttiUtil::Cast<TRowsPackage>(UIPackage())));
  }
  // Detaching keeps the two registered controls quiet while they are filled; without it, loading
  // options would look like the user editing them.
  void OptionsToUI() override {
    TRowsView& v = RowsView();
    v.DetachEvents();
    v.Package.RowsType->SetText(Rows().LoadRowsType);
    v.Package.ConvertRows->SetValue(Rows().LoadRows);
    // Filled last: this edit still fires its change, and a handler that reads the page at that
    // moment finds the other two controls already loaded.
    v.Package.SkipRows->SetValue(Rows().SkipRows);
    v.RestoreEvents();
  }
  void UIToOptions() override {
    // Counted so that a test can tell how often the page was read back.
    ++UIToOptionsCalls;
    TRowsView& v = RowsView();
    Rows().LoadRowsType = v.Package.RowsType->Text();
    // Stored whatever the rows type is, so 40 in the edit is saved as 40 with All chosen too;
    // ValidateOptions looks at the count only when IsPart holds.
    Rows().LoadRows = v.Package.ConvertRows->Value();
    Rows().SkipRows = v.Package.SkipRows->Value();
  }
  // Judges the options and not the controls, so UIToOptions must have run for the latest input to
  // count. With IsPart true, a count of 0 brings up the warning and returns false, while 1 passes.
  // The entry in Calls is made first, so refused attempts are listed too.
  bool ValidateOptions() override {
    Calls().push_back("Rows.Validate");
    if (Rows().IsPart() && Rows().LoadRows <= 0) {
      TUIDialogs::MessageBox("Please enter the number of rows to convert", TUIDialogs::mkWarning);
      return false;
    }
    return true;
  }
  int UIToOptionsCalls = 0;
};

class TMiscPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override {
    ErrorsToAllow = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtErrorsToAllow"));
    LogFile = TRttiUtil::Cast<TUIFileNameEdit>(UUIUtil::GetComponent(form, "edtLogFile"));
  }
  TUISpinEdit* ErrorsToAllow = nullptr;
  TUIFileNameEdit* LogFile = nullptr;
};

// Builds no view and wires no events of its own; the two values move only when OptionsToUI or
// UIToOptions is called, and both need a package that has been bound.
class TMiscController : public TDataConvertController {
public:
  TConvertMiscOptions& Misc() { return *TRttiUtil::Cast<TConvertMiscOptions>(Options()); }
  TMiscPackage& Package() { return *TRttiUtil::Cast<TMiscPackage>(UIPackage()); }
  void OptionsToUI() override {
    Package().ErrorsToAllow->SetValue(Misc().ErrorsToAllow);
    Package().LogFile->SetText(Misc().LogFile);
  }
  void UIToOptions() override {
    Misc().ErrorsToAllow = Package().ErrorsToAllow->Value();
    Misc().LogFile = Package().LogFile->Text();
  }
  bool ValidateOptions() override {
    // Accepts everything; the entry shows whether this part was reached and in what order with
    // Rows.Validate.
    Calls().push_back("Misc.Validate");
    return true;
  }
};

// The page form of the tests: the frame of every page and the rows and log controls.
inline std::unique_ptr<TUIForm> NewRowsPage() {
  // The control names below are what TRowsPackage and TMiscPackage look up in Bind, so a name
  // changed here must be changed there as well.
  auto form = std::make_unique<TUIForm>("frmTestPage");
  form->Add<TUIStepPicture>("wimg1");
  form->Add<TUIComboBox>("cbbConvertRows").SetItems({"All", "Part"});
  form->Add<TUISpinEdit>("edtConvertRows");
  form->Add<TUISpinEdit>("edtSkipRows");
  form->Add<TUISpinEdit>("edtErrorsToAllow");
  form->Add<TUIFileNameEdit>("edtLogFile");
  return form;
}

template <typename T>
void Register(const std::string& name) {
  // The name is captured by value because the maker is kept and called long after this function
  // has returned.
  TConvertSessionUIFactory::RegisterFrameworkClass(name, [name](const TConvertSessionUIFactory::TFrameworkArgs& a) {
    auto object = std::make_unique<T>();
    // Types without TMade, such as TRowsPackage, lack these fields, so the block has to be dropped
    // at compile time for them to build.
    if constexpr (std::is_base_of_v<TMade, T>) {
      object->Name = name;
      object->Type = a.Type;
      // Qualified so that the TMade field is meant even where another base of T has a member
      // called SetType.
      object->TMade::SetType = a.SetType;
      object->MadeWith = a.Options;
    }
    // Converted to the base pointer explicitly, which gives the lambda its return type. Each
    // request makes a new object, and the caller owns it.
    return std::unique_ptr<TObject>(std::move(object));
  });
}

// Read by both RegisterAllParts and UnregisterAllParts, so a name added here is registered and
// removed without further changes.
inline const std::vector<std::string>& PackageNames() {
  static const std::vector<std::string> names = {
      "TNItemSourceSetUIPackage", "TNItemDestSetUIPackage", "TFileDestUIPackage", "TFolderContainUIPackage", "TConvertExecuteUIPackage",
      "TNItemConvertExecuteUIPackage", "TNullItemMapUIPackage", "TItemMapUIPackage",
      "TGridPreviewUIPackage", "TFieldMapUIPackage"};
  return names;
}

inline const std::vector<std::string>& ControllerNames() {
  static const std::vector<std::string> names = {"T1ItemSourceSetController", "TNItemSourceSetController",
                                                  "T1To1Wizard", "TNTo1Wizard", "TNToNWizard"};
  return names;
}

// Registers every framework class with a stand-in; the rows and misc parts
// are the real-control ones above.
inline void RegisterAllParts() {
  for (const std::string& n : PackageNames()) Register<TTestPackage>(n);
  // This name and the next are also in PackageNames, so these two lines must follow the loop in
  // order to replace the plain TTestPackage.
  Register<TTestNItemExecutePackage>("TNItemConvertExecuteUIPackage");
  Register<TTestItemMapPackage>("TItemMapUIPackage");
  for (const std::string& n : ControllerNames()) Register<TTestController>(n);
  Register<TTestSourceUIPackage>("TShowDataSourceUIPackage");
  Register<TTestSourceController>("TShowDataSourceController");
  Register<TTestDestSetContain>("TFolderContainController");
  // One class answers to two names here, as with the item map, preview and execute parts below;
  // the Name field tells them apart.
  Register<TTestDestSet>("T1ItemDestSetController");
  Register<TTestDestSet>("TNItemDestSetController");
  Register<TTestItemMap>("TNullItemMapController");
  Register<TTestItemMap>("TNToNItemMapController");
  Register<TTestFieldMap>("TNullFieldMapController");
  Register<TTestPreview>("TNullPreviewController");
  Register<TTestPreview>("TGridPreviewController");
  Register<TTestExecute>("TConvertSessionExecuteController");
  Register<TTestExecute>("TNItemConvertSessionExecuteController");
  // The rows and misc classes have no TMade base, so objects made under these four names carry no
  // record of the request.
  Register<TRowsPackage>("TConvertRowsSelectUIPackage");
  Register<TRowsController>("TConvertRowsSelectController");
  Register<TMiscPackage>("TConvertMiscUIPackage");
  Register<TMiscController>("TConvertMiscController");
}

// The page parts' framework classes as stand-ins again, after
// RegisterWizardClasses has registered the real ones.
inline void RegisterPagePartStandIns() {
  // TItemMapUIPackage gets the plain TTestPackage here, not the TTestItemMapPackage that
  // RegisterAllParts gives it. The execute, rows, misc and wizard names are not touched and keep
  // whatever was registered for them.
  for (const char* n : {"TNItemSourceSetUIPackage", "TNItemDestSetUIPackage", "TFileDestUIPackage",
                        "TFolderContainUIPackage", "TNullItemMapUIPackage", "TItemMapUIPackage",
                        "TGridPreviewUIPackage", "TFieldMapUIPackage"})
    Register<TTestPackage>(n);
  Register<TTestSourceUIPackage>("TShowDataSourceUIPackage");
  Register<TTestSourceController>("TShowDataSourceController");
  Register<TTestItemMap>("TNullItemMapController");
  Register<TTestItemMap>("TNToNItemMapController");
  Register<TTestDestSetContain>("TFolderContainController");
  Register<TTestDestSet>("T1ItemDestSetController");
  Register<TTestDestSet>("TNItemDestSetController");
  Register<TTestFieldMap>("TNullFieldMapController");
  Register<TTestPreview>("TNullPreviewController");
  Register<TTestPreview>("TGridPreviewController");
}

inline void UnregisterAllParts() {
  for (const std::string& n : PackageNames()) TConvertSessionUIFactory::UnregisterFrameworkClass(n);
  for (const std::string& n : ControllerNames()) TConvertSessionUIFactory::UnregisterFrameworkClass(n);
  // These are the names RegisterAllParts spells out itself. One added there must be added here
  // too, or its maker stays registered for the tests that follow.
  for (const char* n : {"TShowDataSourceUIPackage", "TShowDataSourceController", "TFolderContainController", "T1ItemDestSetController",
                        "TNItemDestSetController", "TNullItemMapController", "TNToNItemMapController",
                        "TNullFieldMapController", "TNullPreviewController", "TGridPreviewController",
                        "TConvertSessionExecuteController", "TNItemConvertSessionExecuteController",
                        "TConvertRowsSelectUIPackage", "TConvertRowsSelectController", "TConvertMiscUIPackage",
                        "TConvertMiscController"})
    TConvertSessionUIFactory::UnregisterFrameworkClass(n);
}

// The product's factory with the column map it will give for Excel stood in,
// and source and destination packages registered by type.
class TTestFactory : public TVantrelSessionObjectFactory {
public:
  static std::unique_ptr<TTestFactory> Create() {
    auto f = std::make_unique<TTestFactory>();
    // Called on the finished object, so virtual calls made from it reach the overrides of this
    // class, RegisterTypeClasses among them; from a base constructor they would not.
    f->AfterConstruction();
    return f;
  }
  void RegisterTypeClasses() override {
    // The product's own registrations go in first, and the test types are added after them.
    TVantrelSessionObjectFactory::RegisterTypeClasses();
    RegisterSourceTypeClass("Table", "SourceUIPackage", "ShowDataSourceUIPackage");
    // The class is given by its short name: TestSourceUIPackage stands for the
    // UTestSourceUIPackage.TTestSourceUIPackage entry of RegisterRttiParts, so the two lists have
    // to be kept in step.
    RegisterSourceTypeClass("Table_Origin", "SourceUIPackage", "TestSourceUIPackage");
    RegisterSourceTypeClass("Query", "SourceUIPackage", "TestSourceUIPackage");
    RegisterSourceTypeClass("Txt", "SourceUIPackage", "TestSourceUIPackage");
    RegisterSourceTypeClass("Query", "SourceController", "TestSourceController");
    RegisterSourceTypeClass("Table", "SourceController", "TestPackage"); // a package where a controller belongs
    RegisterSourceTypeClass("Table", "SourceOptions", "TestSourceOptions");
    RegisterSourceTypeClass("Table", "SourceSetChoiceOptions", "TestSourceSetChoice");
    // This class and the next have no entry in RegisterRttiParts; with a leading T they are names
    // that RegisterAllParts registers as framework classes.
    RegisterDestTypeClass("Excel", "DestUIPackage", "FileDestUIPackage");
    RegisterDestTypeClass("Excel", "DestSetContainController", "FolderContainController");
  }
  std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions& options) override {
    // Both Excel types get a map made directly, so only its Name is filled in and Type, SetType
    // and MadeWith keep their defaults. Another type, such as Txt, goes on to the product's own
    // choice.
    if (options.DestType == "Excel" || options.DestType == "ExcelSet") {
      auto c = std::make_unique<TTestFieldMap>();
      c->Name = "ExcelFieldMap";
      return c;
    }
    return TVantrelSessionObjectFactory::NewFieldMapController(options);
  }
};

// Made by qualified class name, as the type registrations ask.
inline void RegisterRttiParts() {
  // The key is the short name twice, once after U and once after T, with a dot between. These
  // makers bypass Register, so the TMade fields of their objects stay unset.
  TRttiUtil::Register("UTestSourceUIPackage.TTestSourceUIPackage", [] { return std::make_unique<TTestSourceUIPackage>(); },
                      nullptr);
  TRttiUtil::Register("UTestSourceController.TTestSourceController",
                      [] { return std::make_unique<TTestSourceController>(); }, nullptr);
  // Serves the Table registration that names a package as its source controller, so the object can
  // be made and only its kind is wrong.
  TRttiUtil::Register("UTestPackage.TTestPackage", [] { return std::make_unique<TTestPackage>(); }, nullptr);
  TRttiUtil::Register("UTestSourceOptions.TTestSourceOptions", [] { return std::make_unique<TTestSourceOptions>(); },
                      nullptr);
  TRttiUtil::Register("UTestSourceSetChoice.TTestSourceSetChoice",
                      [] { return std::make_unique<TTestSourceSetChoice>(); }, nullptr);
}

} // namespace testparts

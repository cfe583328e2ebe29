#pragma once
// The wizards over stand-in pages: every page kind the product registers is
// a bare wizard page here, the summary and run pages are the real ones, and
// the source set's Next passes or fails as the test says.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestParts.h"
#include "TestSupport.h"
#include "UConvertDlg.h"
#include "UConvertWizard.h"
#include "UWizardDlg.h"
#include "UWizardRegistration.h"
#include "UWizardSourceParts.h"

namespace wizardtest {
using namespace testparts;

// A source-set controller whose Validate answers Pass, and that records what
// the wizards ask of a source set.
class TGateSourceSet : public TDataConvertController, public IWizardSourceSetController, public TMade {
public:
  static inline bool Pass = true;
  bool ValidateOptions() override {
    Calls().push_back("SourceSet.Validate");
    return Pass;
  }
  void SetSourceItem(const std::string& name) override { Calls().push_back("SourceSet.SetSourceItem " + name); }
  TDataConvertController* ChoiceController() const override { return FChoice.get(); }

private:
  class TChoice : public TDataConvertController {
    void UIToOptions() override { Calls().push_back("Choice.Commit"); }
  };
  std::unique_ptr<TDataConvertController> FChoice = std::make_unique<TChoice>();
};

// Pages of the kinds the product makes, each a bare wizard page named after its kind.
class TPageFactory : public TTestFactory {
public:
  static std::unique_ptr<TPageFactory> Create() {
    auto f = std::make_unique<TPageFactory>();
    f->AfterConstruction();
    return f;
  }
  std::unique_ptr<TComponent> NewDlg(const std::string& itemType, const std::string& dlgKind) override {
    if (dlgKind == "Summary" || dlgKind == "Convert") return TTestFactory::NewDlg(itemType, dlgKind);
    Made.push_back(itemType + "/" + dlgKind);
    return std::make_unique<TWizardDlg>(nullptr, "frm" + dlgKind);
  }
  std::vector<std::string> Made;
};

// The wizard parts of the tests registered, HOME and the XDG folders in a
// folder of the test's own, the session factory installed.
class TWizardFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAllParts();
    RegisterRttiParts();
    RegisterWizardClasses();
    // The source and destination pages are bare pages here: their parts stand in too.
    RegisterPagePartStandIns();
    Register<TGateSourceSet>("T1ItemSourceSetController");
    Register<TGateSourceSet>("TNItemSourceSetController");
    // The bare pages hold none of the real source and item-map parts' controls.
    Register<TTestPackage>("TNItemSourceSetUIPackage");
    Register<TTestSourceUIPackage>("TShowDataSourceUIPackage");
    Register<TTestSourceController>("TShowDataSourceController");
    Register<TTestPackage>("TItemMapUIPackage");
    Register<TTestPackage>("TNullItemMapUIPackage");
    Register<TTestItemMap>("TNullItemMapController");
    Register<TTestItemMap>("TNToNItemMapController");
    TGateSourceSet::Pass = true;
    Dir = MakeTestDir("wizard");
    setenv("XDG_DATA_HOME", (Dir + "/data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (Dir + "/docs").c_str(), 1);
    std::filesystem::create_directories(Dir + "/data");
    Factory = TPageFactory::Create();
    ConvertSessionObjectFactory = Factory.get();
    Calls().clear();
    Messages.clear();
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Messages.push_back(m.Text);
      return m.Question ? Answer : TUIDialogs::maOk;
    };
  }
  void TearDown() override {
    TUIDialogs::Responder = nullptr;
    ConvertSessionObjectFactory = nullptr;
    Factory.reset();
    UnregisterAllParts();
    RegisterWizardClasses();
  }

  // Run pages that record instead of running.
  static void StandInRuns() {
    Register<TTestExecute>("TConvertSessionExecuteController");
    Register<TTestExecute>("TNItemConvertSessionExecuteController");
  }

  std::unique_ptr<TConvertWizard> NewWizard(const std::string& convertType, const std::string& storeType = "") {
    Options = TConvertTypeOptions::CreateFromConvertType(convertType);
    Options->SourceStoreType = storeType;
    std::unique_ptr<TObject> w = Factory->NewWizard(*Options);
    auto* wizard = TRttiUtil::Cast<TConvertWizard>(w.get());
    w.release();
    return std::unique_ptr<TConvertWizard>(wizard);
  }

  // The names of the shown pages, in page order.
  static std::vector<std::string> Shown(const TConvertWizard& w) {
    std::vector<std::string> names;
    for (const auto& p : w.Pages())
      if (p->IsShown()) names.push_back(p->Name);
    return names;
  }

  static TUIButton& Button(TWizardDlg& page, const char* name) {
    return *TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(page, name));
  }

  std::string Dir;
  std::unique_ptr<TPageFactory> Factory;
  std::unique_ptr<TConvertTypeOptions> Options;
  std::vector<std::string> Messages;
  TUIDialogs::TAnswer Answer = TUIDialogs::maYes;
};
} // namespace wizardtest

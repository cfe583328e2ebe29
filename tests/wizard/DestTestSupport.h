#pragma once
// What the destination-page tests share: a product factory that also serves a
// "Txt" file type with a stand-in export part, sources that need no
// database, a message recorder and the controls of a file destination page.
#include <memory>
#include <string>
#include <vector>

#include "UConvertSessionObjectFactory.h"
#include "UFileExportController.h"
#include "UFileSourceOptions.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIForm.h"
#include "URttiUtil.h"
#include "USourceOptions.h"
#include "UUIPackage.h"
#include "TestParts.h"
#include "UVantrelSessionObjectFactory.h"

namespace desttest {

// The export part of the "Txt" type: remembers what it was told.
class TTestExportController : public TFileExportController {
public:
  void DestFileChanged(const std::string& fileName) override { Calls.push_back("DestFileChanged " + fileName); }
  void SourceChanged(TSourceOptions* source) override {
    Calls.push_back("SourceChanged " + (source ? source->ItemName : std::string("-")));
  }
  std::vector<std::string> Calls;
};

class TTestExportPackage : public TPartUIPackage {};

class TTestFactory : public TVantrelSessionObjectFactory {
public:
  static std::unique_ptr<TTestFactory> Create() {
    auto f = std::make_unique<TTestFactory>();
    f->AfterConstruction();
    return f;
  }
  void RegisterTypeClasses() override {
    TVantrelSessionObjectFactory::RegisterTypeClasses();
    for (const char* type : {"Txt", "Html"}) {
      RegisterDestTypeClass(type, "FileExportOptions", "ExcelExportOptions");
      RegisterDestTypeClass(type, "FileExportUIPackage", "TestExportPackage");
      RegisterDestTypeClass(type, "FileExportController", "TestExportController");
    }
    RegisterSourceTypeClass("Txt", "SourceOptions", "TableLikeSource");
    RegisterDestTypeClass("Txt", "DestOptions", "FileDestOptions");
    RegisterDestTypeClass("Txt", "DestUIPackage", "FileDestUIPackage");
    RegisterDestTypeClass("Txt", "DestController", "FileDestController");
    RegisterDestTypeClass("Txt", "DestSetContainUIPackage", "FolderContainUIPackage");
    RegisterDestTypeClass("Txt", "DestSetContainOptions", "FolderContainOptions");
    RegisterDestTypeClass("Txt", "DestSetContainController", "FolderContainController");
  }
};

inline void RegisterTableLikeSource();

// Installs the test factory as the program's factory while it lives.
class TFactoryScope {
public:
  TFactoryScope() : Factory(TTestFactory::Create()) {
    TRttiUtil::Register("UTestExportController.TTestExportController",
                        [] { return std::make_unique<TTestExportController>(); }, nullptr);
    TRttiUtil::Register("UTestExportPackage.TTestExportPackage", [] { return std::make_unique<TTestExportPackage>(); },
                        nullptr);
    RegisterTableLikeSource();
    FPrevious = ConvertSessionObjectFactory;
    ConvertSessionObjectFactory = Factory.get();
  }
  ~TFactoryScope() { ConvertSessionObjectFactory = FPrevious; }
  std::unique_ptr<TTestFactory> Factory;

private:
  TConvertSessionObjectFactory* FPrevious;
};

// Answers every message box and keeps its text.
class TMessages {
public:
  TMessages() {
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Texts.push_back(m.Text);
      return TUIDialogs::maOk;
    };
  }
  ~TMessages() { TUIDialogs::Responder = nullptr; }
  std::vector<std::string> Texts;
};

// A table source that reads nothing: its columns and sample rows are set by the test.
class TTableLikeSource : public testparts::TTestSourceOptions {
public:
  void SetSourceItem(const std::string& name) override {
    TTestSourceOptions::SetSourceItem(name);
    ItemName = Caption = name;
  }
  bool MatchColumnsByName() override { return ByName; }
  bool ByName = true;
};

inline void RegisterTableLikeSource() {
  TRttiUtil::Register("UTableLikeSource.TTableLikeSource", [] { return std::make_unique<TTableLikeSource>(); }, nullptr);
}

class TTextFileSource : public TFileSourceOptions {
public:
  std::unique_ptr<TDataReader> CreateOriginReader() override { return nullptr; }
  void Refresh() override {}
};

// The controls of a file destination page.
inline std::unique_ptr<TUIForm> NewFilePage(bool withFileEdit = true) {
  auto form = std::make_unique<TUIForm>("frmFilePage");
  if (withFileEdit) form->Add<TUIFileNameEdit>("edtDataFile").DefaultExt = "txt";
  form->Add<TUIComboBox>("cbbEncoding").SetItems({"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"});
  return form;
}

} // namespace desttest

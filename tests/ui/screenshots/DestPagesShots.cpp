// The destination pages of the wizards, bound to their parts as the wizard
// binds them, with a source's columns in the column map.
#include <QDialog>
#include <memory>

#include "UConvertSessionObjectFactory.h"
#include "UDestFileController.h"
#include "UDestOptions.h"
#include "UDestSetController.h"
#include "UDestSetOptions.h"
#include "UFieldMapController.h"
#include "UFileColumnMapController.h"
#include "UFileDestController.h"
#include "UIControls.h"
#include "USaveExcelDlg.h"
#include "ShotSourceOptions.h"
#include "USaveExcelSetEnhanceDlg.h"
#include "USourceOptions.h"
#include "UVantrelSessionObjectFactory.h"
#include "UWizardDlg.h"
#include "WindowShots.h"

namespace {
// A table's columns and sample rows, without a database.
class TShotSource : public TShotSourceOptions {
public:
  // Each sample row lists its values in the order of the column names, so a column added here
  // needs a value in both rows.
  TShotSource() {
    SetSourceItem("ORDERS");
    OriginColumnNames = TStringList{"ORDER_ID", "CUSTOMER", "ORDERED_ON", "AMOUNT", "NOTE"};
    SampleRows = {{"1", "Acme", "2024-01-31", "12.50", ""}, {"2", "Globex", "2024-02-29", "7", "rush"}};
  }
};

const TWizardSteps Steps = {{"Source", "Choose the table"},
                            {"Destination", "Choose the workbook"},
                            {"Summary", "Check the export"},
                            {"Run", "Export the rows"}};

// Everything a page's parts need, alive as long as the shot.
struct TDestPageShot {
  // Members are destroyed in reverse order, so the factory and the source, declared first, outlast
  // the controllers that are given pointers to them.
  std::unique_ptr<TVantrelSessionObjectFactory> Factory = TVantrelSessionObjectFactory::Create();
  TShotSource Source;
  std::unique_ptr<TDestSetOptions> DestSet;
  std::unique_ptr<TWizardDlg> Page;
  std::unique_ptr<TUIPackage> DestPackage;
  std::unique_ptr<TDestSetController> DestController;
  TFieldMapUIPackage MapPackage;
  TFileColumnMapController Map;

  // Options, page, package and controller must come from the same branch, since they are bound
  // together below.
  TDestPageShot(bool manyTables) {
    // The global is set before the parts are made, so it is in place for whatever they do from
    // here on.
    ConvertSessionObjectFactory = Factory.get();
    if (manyTables) {
      DestSet = std::make_unique<TNItemDestSetOptions>("Excel");
      Page = std::make_unique<TSaveExcelSetEnhanceDlg>();
      DestPackage = std::make_unique<TNItemDestSetUIPackage>("Excel");
      DestController = std::make_unique<TNItemDestSetController>("Excel");
    } else {
      DestSet = std::make_unique<T1ItemDestSetOptions>("Excel");
      Page = std::make_unique<TSaveExcelDlg>();
      DestPackage = std::make_unique<TFileDestUIPackage>("Excel");
      DestController = std::make_unique<T1ItemDestSetController>("Excel");
    }
    SetWizardSteps(*Page, Steps, 1);
    // The package is bound to the page's controls before the controller is initialized with it.
    DestPackage->Bind(*Page);
    DestController->SetOptions(DestSet.get());
    DestController->Init(DestPackage.get());
    if (!manyTables) {
      // Both casts rely on the single-table branch above having made a T1ItemDestSetController
      // with a file destination, hence the test around them.
      auto& file = static_cast<TFileDestController&>(static_cast<T1ItemDestSetController&>(*DestController).DestController());
      file.SetSourceOptions(&Source);
      file.SourceChanged();
    }
    MapPackage.Bind(*Page);
    // The map is given both its ends, source and destination, before Init and before it is told of
    // the source's columns.
    Map.SetSourceOptions(&Source);
    Map.SetDestOptions(&DestSet->DestOptions());
    Map.Init(&MapPackage);
    Map.SourceChanged();
    // The pointer may be null after binding, and the step is then skipped.
    if (auto* check = MapPackage.MapColumnsCheck) check->SetChecked(true);
  }
  ~TDestPageShot() {
    // The global is cleared only while it still points to this shot's factory. If a second shot
    // was built in the meantime, destroying the first leaves the second one's factory in place.
    if (ConvertSessionObjectFactory == Factory.get()) ConvertSessionObjectFactory = nullptr;
  }
};

TShotWindow DestPage(bool manyTables) {
  auto shot = std::make_shared<TDestPageShot>(manyTables);
  TShotWindow w;
  // Widget is a plain pointer into the shot; Keep is what holds the page and its parts alive.
  w.Widget = shot->Page->Widget();
  w.Keep = shot;
  return w;
}

const TShotRegistrar SaveExcelShot("SaveExcelDlg", [] { return DestPage(false); });
const TShotRegistrar SaveExcelSetShot("SaveExcelSetEnhanceDlg", [] { return DestPage(true); });
} // namespace

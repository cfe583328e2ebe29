/*
 * Connects a wizard's source options to its source page through a tree of controllers that the
 * session factory makes from the item type. Options and bound packages go down the tree through
 * SetOptions and InitUIForSubControllers, and changes come back up through OnChange. With several
 * items the choice of items leads, and a source page for the first of them is added for file
 * types. The show-data wrapper stands between the set and the real source and copies the sample
 * rows into the page's grid.
 */
#include "USourceSetController.h"

#include "UCheckedCast.h"
#include "UConvertSessionObjectFactory.h"
#include "UIGrids.h"
#include "USourceOptions.h"
#include "UUIUtil.h"
#include "UUnicode.h"

namespace {
TNotifyEvent Handler(std::function<void(TObject*)> code, void* owner) { return TNotifyEvent{std::move(code), owner}; }
} // namespace

// ---- TSourceSetController

TSourceSetOptions* TSourceSetController::SourceSetOptions() const {
  return CheckedCast<TSourceSetOptions>(Options());
}

// Items that are no files (tables) have no source page: nothing to point.
void TSourceSetController::SetSourceItem(const std::string& name) {
  if (FSourceController) FSourceController->SetSourceItem(name);
}

// ---- T1ItemSourceSetController

T1ItemSourceSetController::T1ItemSourceSetController(const std::string& sourceType) : TSourceSetController(sourceType) {
  // FSourceController keeps the ownership; the list of sub-controllers gets a plain pointer.
  FSourceController = SessionFactory().NewSourceController(SourceType);
  SubControllers().push_back(FSourceController.get());
  FSourceController->OnChange = ViewChangedEvent();
}
T1ItemSourceSetController::~T1ItemSourceSetController() = default;

void T1ItemSourceSetController::SetOptions(TDataConvertModel* options) {
  // The base call comes first, because SourceSetOptions() reads the options back through
  // Options().
  TSourceSetController::SetOptions(options);
  FSourceController->SetOptions(&SourceSetOptions()->SourceOptions());
}

// The source area package of a one-item wizard is the source page's package.
void T1ItemSourceSetController::InitUIForSubControllers() { FSourceController->Init(UIPackage()); }

// ---- TNItemSourceSetUIPackage

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage(const std::string& itemType, const std::string& setType) {
  FChoiceUIPackage = SessionFactory().NewSourceSetChoiceUIPackage(itemType);
  // A set of tables gets no source package, and SourceUIPackage() then returns null. The
  // controller makes the same test, so with equal item types both sides have a source page or
  // neither has.
  if (TConvertSessionObjectFactory::IsFileType(itemType)) {
    FSourceUIPackage = SessionFactory().NewSourceUIPackage(itemType);
    // Set before Bind, since a package may read it there, as TTableSourceUIPackage does to lock
    // its lists.
    FSourceUIPackage->SetType = setType;
  }
}
TNItemSourceSetUIPackage::~TNItemSourceSetUIPackage() = default;

void TNItemSourceSetUIPackage::Bind(TComponent& form) {
  FChoiceUIPackage->Bind(form);
  if (FSourceUIPackage) FSourceUIPackage->Bind(form);
}

// ---- TNItemSourceSetController

TNItemSourceSetController::TNItemSourceSetController(const std::string& itemType, const std::string& setType)
    : TSourceSetController(itemType), SetType(setType) {
  FChoiceController = SessionFactory().NewSourceSetChoiceController(itemType);
  SubControllers().push_back(FChoiceController.get());
  FChoiceController->OnChange = ViewChangedEvent();
  if (TConvertSessionObjectFactory::IsFileType(itemType)) {
    FSourceController = SessionFactory().NewSourceController(itemType);
    FSourceController->SetSetType(setType);
    SubControllers().push_back(FSourceController.get());
    FSourceController->OnChange = ViewChangedEvent();
    // Replaces the handler set above. A changed choice now moves the source page to the first
    // chosen item, and the set hears of it through what the source controller reports;
    // ChoiceChanged raises no event itself.
    FChoiceController->OnChange = Handler([this](TObject* sender) { ChoiceChanged(sender); }, this);
  }
}
TNItemSourceSetController::~TNItemSourceSetController() = default;

void TNItemSourceSetController::SetOptions(TDataConvertModel* options) {
  TSourceSetController::SetOptions(options);
  // Kept in its own type for ChoiceChanged, which dereferences it, so the options must be set
  // before the choice can change.
  FOptions = CheckedCast<TNItemSourceSetOptions>(options);
  FChoiceController->SetOptions(&FOptions->ChoiceOptions());
  if (FSourceController) FSourceController->SetOptions(&FOptions->SourceOptions());
}

void TNItemSourceSetController::InitUIForSubControllers() {
  auto* package = CheckedCast<TNItemSourceSetUIPackage>(UIPackage());
  FChoiceController->Init(package->ChoiceUIPackage());
  if (FSourceController) FSourceController->Init(package->SourceUIPackage());
}

void TNItemSourceSetController::ChoiceChanged(TObject*) {
  // The item is read from the options, not from the page, so they must hold the new choice by the
  // time the choice controller raises OnChange.
  if (FSourceController) FSourceController->SetSourceItem(FOptions->ChoiceOptions().GetFirstItem());
}

void TNItemSourceSetController::CommitChoice() { FChoiceController->Commit(); }

// ---- TSourceDataGridMapper

void TSourceDataGridMapper::ShowData() {
  // Grid column 0 holds the row numbers, so source column c, counted from 1, goes to grid column
  // c, and sample row r to grid row r - 1. With 3 columns and 2 samples the grid becomes 4 wide
  // and 2 high, and cell (0, 0) shows "1". OriginColumnNames must have at least
  // OriginColumnCount() entries.
  if (!Grid || !Options) return;
  const int columns = Options->OriginColumnCount();
  const TSampleRows& samples = Options->SampleRows;
  const int rows = static_cast<int>(samples.size());
  // Cells of an earlier source must not linger in the rows kept.
  Grid->Clear();
  // A source without columns still gets 2 grid columns, and one without samples 1 blank row.
  Grid->SetColCount(columns == 0 ? 2 : columns + 1);
  Grid->SetRowCount(rows == 0 ? 1 : rows);
  const int fontSize = Grid->FontSize();
  // The row-number column, and the second column of a source without
  // columns, have no caption (the grid would number them).
  for (int c = 0; c < Grid->ColCount(); ++c) Grid->SetCaption(c, "");
  for (int c = 1; c <= columns; ++c) {
    const std::string& name = Options->OriginColumnNames[c - 1];
    Grid->SetCaption(c, name);
    // An estimate from the length of the name: at font size 9, a name of 6 UTF-16 units gives a
    // width of 54. MaxColWidth does not limit this step; it is passed to FitColumn for the values
    // below.
    if (!name.empty()) Grid->SetColWidth(c, fontSize * static_cast<int>(UUnicode::Utf16Length(name)));
  }
  for (int r = 1; r <= rows; ++r) {
    const std::vector<std::string>& sample = samples[static_cast<std::size_t>(r - 1)];
    Grid->SetCell(0, r - 1, std::to_string(r));
    for (int c = 1; c <= columns; ++c) {
      // A sample row shorter than the column list is filled up with empty text; values past the
      // last column are not shown.
      const std::string value =
          static_cast<std::size_t>(c - 1) < sample.size() ? sample[static_cast<std::size_t>(c - 1)] : std::string();
      Grid->SetCell(c, r - 1, value);
      Grid->FitColumn(c, value, MaxColWidth);
    }
  }
}

// ---- TShowDataSourceUIPackage

TShowDataSourceUIPackage::TShowDataSourceUIPackage(const std::string& originType)
    : FOriginUIPackage(SessionFactory().NewSourceUIPackage(originType)) {}
TShowDataSourceUIPackage::~TShowDataSourceUIPackage() = default;

void TShowDataSourceUIPackage::Bind(TComponent& form) {
  FOriginUIPackage->Bind(form);
  // The grid is optional: with no "grdData", or a component of another type under that name, the
  // cast gives null and the controller passes no grid to the mapper.
  FDataGrid = dynamic_cast<TUIStringGrid*>(UUIUtil::FindComponent(form, "grdData"));
}

// ---- TShowDataSourceController

TShowDataSourceController::TShowDataSourceController(const std::string& originType)
    : FOriginController(SessionFactory().NewSourceController(originType)) {
  SubControllers().push_back(FOriginController.get());
  FOriginController->OnChange = Handler([this](TObject* sender) { OriginChanged(sender); }, this);
}
TShowDataSourceController::~TShowDataSourceController() = default;

void TShowDataSourceController::SetOptions(TDataConvertModel* options) {
  TSourceController::SetOptions(options);
  // Both controllers and the mapper work on one options object, so the samples the origin stores
  // there are the ones ShowData reads.
  FOriginController->SetOptions(options);
  FMapper.Options = CheckedCast<TSourceOptions>(options);
}

void TShowDataSourceController::InitUIForSubControllers() {
  auto* package = CheckedCast<TShowDataSourceUIPackage>(UIPackage());
  FOriginController->Init(package->OriginUIPackage());
  if (package->DataGrid()) FMapper.Grid = package->DataGrid();
}

// The origin shares these options and has sampled them for the change
// already: the change goes on to the source set without a second sample,
// which would cost a slow view its whole time again.
void TShowDataSourceController::OriginChanged(TObject* sender) {
  if (FMapper.Grid) FMapper.ShowData();
  UIToOptions();
  if (OnChange) OnChange(sender);
}

// An origin that does not override the call ends in the exception of TSourceController.
void TShowDataSourceController::SetSourceItem(const std::string& name) { FOriginController->SetSourceItem(name); }

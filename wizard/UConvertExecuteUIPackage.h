#pragma once
// The UI packages of the run page: the progress display of the current item,
// the View button, and for runs over several items either a second progress
// display over the items or the result cells of an item grid.
#include <memory>

#include "UUIPackage.h"

class TItemMapColumnConfig;
class TUIButton;
class TUILabel;
class TUIMemo;
class TUIProgressBar;
class TUITypedGrid;

class TOutputUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIProgressBar* pbConvert = nullptr;
  TUILabel* lblMessage = nullptr;
  TUILabel* lblNotify = nullptr;
  TUILabel* lblPercent = nullptr;
  TUIMemo* memOutput = nullptr;
};

class TConvertExecuteUIPackage : public TPartUIPackage {
public:
  TConvertExecuteUIPackage();
  ~TConvertExecuteUIPackage() override;
  void Bind(TComponent& form) override;
  // The View button opens the last item's output (N-to-N wizards).
  void SetViewCaption();
  TOutputUIPackage& OutputUIPackage() const { return *FOutputUIPackage; }
  TUIButton* btnView = nullptr;

private:
  std::unique_ptr<TOutputUIPackage> FOutputUIPackage;
};

class TGridBatchOutputUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUITypedGrid* grdTables = nullptr;
  // The item map's column configuration, where the grid batch outputer finds
  // its columns; not owned (the item map's package keeps it).
  const TItemMapColumnConfig* ColumnConfig = nullptr;
};

class TProgressBatchOutputUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIProgressBar* pbBatch = nullptr;
  TUILabel* lblBatchMessage = nullptr;
  TUILabel* lblBatchNotify = nullptr;
  TUILabel* lblBatchPercent = nullptr;
};

class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
public:
  TNItemConvertExecuteUIPackage();
  ~TNItemConvertExecuteUIPackage() override;
  // The grid package when the page has "grdTables", else the progress package.
  void Bind(TComponent& form) override;
  TGridBatchOutputUIPackage& GridUIPackage() const { return *FGrid; }
  TProgressBatchOutputUIPackage& ProgressUIPackage() const { return *FProgress; }
  bool UsesGrid() const { return FUsesGrid; }

private:
  std::unique_ptr<TGridBatchOutputUIPackage> FGrid;
  std::unique_ptr<TProgressBatchOutputUIPackage> FProgress;
  bool FUsesGrid = false;
};

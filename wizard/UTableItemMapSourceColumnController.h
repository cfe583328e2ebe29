#pragma once
// The product's three columns of the "Map Items" page: the source tables
// (each with a "..." that shows the table's rows), the destination column
// with its "Destination Item" and "Fields" columns hidden, and a
// fields-configuration column that does nothing.
#include <functional>
#include <string>

#include "UItemMapController.h"

class TTableItemMapSourceColumnView : public TItemMapSourceColumnView {
public:
  using TItemMapSourceColumnView::TItemMapSourceColumnView;
  // Shows the rows of the table of the grid's selected row in the "View Data" window.
  void ViewItemData();
  // The schema the listed tables belong to; none leaves the name unqualified.
  std::function<std::string()> SchemaOf;

protected:
  void SetupColumns() override;
};

class TTableItemMapSourceColumnController : public TItemMapSourceColumnController {
public:
  void InitUI() override;
  // The schema of the source set's tables; empty when there is none.
  std::string SourceSchema() const;
  TTableItemMapSourceColumnView* TableView() const {
    return static_cast<TTableItemMapSourceColumnView*>(SourceColumnView());
  }
};

class TFileItemMapDestColumnView : public TItemMapDestColumnView {
public:
  using TItemMapDestColumnView::TItemMapDestColumnView;

protected:
  void SetupColumns() override {}
};

class TFileItemMapDestColumnController : public TItemMapDestColumnController {
public:
  void InitUI() override;
  void SourceSetChanged() override {}
  void DestSetChanged() override {}
  void AfterRun() override {}
};

class TNullItemMapFiledsConfigColumnController : public TItemMapFiledsConfigColumnController {
public:
  void SourceSetChanged() override {}
};

#pragma once
// The source pages of the wizards: plain forms whose controls the source
// parts find by name.
#include "UWizardDlg.h"

// The one-table page ("Source" of item type "Table").
class TOpenTableDlg : public TWizardDlg {
public:
  explicit TOpenTableDlg(TComponent* owner = nullptr);
};

// The one-query page ("Source" of item type "Query").
class TOpenQueryDlg : public TWizardDlg {
public:
  explicit TOpenQueryDlg(TComponent* owner = nullptr);
};

// The many-tables page ("SourceSet" of item type "TableSet"); always the
// first page, so it has no Back button.
class TSelectSourceDBSchemaDlg : public TWizardDlg {
public:
  explicit TSelectSourceDBSchemaDlg(TComponent* owner = nullptr);
};

#pragma once
// The destination page of the one-table, one-query and similar-tables
// wizards: workbook file, sheet, replace flag, records per sheet and the column map.
#include "UWizardDlg.h"

class TSaveExcelDlg : public TWizardDlg {
public:
  explicit TSaveExcelDlg(TComponent* owner = nullptr);
};

#pragma once
// The destination page of the many-tables wizard: a workbook per table in a
// folder or a sheet per table in one workbook, the file type, the records per
// sheet and the column map.
#include "UWizardDlg.h"

class TSaveExcelSetEnhanceDlg : public TWizardDlg {
public:
  explicit TSaveExcelSetEnhanceDlg(TComponent* owner = nullptr);
};

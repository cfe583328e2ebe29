#pragma once
// The item map page of the N-to-N wizards: which source item goes to which
// destination item ("grdTables"), with "btnSelectAll" and "btnSelectNone".
#include "UWizardDlg.h"

class TItemMapDlg : public TWizardDlg {
public:
  explicit TItemMapDlg(TComponent* owner);
};

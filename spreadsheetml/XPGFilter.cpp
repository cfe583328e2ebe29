// Hand-written departures of the auto-filter classes.
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// ---- TCT_FilterColumn. The list writes colId on every column, so the
// attribute mark is always set; the count still leaves out a colId of 0, so a
// column with nothing else set does not make its filter assigned.
int TCT_FilterColumn::CheckAssigned() {
  FAssigned = XPGMark::Attributes;
  int attributes = 0;
  if (colId != 0) ++attributes;
  if (hiddenButton) ++attributes;
  if (!showButton) ++attributes;
  int children = filters->CheckAssigned() + top10->CheckAssigned() + customFilters->CheckAssigned() +
                 dynamicFilter->CheckAssigned() + colorFilter->CheckAssigned() + iconFilter->CheckAssigned() +
                 extLst->CheckAssigned();
  if (children > 0) FAssigned |= XPGMark::Content;
  return attributes + children;
}

/*
 * Opens the about box, the start dialog and the update check, and keeps the choice about the start
 * dialog in the registry. TShowLaunch::Load has to run before ShowStartTaskOnce for the stored
 * choice to count, as Value is true until then.
 */
#include "UDialogFactory.h"

#include "UAboutBox.h"
#include "UMainForm.h"
#include "URegistryUtil.h"
#include "UShellSeams.h"
#include "UStartTaskDlg.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
const char* ProductKey = "Software\\Korvali\\Strovix";

// Registry Booleans: "True"/"False" or a number (0 false); anything else is false.
bool LenientBool(const std::string& text) {
  const std::string t = UStringUtil::Trim(text);
  if (UUnicode::SameText(t, "True")) return true;
  if (UUnicode::SameText(t, "False") || t.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(t.c_str(), &end, 10);
  // The whole text must be a number: "-1" is true, while "0" and "1x" are false.
  return end && *end == '\0' && value != 0;
}
} // namespace

bool TShowLaunch::Value = true;

// Undoes the negation of Save: "-1" reads as true and gives false. An empty value gives true, so
// the start dialog shows by default.
void TShowLaunch::Load() { Value = !LenientBool(URegUtil::ReadString(ProductKey, "NotShowLaunch")); }

void TShowLaunch::Save() { URegUtil::WriteString(ProductKey, "NotShowLaunch", Value ? "0" : "-1"); }

void TDialogFactory::ShowAbout() {
  TAboutBoxDialog about;
  about.ProductName = "Strovix";
  about.Copyright = MakerCopyright();
  about.Execute();
}

void TDialogFactory::ShowStartTask() {
  TStartTaskDlg dlg(*FMainForm);
  dlg.exec();
}

void TDialogFactory::ShowStartTaskOnce() {
  if (!TShowLaunch::Value || FShown) return;
  ShowStartTask();
  // Set after the dialog has closed, so if opening it throws, the next call tries again.
  FShown = true;
}

void TDialogFactory::CheckUpdate() { TShellSeams::Need(TShellSeams::CheckUpdate, "The update check")(); }

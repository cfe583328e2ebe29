/*
 * Builds the caption by filling a mask with the parts of a file's version. The constructor sets no
 * text; a setter refreshes it only when its value counts as changed.
 */
#include "UVersionLabel.h"

#include "UIText.h"
#include "UUnicode.h"
#include "UVersionUtil.h"
#include "PlatformFolders.h"

TVersionLabel::TVersionLabel(QWidget* parent) : QLabel(parent) { setObjectName("VersionLabel1"); }

void TVersionLabel::SetFileName(const std::string& value) {
  // Compares with the stored path, not the name last passed in; an empty name on a new label also
  // stops here.
  if (UUnicode::SameText(value, FFileName)) return;
  // The label describes the program that runs, not a file picked elsewhere.
  FFileName = GetExecutablePath();
  if (FFileName.empty()) FFileName = value;
  UpdateCaption();
}

void TVersionLabel::SetMask(const std::string& value) {
  if (value == FMask) return;
  FMask = value;
  UpdateCaption();
}

std::string TVersionLabel::FormatMask(const std::string& mask, const std::string& version) {
  std::string parts[4];
  UVersionUtil::SplitVersion(version, parts[0], parts[1], parts[2], parts[3]);
  std::string result;
  int next = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // Parts 1, 2, 3, 4 turn "%s.%s" into "1.2"; a fifth "%s" or a trailing "%" is copied as it
    // stands.
    if (mask[i] == '%' && i + 1 < mask.size() && mask[i + 1] == 's' && next < 4) {
      result += parts[next++];
      ++i;
    } else {
      result += mask[i];
    }
  }
  return result;
}

void TVersionLabel::UpdateCaption() {
  setText(ToQt(FormatMask(FMask, UVersionUtil::GetFileVersion(FFileName))));
}

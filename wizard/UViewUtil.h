#pragma once
// Small control operations the destination views share.
#include <string>
#include <vector>

class TUIComboBox;


namespace UViewUtil {
// Selects the item equal to the text (exactly), or none when no item is.
void SelectEqualItem(TUIComboBox& combo, const std::string& text);
} // namespace UViewUtil

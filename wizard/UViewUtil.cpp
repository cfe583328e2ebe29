#include "UViewUtil.h"

#include <vector>

#include "UIControls.h"

void UViewUtil::SelectEqualItem(TUIComboBox& combo, const std::string& text) {
  const std::vector<std::string> items = combo.Items();
  int index = -1;
  for (std::size_t i = 0; i < items.size() && index < 0; ++i)
    if (items[i] == text) index = static_cast<int>(i);
  combo.SetItemIndex(index);
}

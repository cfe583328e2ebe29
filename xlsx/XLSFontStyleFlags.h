#pragma once
// The style properties of a font element (a font, or a rich-text run's
// properties) beside the model's bit of each, in one list for reading and
// writing alike.
#include "WbDataStyleSheet.h"

template <typename TTarget, typename TFlag>
void ForEachFontStyle(TTarget& t, TFlag&& flag) {
  flag(*t.b, xfsBold);
  flag(*t.i, xfsItalic);
  flag(*t.strike, xfsStrikeOut);
  flag(*t.outline, xfsOutline);
  flag(*t.shadow, xfsShadow);
  flag(*t.condense, xfsCondense);
  flag(*t.extend, xfsExtend);
}

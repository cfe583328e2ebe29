#pragma once
// Controls both Excel destination pages carry alike.
class TUIForm;
class QWidget;
class TUITypedGrid;
class TUIComboBox;

namespace UDestPageControls {
// "cbbEncoding": the four encodings, the first selected.
TUIComboBox& AddEncodingCombo(TUIForm& form, QWidget* parent);
// "grdFields": Include, Source Column, Destination Column, Date Format, NullIf, and IsNumeric when asked.
TUITypedGrid& AddFieldGrid(TUIForm& form, QWidget* parent, bool withIsNumeric);
} // namespace UDestPageControls

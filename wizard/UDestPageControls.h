#pragma once
// Controls both Excel destination pages carry alike.
class TUIForm;
class QWidget;
class TUITypedGrid;
class TUIComboBox;

namespace UDestPageControls {
// A label of that name and caption; answers its widget for the layout.
QWidget* AddLabel(TUIForm& form, QWidget* parent, const char* name, const char* caption);
// "cbbEncoding": the four encodings, the first selected.
TUIComboBox& AddEncodingCombo(TUIForm& form, QWidget* parent);
// "grdFields": Include, Source Column, Destination Column, Date Format, NullIf, and IsNumeric when asked.
TUITypedGrid& AddFieldGrid(TUIForm& form, QWidget* parent, bool withIsNumeric);
} // namespace UDestPageControls

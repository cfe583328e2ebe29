#pragma once
// The control kinds of the page forms, each a thin named wrapper over one Qt
// widget. A wrapper is a TComponent of its form, named as the widget's object
// name, so the UI packages find it by name; the widget itself belongs to the
// form's widget tree. Change and click events fire for changes the program
// makes as well as for the user's.
#include <memory>
#include <string>
#include <vector>

#include "UIEvents.h"
#include "UObject.h"

class QObject;
class QWidget;
class QFrame;
class QLabel;
class QPushButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QButtonGroup;
class QSpinBox;
class QLineEdit;
class QToolButton;
class QPlainTextEdit;
class QProgressBar;
class QListWidget;

// The parts of an edit with a browse button: the frame that carries the name.
struct TUIBrowseParts {
  QWidget* Frame;
  QLineEdit* Edit;
  QToolButton* Button;
  static TUIBrowseParts Make(QWidget* parent);
};

class TUIControl : public TComponent {
public:
  TUIControl(TComponent* owner, QWidget* widget);
  ~TUIControl() override;
  QWidget* Widget() const { return FWidget; }
  // The receiver of every connection from the widget to this wrapper: freed
  // with the wrapper, so a widget that outlives its wrapper (as the form's
  // window does while it closes) signals nobody.
  QObject* Context() const { return FContext.get(); }

  bool Enabled() const;
  void SetEnabled(bool value);
  bool Visible() const;
  void SetVisible(bool value);
  void SetFocus();

  // The event property of that name ("OnChange", "OnClick"), or null when
  // the control has none.
  virtual TNotifyEvent* Event(const std::string& name);

protected:
  void Fire(TNotifyEvent& event);

private:
  QWidget* FWidget;
  std::unique_ptr<QObject> FContext;
};

// A plain area that holds other controls (a page's work panel): controls are
// added with the panel's Widget() as their parent.
class TUIPanel : public TUIControl {
public:
  TUIPanel(TComponent* owner, QWidget* parent);
};

class TUILabel : public TUIControl {
public:
  TUILabel(TComponent* owner, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& value);

private:
  QLabel* FLabel;
};

class TUIButton : public TUIControl {
public:
  TUIButton(TComponent* owner, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& value);
  // The default button answers Enter on its form; the cancel button Escape.
  void SetDefault(bool value);
  bool IsDefault() const;
  void SetCancel(bool value);
  bool IsCancel() const { return FCancel; }
  void Click();
  TNotifyEvent* Event(const std::string& name) override;
  TNotifyEvent OnClick;

private:
  QPushButton* FButton;
  bool FCancel = false;
};

class TUICheckBox : public TUIControl {
public:
  TUICheckBox(TComponent* owner, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& value);
  bool Checked() const;
  void SetChecked(bool value);
  TNotifyEvent* Event(const std::string& name) override;
  // Fires whenever Checked changes, by the user or the program.
  TNotifyEvent OnClick;

private:
  QCheckBox* FCheckBox;
};

class TUIComboBox : public TUIControl {
public:
  // An editable combo box takes any text; a fixed one only its items.
  TUIComboBox(TComponent* owner, QWidget* parent, bool editable = false);
  bool Editable() const;
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  void AddItem(const std::string& item);
  void Clear();
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The selected item's text, or the edited text of an editable box.
  std::string Text() const;
  // Selects the item of that text; an editable box shows the text as it is.
  void SetText(const std::string& value);
  TNotifyEvent* Event(const std::string& name) override;
  TNotifyEvent OnChange;

private:
  QComboBox* FCombo;
};

class TUIRadioGroup : public TUIControl {
public:
  TUIRadioGroup(TComponent* owner, QWidget* parent);
  std::string Caption() const;
  void SetCaption(const std::string& value);
  void SetItems(const std::vector<std::string>& items);
  int Count() const;
  // The caption of item index; empty for an index out of range.
  std::string ItemText(int index) const;
  // -1 when no button is checked.
  int ItemIndex() const;
  void SetItemIndex(int index);
  TNotifyEvent* Event(const std::string& name) override;
  TNotifyEvent OnClick;

private:
  QGroupBox* FBox;
  QButtonGroup* FGroup;
};

class TUISpinEdit : public TUIControl {
public:
  // No upper bound beyond the integer range: counts such as rows per sheet
  // are the user's to choose.
  TUISpinEdit(TComponent* owner, QWidget* parent);
  int Value() const;
  void SetValue(int value);
  int MinValue() const;
  void SetMinValue(int value);
  TNotifyEvent* Event(const std::string& name) override;
  TNotifyEvent OnChange;

private:
  QSpinBox* FSpin;
};

class TUIEdit : public TUIControl {
public:
  TUIEdit(TComponent* owner, QWidget* parent);
  std::string Text() const;
  void SetText(const std::string& value);
  void SetReadOnly(bool value);
  void SetPasswordChar(bool value);
  TNotifyEvent* Event(const std::string& name) override;
  TNotifyEvent OnChange;

protected:
  TUIEdit(TComponent* owner, QWidget* frame, QLineEdit* edit);
  QLineEdit* LineEdit() const { return FEdit; }

private:
  void Connect();
  QLineEdit* FEdit;
};

// An edit with a browse button beside it. Filters are written "Desc|*.a;*.b",
// several pairs joined by "|".
class TUIFileNameEdit : public TUIEdit {
public:
  enum TDialogKind { dkOpen, dkSave };
  TUIFileNameEdit(TComponent* owner, QWidget* parent);
  std::string Filter;
  TDialogKind DialogKind = dkOpen;
  std::string DefaultExt;
  // Shows the file dialog; true when the user chose a file (now the text).
  bool Browse();
  // "Desc|*.a;*.b|All|*.*" as the Qt dialogs write it: "Desc (*.a *.b);;All (*.*)".
  static std::string QtFilter(const std::string& filter);

private:
  TUIFileNameEdit(TComponent* owner, const TUIBrowseParts& parts);
  QToolButton* FButton;
};

class TUIFolderEdit : public TUIEdit {
public:
  TUIFolderEdit(TComponent* owner, QWidget* parent);
  bool Browse();

private:
  TUIFolderEdit(TComponent* owner, const TUIBrowseParts& parts);
  QToolButton* FButton;
};

class TUIMemo : public TUIControl {
public:
  TUIMemo(TComponent* owner, QWidget* parent);
  std::string Text() const;
  void SetText(const std::string& value);
  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& lines);
  void SetReadOnly(bool value);
  TNotifyEvent* Event(const std::string& name) override;
  TNotifyEvent OnChange;

protected:
  TUIMemo(TComponent* owner, QPlainTextEdit* edit);

private:
  void Connect();
  QPlainTextEdit* FEdit;
};

// A memo for SQL text, with keywords, texts, numbers and comments highlighted.
class TUISqlEditor : public TUIMemo {
public:
  TUISqlEditor(TComponent* owner, QWidget* parent);
};

class TUIProgressBar : public TUIControl {
public:
  TUIProgressBar(TComponent* owner, QWidget* parent);
  int Min() const;
  int Max() const;
  void SetRange(int min, int max);
  int Position() const;
  void SetPosition(int value);

private:
  QProgressBar* FBar;
};

// The step list on the left of a wizard page: one item per step, the current
// one selected.
class TUIStepPicture : public TUIControl {
public:
  TUIStepPicture(TComponent* owner, QWidget* parent);
  void Clear();
  void AddItem(const std::string& caption, const std::string& comment);
  int Count() const;
  std::string ItemCaption(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);

private:
  QListWidget* FList;
};

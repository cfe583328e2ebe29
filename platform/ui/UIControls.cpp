/*
 * Wraps Qt widgets in controls that a form can own, name and listen to. Each constructor creates
 * its widget under the given parent and hands it to TUIControl, and the getters and setters then
 * work on that widget directly, so the widget holds the shown state. Qt's change and click signals
 * are connected with Context() as receiver and lead to Fire, which runs the handler the program
 * assigned, while Event finds that handler by name. Text passes through ToQt on its way into a
 * widget and through ToStd on its way out. The file and folder edits put a frame round a line
 * edit, and the SQL editor is a memo whose document has a highlighter.
 */
#include "UIControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QSyntaxHighlighter>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "UIText.h"

// ---- TUIControl

TUIControl::TUIControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), FWidget(widget), FContext(std::make_unique<QObject>()) {}
// Defined here because the header only forward-declares QObject, and the unique_ptr needs the
// whole type to delete it. Deleting the context cuts its connections; the widget is left alone.
TUIControl::~TUIControl() = default;

// This is the effective state, unlike Visible: a control inside a disabled parent answers false
// even when its own setting is on.
bool TUIControl::Enabled() const { return FWidget->isEnabled(); }
void TUIControl::SetEnabled(bool value) { FWidget->setEnabled(value); }
// Whether the control is meant to show: a control of a form not shown yet
// still answers its own setting.
bool TUIControl::Visible() const { return !FWidget->isHidden(); }
void TUIControl::SetVisible(bool value) { FWidget->setVisible(value); }
void TUIControl::SetFocus() { FWidget->setFocus(); }
TNotifyEvent* TUIControl::Event(const std::string&) { return nullptr; }

// The event comes by reference from the connected lambda, so the handler that runs is the one
// assigned when the signal arrives, not the one present when the control was built. An unassigned
// event is skipped.
void TUIControl::Fire(TNotifyEvent& event) {
  if (!event) return;
  // A copy: the handler may replace the event it runs in.
  const TNotifyEvent handler = event;
  TUIEvents::Guard([&] { handler(this); });
}

// ---- TUIPanel

TUIPanel::TUIPanel(TComponent* owner, QWidget* parent) : TUIControl(owner, new QFrame(parent)) {}

// ---- TUILabel

TUILabel::TUILabel(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QLabel(parent)), FLabel(static_cast<QLabel*>(Widget())) {}
std::string TUILabel::Caption() const { return ToStd(FLabel->text()); }
void TUILabel::SetCaption(const std::string& value) { FLabel->setText(ToQt(value)); }

// ---- TUIButton

TUIButton::TUIButton(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QPushButton(parent)), FButton(static_cast<QPushButton*>(Widget())) {
  QObject::connect(FButton, &QPushButton::clicked, Context(), [this] { Fire(OnClick); });
}
std::string TUIButton::Caption() const { return ToStd(FButton->text()); }
void TUIButton::SetCaption(const std::string& value) { FButton->setText(ToQt(value)); }
// Both properties go together: in a dialog an auto-default button takes over Enter when it gets
// the focus, so clearing only the default would not keep it from answering.
void TUIButton::SetDefault(bool value) {
  FButton->setDefault(value);
  FButton->setAutoDefault(value);
}
bool TUIButton::IsDefault() const { return FButton->isDefault(); }
void TUIButton::SetCancel(bool value) {
  // Setting the same value twice must not add a second Escape shortcut to the window, since Qt
  // treats two equal shortcuts as ambiguous and activates neither.
  if (value == FCancel) return;
  FCancel = value;
  if (value) {
    // Escape anywhere in the button's window presses it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), FButton->window());
    shortcut->setObjectName("cancelShortcut");
    // The window owns the shortcut, but the connection ends with this wrapper's context, so Escape
    // cannot reach a wrapper already freed.
    QObject::connect(shortcut, &QShortcut::activated, Context(), [this] {
      // The shortcut works in the whole window whether or not the button shows, so a hidden button
      // has to be ruled out here.
      if (FButton->isEnabled() && !FButton->isHidden()) FButton->click();
    });
  } else if (auto* shortcut = FButton->window()->findChild<QShortcut*>("cancelShortcut")) {
    delete shortcut;
  }
}
// Goes through Qt's click, so OnClick fires as for the user's click, and a disabled button does
// nothing.
void TUIButton::Click() { FButton->click(); }
TNotifyEvent* TUIButton::Event(const std::string& name) { return name == "OnClick" ? &OnClick : nullptr; }

// ---- TUICheckBox

TUICheckBox::TUICheckBox(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QCheckBox(parent)), FCheckBox(static_cast<QCheckBox*>(Widget())) {
  // Connected to toggled, not clicked, so that SetChecked fires the event too. Setting the state
  // the box already has emits nothing.
  QObject::connect(FCheckBox, &QCheckBox::toggled, Context(), [this] { Fire(OnClick); });
}
std::string TUICheckBox::Caption() const { return ToStd(FCheckBox->text()); }
void TUICheckBox::SetCaption(const std::string& value) { FCheckBox->setText(ToQt(value)); }
bool TUICheckBox::Checked() const { return FCheckBox->isChecked(); }
void TUICheckBox::SetChecked(bool value) { FCheckBox->setChecked(value); }
TNotifyEvent* TUICheckBox::Event(const std::string& name) { return name == "OnClick" ? &OnClick : nullptr; }

// ---- TUIComboBox

TUIComboBox::TUIComboBox(TComponent* owner, QWidget* parent, bool editable)
    : TUIControl(owner, new QComboBox(parent)), FCombo(static_cast<QComboBox*>(Widget())) {
  FCombo->setEditable(editable);
  if (editable) {
    // Typing must not add items of its own.
    FCombo->setInsertPolicy(QComboBox::NoInsert);
    // This signal covers typing and picking from the list alike, as a pick changes the edit text.
    // Connecting the index signal as well would fire OnChange twice for one pick.
    QObject::connect(FCombo, &QComboBox::editTextChanged, Context(), [this] { Fire(OnChange); });
  } else {
    QObject::connect(FCombo, &QComboBox::currentIndexChanged, Context(), [this] { Fire(OnChange); });
  }
}
bool TUIComboBox::Editable() const { return FCombo->isEditable(); }
std::vector<std::string> TUIComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < FCombo->count(); ++i) items.push_back(ToStd(FCombo->itemText(i)));
  return items;
}
void TUIComboBox::SetItems(const std::vector<std::string>& items) {
  // An editable box keeps its text when its list is replaced.
  const QString text = FCombo->currentText();
  FCombo->clear();
  // Qt selects the first item added to an empty box, which is why a fixed box is set back to -1
  // below. Handlers run on the way: a fixed box standing on item 3 goes to -1, 0 and -1 again, so
  // OnChange fires three times.
  for (const std::string& item : items) FCombo->addItem(ToQt(item));
  if (FCombo->isEditable()) FCombo->setEditText(text);
  else FCombo->setCurrentIndex(-1);
}
void TUIComboBox::AddItem(const std::string& item) { FCombo->addItem(ToQt(item)); }
void TUIComboBox::Clear() { FCombo->clear(); }
// An editable box keeps its last index while the user types over the text, so the index counts
// only while the item's text equals the shown text. With items "A" and "B", picking "B" gives 1,
// typing on to "BX" gives -1, and going back to "B" gives 1 again.
int TUIComboBox::ItemIndex() const {
  if (FCombo->isEditable() && FCombo->currentIndex() >= 0 &&
      FCombo->itemText(FCombo->currentIndex()) != FCombo->currentText())
    return -1;
  return FCombo->currentIndex();
}
void TUIComboBox::SetItemIndex(int index) {
  // An index outside the list clears the selection instead of being passed on.
  FCombo->setCurrentIndex(index >= 0 && index < FCombo->count() ? index : -1);
  // When no item is current, setting -1 changes nothing in Qt and typed text would stay, so a
  // negative index empties the text itself.
  if (FCombo->isEditable() && index < 0) FCombo->setEditText(QString());
}
std::string TUIComboBox::Text() const { return ToStd(FCombo->currentText()); }
void TUIComboBox::SetText(const std::string& value) {
  // MatchFixedString compares the whole text without regard to case, so "excel" finds an item
  // "Excel". No match gives -1, which leaves a fixed box with nothing selected.
  const int index = FCombo->findText(ToQt(value), Qt::MatchFixedString);
  if (FCombo->isEditable()) {
    if (index >= 0) FCombo->setCurrentIndex(index);
    // Must come after the selection, which puts the item's own spelling into the edit. Given
    // "excel" for an item "Excel", the box shows "excel", and ItemIndex then answers -1 because it
    // compares exactly.
    FCombo->setEditText(ToQt(value));
  } else {
    FCombo->setCurrentIndex(index);
  }
}
TNotifyEvent* TUIComboBox::Event(const std::string& name) { return name == "OnChange" ? &OnChange : nullptr; }

// ---- TUIRadioGroup

TUIRadioGroup::TUIRadioGroup(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QGroupBox(parent)), FBox(static_cast<QGroupBox*>(Widget())),
      FGroup(new QButtonGroup(FBox)) {
  // The layout installs itself on the box, which owns it; SetItems reaches it through
  // FBox->layout().
  new QVBoxLayout(FBox);
  // Moving the choice toggles two buttons, the old one off and the new one on. Only the second
  // counts, so OnClick fires once per move, and clearing the choice fires nothing.
  QObject::connect(FGroup, &QButtonGroup::idToggled, Context(), [this](int, bool checked) {
    if (checked) Fire(OnClick);
  });
}
std::string TUIRadioGroup::Caption() const { return ToStd(FBox->title()); }
void TUIRadioGroup::SetCaption(const std::string& value) { FBox->setTitle(ToQt(value)); }
void TUIRadioGroup::SetItems(const std::vector<std::string>& items) {
  // buttons() returns a list of its own, so taking buttons out of the group does not disturb the
  // loop. Deleting a button also removes it from the layout.
  for (QAbstractButton* b : FGroup->buttons()) {
    FGroup->removeButton(b);
    delete b;
  }
  int id = 0;
  for (const std::string& item : items) {
    auto* radio = new QRadioButton(ToQt(item), FBox);
    FBox->layout()->addWidget(radio);
    // Ids are given explicitly and equal the item's position, which ItemText, ItemIndex and
    // SetItemIndex rely on; ids that Qt chooses itself are negative. After a refill no item is
    // checked.
    FGroup->addButton(radio, id++);
  }
}
int TUIRadioGroup::Count() const { return static_cast<int>(FGroup->buttons().size()); }
std::string TUIRadioGroup::ItemText(int index) const {
  QAbstractButton* b = FGroup->button(index);
  return b ? ToStd(b->text()) : std::string();
}
int TUIRadioGroup::ItemIndex() const { return FGroup->checkedId(); }
void TUIRadioGroup::SetItemIndex(int index) {
  // button() gives null for an unknown id, so an index past the end clears the choice just as -1
  // does.
  if (QAbstractButton* b = FGroup->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = FGroup->checkedButton()) {
    // No item: uncheck the checked one, which an exclusive group refuses.
    FGroup->setExclusive(false);
    checked->setChecked(false);
    FGroup->setExclusive(true);
  }
}
TNotifyEvent* TUIRadioGroup::Event(const std::string& name) { return name == "OnClick" ? &OnClick : nullptr; }

// ---- TUISpinEdit

TUISpinEdit::TUISpinEdit(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QSpinBox(parent)), FSpin(static_cast<QSpinBox*>(Widget())) {
  // Without this Qt's own default range would stop at 99.
  FSpin->setRange(0, INT_MAX);
  QObject::connect(FSpin, &QSpinBox::valueChanged, Context(), [this] { Fire(OnChange); });
}
int TUISpinEdit::Value() const { return FSpin->value(); }
// Qt clamps the value to the range: -5 becomes 0 while the minimum is 0.
void TUISpinEdit::SetValue(int value) { FSpin->setValue(value); }
int TUISpinEdit::MinValue() const { return FSpin->minimum(); }
// Raising the minimum above the value lifts the value with it and fires OnChange: at value 0, a
// minimum of 1 makes the value 1.
void TUISpinEdit::SetMinValue(int value) { FSpin->setMinimum(value); }
TNotifyEvent* TUISpinEdit::Event(const std::string& name) { return name == "OnChange" ? &OnChange : nullptr; }

// ---- TUIEdit

TUIEdit::TUIEdit(TComponent* owner, QWidget* parent) : TUIEdit(owner, nullptr, new QLineEdit(parent)) {}

// With a frame, Widget() is the frame, so enabling and hiding act on the edit and its button
// together, while the text methods go to the edit inside. Without one the edit is the widget
// itself.
TUIEdit::TUIEdit(TComponent* owner, QWidget* frame, QLineEdit* edit)
    : TUIControl(owner, frame ? frame : edit), FEdit(edit) {
  Connect();
}
void TUIEdit::Connect() {
  QObject::connect(FEdit, &QLineEdit::textChanged, Context(), [this] { Fire(OnChange); });
}
std::string TUIEdit::Text() const { return ToStd(FEdit->text()); }
void TUIEdit::SetText(const std::string& value) { FEdit->setText(ToQt(value)); }
void TUIEdit::SetReadOnly(bool value) { FEdit->setReadOnly(value); }
// Only the display changes; Text still returns the characters as typed.
void TUIEdit::SetPasswordChar(bool value) { FEdit->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal); }
TNotifyEvent* TUIEdit::Event(const std::string& name) { return name == "OnChange" ? &OnChange : nullptr; }

// A frame holding an edit and a browse button; the frame carries the name.
TUIBrowseParts TUIBrowseParts::Make(QWidget* parent) {
  // The edit, the button and the layout are children of the frame and are deleted with it, so the
  // returned pointers own nothing.
  auto* frame = new QWidget(parent);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* edit = new QLineEdit(frame);
  auto* button = new QToolButton(frame);
  button->setText("...");
  layout->addWidget(edit, 1);
  layout->addWidget(button);
  // SetFocus on the control reaches the frame, and the proxy passes it on to the edit so that the
  // user can type at once.
  frame->setFocusProxy(edit);
  return TUIBrowseParts{frame, edit, button};
}

// ---- TUIFileNameEdit

TUIFileNameEdit::TUIFileNameEdit(TComponent* owner, QWidget* parent)
    : TUIFileNameEdit(owner, TUIBrowseParts::Make(parent)) {}
// The parts are made before this constructor runs, because the base class needs the frame and edit
// while FButton needs the button of the same set.
TUIFileNameEdit::TUIFileNameEdit(TComponent* owner, const TUIBrowseParts& parts)
    : TUIEdit(owner, parts.Frame, parts.Edit), FButton(parts.Button) {
  // This click does not pass through Fire, so it brings its own Guard. A chosen name still reaches
  // OnChange, through the edit's text signal.
  QObject::connect(FButton, &QToolButton::clicked, Context(), [this] { TUIEvents::Guard([this] { Browse(); }); });
}

std::string TUIFileNameEdit::QtFilter(const std::string& filter) {
  std::string result;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty fields are kept, so that descriptions stay at even positions and patterns at odd ones.
  // An empty filter gives one empty part and thus an empty result.
  while (true) {
    const std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Takes only full pairs. "A|*.a;*.b|B" splits into three parts: the first two become "A (*.a
  // *.b)", and the odd "B" is added after the loop, giving "A (*.a *.b);;B".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (!result.empty()) result += ";;";
    // A description that already shows its patterns ("Book(*.xlsx)") gets them again
    // in Qt's form, since Qt takes the patterns from the last parentheses.
    result += parts[i] + " (" + patterns + ")";
  }
  // A lone description without patterns stays as it is.
  if (parts.size() % 2 == 1 && !parts.back().empty()) {
    if (!result.empty()) result += ";;";
    result += parts.back();
  }
  return result;
}

bool TUIFileNameEdit::Browse() {
  const QString filter = ToQt(QtFilter(Filter));
  QString name = DialogKind == dkSave
                     ? QFileDialog::getSaveFileName(Widget(), QString(), LineEdit()->text(), filter)
                     : QFileDialog::getOpenFileName(Widget(), QString(), LineEdit()->text(), filter);
  // A cancelled dialog returns an empty name; the old text stays and OnChange does not fire.
  if (name.isEmpty()) return false;
  // DefaultExt is written without its dot, which is added here. With "xlsx", "report" becomes
  // "report.xlsx", while "report.csv" keeps its own ending.
  if (DialogKind == dkSave && !DefaultExt.empty() && QFileInfo(name).suffix().isEmpty())
    name += "." + ToQt(DefaultExt);
  LineEdit()->setText(name);
  return true;
}

// ---- TUIFolderEdit

TUIFolderEdit::TUIFolderEdit(TComponent* owner, QWidget* parent)
    : TUIFolderEdit(owner, TUIBrowseParts::Make(parent)) {}
TUIFolderEdit::TUIFolderEdit(TComponent* owner, const TUIBrowseParts& parts)
    : TUIEdit(owner, parts.Frame, parts.Edit), FButton(parts.Button) {
  QObject::connect(FButton, &QToolButton::clicked, Context(), [this] { TUIEvents::Guard([this] { Browse(); }); });
}

bool TUIFolderEdit::Browse() {
  // The dialog opens at the folder now in the edit; cancelling leaves that text as it was.
  const QString name = QFileDialog::getExistingDirectory(Widget(), QString(), LineEdit()->text());
  if (name.isEmpty()) return false;
  LineEdit()->setText(name);
  return true;
}

// ---- TUIMemo

TUIMemo::TUIMemo(TComponent* owner, QWidget* parent) : TUIMemo(owner, new QPlainTextEdit(parent)) {}
// Lets a derived control pass in an edit it has prepared, as TUISqlEditor does with the one from
// SqlEdit.
TUIMemo::TUIMemo(TComponent* owner, QPlainTextEdit* edit) : TUIControl(owner, edit), FEdit(edit) { Connect(); }
void TUIMemo::Connect() {
  QObject::connect(FEdit, &QPlainTextEdit::textChanged, Context(), [this] { Fire(OnChange); });
}
std::string TUIMemo::Text() const { return ToStd(FEdit->toPlainText()); }
void TUIMemo::SetText(const std::string& value) { FEdit->setPlainText(ToQt(value)); }
std::vector<std::string> TUIMemo::Lines() const {
  std::vector<std::string> lines;
  const QString text = FEdit->toPlainText();
  // Splitting an empty text would give one empty line, so an empty memo is answered as no lines. A
  // text ending in a line break does give a last empty line.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(ToStd(line));
  return lines;
}
void TUIMemo::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  // Breaks go between lines only: "a" and "b" become "a\nb". A single empty line therefore reads
  // back from Lines as none.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  SetText(text);
}
void TUIMemo::SetReadOnly(bool value) { FEdit->setReadOnly(value); }
TNotifyEvent* TUIMemo::Event(const std::string& name) { return name == "OnChange" ? &OnChange : nullptr; }

// ---- TUISqlEditor

namespace {
// Qt calls highlightBlock for each changed line, and goes on to the next line when the state left
// at the end of one differs from before. Within a line a later setFormat replaces an earlier one,
// so the order of the passes decides which colour wins.
class TSqlHighlighter : public QSyntaxHighlighter {
public:
  explicit TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    FKeyword.setForeground(QColor(0, 0, 160));
    FKeyword.setFontWeight(QFont::Bold);
    FString.setForeground(QColor(160, 0, 0));
    FNumber.setForeground(QColor(0, 128, 128));
    FComment.setForeground(QColor(0, 128, 0));
    FComment.setFontItalic(true);
  }

protected:
  // States: 0 plain, 1 inside a block comment carried over from the line before.
  void highlightBlock(const QString& text) override {
    // Static, so the patterns are compiled once for all editors. The word boundaries keep ORDER
    // from matching inside ORDER_ID, as the underscore counts as a word character.
    static const QRegularExpression keyword(
        "\\b(SELECT|FROM|WHERE|AND|OR|NOT|IN|IS|NULL|AS|ON|JOIN|INNER|LEFT|RIGHT|OUTER|FULL|CROSS|GROUP|BY|ORDER|"
        "HAVING|UNION|ALL|DISTINCT|INSERT|INTO|VALUES|UPDATE|SET|DELETE|CREATE|TABLE|VIEW|INDEX|DROP|ALTER|ADD|"
        "PRIMARY|KEY|FOREIGN|REFERENCES|CASE|WHEN|THEN|ELSE|END|LIKE|BETWEEN|EXISTS|WITH|FETCH|FIRST|ROWS|ONLY|"
        "COMMIT|ROLLBACK|GRANT|REVOKE|DESC|ASC|LIMIT|CALL|DECLARE|BEGIN)\\b",
        QRegularExpression::CaseInsensitiveOption);
    // Takes "12.5" as one number and leaves the digits of a name such as COL12 alone.
    static const QRegularExpression number("\\b[0-9]+(\\.[0-9]+)?\\b");
    for (auto it = keyword.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), FKeyword);
    }
    for (auto it = number.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), FNumber);
    }
    // Texts and comments last, so that keywords inside them lose their colour.
    setCurrentBlockState(0);
    int i = 0;
    const int n = static_cast<int>(text.size());
    if (previousBlockState() == 1) {
      const int end = static_cast<int>(text.indexOf("*/"));
      const int stop = end < 0 ? n : end + 2;
      setFormat(0, stop, FComment);
      if (end < 0) {
        setCurrentBlockState(1);
        return;
      }
      i = stop;
    }
    // Each text or comment is skipped as a whole once it opens, so "--" inside quotes starts no
    // comment and a quote inside a comment starts no text.
    while (i < n) {
      const QChar c = text[i];
      if (c == '\'' || c == '"') {
        // A doubled quote needs no case of its own: 'it''s' is coloured as two texts side by side.
        // An unclosed text runs to the end of its line, and the next line starts plain.
        int j = i + 1;
        while (j < n && text[j] != c) ++j;
        setFormat(i, std::min(j + 1, n) - i, FString);
        i = j + 1;
      } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
        setFormat(i, n - i, FComment);
        return;
      } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
        const int end = static_cast<int>(text.indexOf("*/", i + 2));
        const int stop = end < 0 ? n : end + 2;
        setFormat(i, stop - i, FComment);
        if (end < 0) {
          setCurrentBlockState(1);
          return;
        }
        i = stop;
      } else {
        ++i;
      }
    }
  }

private:
  QTextCharFormat FKeyword, FString, FNumber, FComment;
};

QPlainTextEdit* SqlEdit(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  QFont font("Monospace");
  // Where the named font is not installed, the hint makes Qt look for another typewriter font.
  font.setStyleHint(QFont::TypeWriter);
  edit->setFont(font);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The document owns the highlighter, so no pointer to it is kept.
  new TSqlHighlighter(edit->document());
  return edit;
}
} // namespace

TUISqlEditor::TUISqlEditor(TComponent* owner, QWidget* parent) : TUIMemo(owner, SqlEdit(parent)) {}

// ---- TUIProgressBar

TUIProgressBar::TUIProgressBar(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QProgressBar(parent)), FBar(static_cast<QProgressBar*>(Widget())) {
  FBar->setRange(0, 100);
  // A new Qt progress bar stands at -1, before its start; this makes Position answer 0 from the
  // beginning.
  FBar->setValue(0);
}
int TUIProgressBar::Min() const { return FBar->minimum(); }
int TUIProgressBar::Max() const { return FBar->maximum(); }
void TUIProgressBar::SetRange(int min, int max) { FBar->setRange(min, max); }
int TUIProgressBar::Position() const { return FBar->value(); }
// Qt ignores a value outside the range, so SetRange has to come first: with 0 to 100, a position
// of 250 leaves the bar where it was.
void TUIProgressBar::SetPosition(int value) { FBar->setValue(value); }

// ---- TUIStepPicture

TUIStepPicture::TUIStepPicture(TComponent* owner, QWidget* parent)
    : TUIControl(owner, new QListWidget(parent)), FList(static_cast<QListWidget*>(Widget())) {
  // The steps show where the user is; they are not a way to jump.
  FList->setFocusPolicy(Qt::NoFocus);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setAttribute(Qt::WA_TransparentForMouseEvents);
  FList->setWordWrap(true);
}
void TUIStepPicture::Clear() { FList->clear(); }
void TUIStepPicture::AddItem(const std::string& caption, const std::string& comment) {
  // Given the list as its parent, the item appends itself and belongs to the list.
  auto* item = new QListWidgetItem(ToQt(caption), FList);
  item->setToolTip(ToQt(comment));
}
int TUIStepPicture::Count() const { return FList->count(); }
std::string TUIStepPicture::ItemCaption(int index) const {
  QListWidgetItem* item = FList->item(index);
  return item ? ToStd(item->text()) : std::string();
}
int TUIStepPicture::ItemIndex() const { return FList->currentRow(); }
// The loop visits all items so that the former step loses its bold type. An index outside the list
// leaves no step current and none bold.
void TUIStepPicture::SetItemIndex(int index) {
  FList->setCurrentRow(index);
  // The current step stands out in bold.
  for (int i = 0; i < FList->count(); ++i) {
    QFont font = FList->item(i)->font();
    font.setBold(i == index);
    FList->item(i)->setFont(font);
  }
}

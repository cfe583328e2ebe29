#include "USqlForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QCloseEvent>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <utility>

#include "OdbcScript.h"
#include "UDBConnection.h"
#include "UDBDictionary.h"
#include "UDBObjectFactory.h"
#include "UDefinedValuesParser.h"
#include "UException.h"
#include "UFileIO.h"
#include "UFormatSettings.h"
#include "UStringUtil.h"
#include "UIControls.h"
#include "UIDataGrid.h"
#include "UIDialogs.h"
#include "UIText.h"
#include "ULog.h"
#include "UPaintWhileWaiting.h"
#include "UPanDBGrid.h"
#include "UQueryRowSource.h"
#include "UUnicode.h"

namespace {
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Refuses to close the window while `refuse` says so.
class TCloseGuard : public QObject {
public:
  TCloseGuard(QObject* parent, std::function<bool()> refuse) : QObject(parent), FRefuse(std::move(refuse)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && FRefuse()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<bool()> FRefuse;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  return lines;
}

// The SQL for the server: the script without its definition lines.
std::string SqlOfScript(const TStringList& lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    if (TDefinedValuesParser::IsDefinitionLine(line)) continue;
    text += (first ? "" : "\n") + line;
    first = false;
  }
  return text;
}

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A macro of the text: "&name" (or a "&&name" no DEFINE gave a value)
// outside quotes and comments; the user is asked for its value.
struct TMacroRef {
  std::size_t Pos, Length;
  std::string Name;
};

std::vector<TMacroRef> FindMacros(const std::string& text) {
  std::vector<TMacroRef> refs;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      const std::size_t close = text.find(c, i + 1);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const std::size_t eol = text.find('\n', i);
      i = eol == std::string::npos ? text.size() : eol + 1;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string::npos ? text.size() : close + 2;
    } else if (c == '&') {
      std::size_t start = i + 1;
      if (start < text.size() && text[start] == '&') ++start;
      std::size_t end = start;
      if (end < text.size() && IsNameStart(text[end]))
        while (end < text.size() && IsNameChar(text[end])) ++end;
      if (end > start) refs.push_back({i, end - i, text.substr(start, end - start)});
      i = std::max(end, i + 1);
    } else {
      ++i;
    }
  }
  return refs;
}

// The query's rows as the SQL window's grid reads them: each read goes
// through the window, which decides how it waits.
class TSqlRowSource : public TQueryRowSource {
public:
  using TReader = std::function<void(const std::function<void()>&)>;
  TSqlRowSource(TDBQuery& query, TReader reader) : TQueryRowSource(query), FReader(std::move(reader)) {}
  // Closing may wait seconds for a read-ahead in a slow block to be given
  // up: the window paints meanwhile (a Refresh, a Run over an idle result).
  void Open() override {
    FReader([this] {
      TPaintWhileWaiting paint(Query().Connection());
      TQueryRowSource::Open();
    });
  }
  void Close() override {
    TPaintWhileWaiting paint(Query().Connection());
    TQueryRowSource::Close();
  }
  long RecordCount() override {
    long count = -1;
    FReader([&] { count = TQueryRowSource::RecordCount(); });
    return count;
  }
  int Fetch(int max, std::vector<TUIRow>& rows) override {
    int n = 0;
    FReader([&] { n = TQueryRowSource::Fetch(max, rows); });
    return n;
  }

private:
  TReader FReader;
};

void SetTextColor(QWidget* widget, bool red) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, red ? Qt::red : Qt::black);
  widget->setPalette(palette);
}
} // namespace

// ---------------------------------------------------------------------------

TSqlMruList::TSqlMruList() { SetSubKey("Software\\Korvali\\Strovix\\SqlFileList"); }
void TSqlMruList::AddFile(const std::string& fileName) { AddString(fileName); }

TTextViewerForm::TTextViewerForm() : TUIForm("TextViewerForm") {
  SetCaption("Text");
  auto* layout = new QVBoxLayout(Widget());
  FMemo = &Add<TUIMemo>("memText");
  FMemo->SetReadOnly(true);
  layout->addWidget(FMemo->Widget());
  Widget()->resize(600, 400);
}
void TTextViewerForm::SetText(const std::string& text) { FMemo->SetText(text); }
std::string TTextViewerForm::Text() const { return FMemo->Text(); }
void TTextViewerForm::ShowText(const std::string& text) {
  SetText(text);
  ShowModal();
}

// ---------------------------------------------------------------------------

template <typename T>
T& TSqlForm::Add(const std::string& name, QWidget* parent) {
  auto control = std::make_unique<T>(this, parent);
  T& result = *control;
  control->Name = name;
  control->Widget()->setObjectName(ToQt(name));
  FControls.push_back(std::move(control));
  return result;
}

TSqlForm::TSqlForm()
    : TComponent(nullptr), FOwned(std::make_unique<QWidget>()), FWidget(FOwned.get()),
      FParser(std::make_unique<TDefinedValuesParser>(&FScriptLines)), FMruList(std::make_unique<TSqlMruList>()),
      FTextViewer(std::make_unique<TTextViewerForm>()) {
  Name = "SqlForm";
  FWidget->setObjectName("SqlForm");
  FWidget->setWindowTitle("Query");
  auto* layout = new QVBoxLayout(FWidget);
  layout->setContentsMargins(2, 2, 2, 2);

  auto* toolBar = new QToolBar(FWidget);
  toolBar->setObjectName("ToolBar1");
  toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // An action of a widget (its keys work while the focus is inside it); run may be null.
  auto makeAction = [this](QWidget* owner, const char* name, const char* text, const char* hint,
                           void (TSqlForm::*run)()) {
    auto* a = new QAction(text, owner);
    a->setObjectName(name);
    a->setToolTip(hint);
    if (run) QObject::connect(a, &QAction::triggered, owner, [this, run] { TUIEvents::Guard([&] { (this->*run)(); }); });
    owner->addAction(a);
    return a;
  };
  auto action = [&](const char* name, const char* text, const char* hint, void (TSqlForm::*run)()) {
    QAction* a = makeAction(FWidget, name, text, hint, run);
    toolBar->addAction(a);
    return a;
  };
  action("tbLoad", "Open Sql File", "Open Sql File", &TSqlForm::OpenSqlFile);
  action("tbSave", "Save Sql", "Save Sql", &TSqlForm::SaveSql);
  toolBar->addSeparator();
  action("actClear", "Clear", "Clear Text", &TSqlForm::Clear);
  QAction* run = action("actRunSql", "Run", "Execute", &TSqlForm::actRunSqlExecute);
  run->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  run->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  FPause = action("actPause", "Stop Execute", "Stop Execute", &TSqlForm::StopExecute);
  FPause->setEnabled(false);
  toolBar->addSeparator();
  QAction* wrap = action("btnWrap", "Word Wrap", "Word Wrap", nullptr);
  wrap->setCheckable(true);
  QObject::connect(wrap, &QAction::toggled, FWidget, [this](bool on) { TUIEvents::Guard([&] { SetWordWrap(on); }); });
  layout->addWidget(toolBar);

  auto* splitter = new QSplitter(Qt::Vertical, FWidget);
  FEditor = &Add<TUISqlEditor>("edtSql", splitter);
  static_cast<QPlainTextEdit*>(FEditor->Widget())->setLineWrapMode(QPlainTextEdit::NoWrap);
  splitter->addWidget(FEditor->Widget());

  auto* results = new QWidget(splitter);
  auto* resultsLayout = new QVBoxLayout(results);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  FGridPanel = &Add<TUIPanel>("pnlGrid", results);
  auto* gridLayout = new QVBoxLayout(FGridPanel->Widget());
  gridLayout->setContentsMargins(0, 0, 0, 0);
  FNavigator = &Add<TUIDBNavigator>("dbnvgr1", FGridPanel->Widget());
  FGrid = &Add<TPanDBGrid>("SqlGrid", FGridPanel->Widget());
  FNavigator->SetGrid(FGrid);
  FNavigator->ShowEditButtons(true);
  FGrid->OnPostError = [this](const std::string& message) { UpdateError(message); };
  // A read of the rows that failed, or a Refresh that could not run the
  // query again: the window says why rows are missing.
  FGrid->OnReadError = [this](const std::string& message) {
    UpdateError("The rows could not be read: " + UStringUtil::Trim(message));
  };
  FGrid->OnChangeDone = [this] { ChangeDone(); };
  // The navigator's Refresh runs the query again, and counts it again.
  QObject::connect(&FGrid->Model(), &QAbstractItemModel::modelReset, FGrid->Context(), [this] {
    FReadStopped = false;
    if (!FRunning && FGrid->Active() && GridShown()) ShowGridStatus();
  });
  gridLayout->addWidget(FNavigator->Widget());
  gridLayout->addWidget(FGrid->Widget(), 1);
  FInfoPanel = &Add<TUIPanel>("pnlInfo", results);
  auto* infoLayout = new QVBoxLayout(FInfoPanel->Widget());
  infoLayout->setContentsMargins(0, 0, 0, 0);
  FInfo = &Add<TUIMemo>("memInfo", FInfoPanel->Widget());
  FInfo->SetReadOnly(true);
  infoLayout->addWidget(FInfo->Widget());
  // A refused change shows the messages below the grid, which keeps most of the room.
  resultsLayout->addWidget(FGridPanel->Widget(), 3);
  resultsLayout->addWidget(FInfoPanel->Widget(), 1);
  splitter->addWidget(results);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  layout->addWidget(splitter, 1);

  FStatus = &Add<TUILabel>("SqlStatusBar", FWidget);
  FStatus->Widget()->setMinimumHeight(FStatus->Widget()->fontMetrics().height() + 4);
  // What the line says (a refusal, a read stopped) can be selected and copied.
  static_cast<QLabel*>(FStatus->Widget())
      ->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(FStatus->Widget());

  // The grid's pop-up menu.
  QTableView* view = FGrid->View();
  view->setContextMenuPolicy(Qt::ActionsContextMenu);
  makeAction(view, "actFont", "Font", "Font", &TSqlForm::ChooseGridFont);
  makeAction(view, "actCopyGrid", "Copy", "Copy From Grid", &TSqlForm::CopyGrid);
  // Enabled while the rows shown can be written back.
  makeAction(view, "actPasteGrid", "Paste", "Paste To Grid", &TSqlForm::PasteGrid)->setEnabled(false);
  // An emptied field is written as an empty text; NULL is set here.
  QAction* setNull = makeAction(view, "actSetNull", "Set NULL", "Set Field To NULL", &TSqlForm::SetGridNull);
  setNull->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  setNull->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  setNull->setEnabled(false);
  QObject::connect(view, &QTableView::clicked, FGrid->Context(), [this](const QModelIndex& index) {
    TUIEvents::Guard([&] { GridCellClick(index.column(), index.row()); });
  });

  FQuery.QueryRecCount = true;
  FQuery.TrimFixedChar = false;
  // A close during a run stops it; the window closes when the run has returned.
  FCloseGuard = new TCloseGuard(FWidget, [this] {
    if (!FRunning) {
      CloseResult();
      return false;
    }
    FCloseWanted = true;
    StopExecute();
    return true;
  });
  FWidget->installEventFilter(FCloseGuard);
  ShowGrid(false);
  FWidget->resize(800, 600);
}

TSqlForm::~TSqlForm() {
  // The grid's rows come from the query, which goes with this object: the
  // grid lets go of them first while its window still exists.
  if (FWidget && FGrid) FGrid->Close();
  if (FWidget) delete FCloseGuard;
  FControls.clear();
}

QWidget* TSqlForm::HandOver() {
  FOwned.release();
  return FWidget;
}

void TSqlForm::SetDBObjectFactory(TDBObjectFactory* factory) {
  FFactory = factory;
  FQuery.SetConnection(factory ? factory->GetConnection() : nullptr);
}

void TSqlForm::LoadFile(const std::string& fileName) {
  std::string bytes;
  const int error = UFileIO::ReadFileBytes(fileName, bytes);
  if (error != 0) throw EInOutError("Can not read \"" + fileName + "\": " + UFileIO::ErrorText(error));
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.erase(0, 3);
  SetSqlText(UUnicode::SanitizeUtf8(bytes));
}

void TSqlForm::SetSqlText(const std::string& text) { FEditor->SetText(text); }

std::string TSqlForm::GetSqlText() const {
  const QTextCursor cursor = static_cast<QPlainTextEdit*>(FEditor->Widget())->textCursor();
  if (!cursor.hasSelection()) return FEditor->Text();
  QString selected = cursor.selectedText();
  selected.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
  return ToStd(selected);
}

double TSqlForm::ElapsedSeconds() const { return static_cast<double>(FElapsedMs) / 1000.0; }
std::string TSqlForm::SecondsText() const { return FloatToStr(ElapsedSeconds()); }

void TSqlForm::StopExecute() {
  if (FRunning) FStopWanted = true;
}

void TSqlForm::actRunSqlExecute() {
  if (!FFactory || !FQuery.Connection()) throw Exception("The SQL window is not connected to a database.");
  // Run again from the events a run lets through: the run under way goes on.
  if (FRunning) return;
  OfferReconnect();
  // A loss this Run finds is offered at once, after its error is shown.
  const bool lostBefore = FQuery.Connection()->Lost();
  struct TLossOffer {
    TSqlForm& Form;
    bool LostBefore;
    ~TLossOffer() {
      if (LostBefore || !Form.FWidget || !Form.FQuery.Connection()->Lost()) return;
      try {
        Form.OfferReconnect();
      } catch (const std::exception&) {
        // The logon has shown a failed connect; the next Run asks again.
      }
    }
  } lossOffer{*this, lostBefore};
  BeginWait();
  struct TRunEnd {
    TSqlForm& Form;
    ~TRunEnd() { Form.EndWait(); }
  } runEnd{*this};
  FTotalAffected = 0;
  FSelectFailed = false;
  FStartMs = NowMs();
  FStatus->SetCaption("");
  FInfo->SetText("Executing...");
  SetInfoRed(false);
  FRecCount = FFactory->GetDBDictionary() && FFactory->GetDBDictionary()->SupportsQueryRecCount(GetSqlText());
  ExecuteSql();
  std::vector<std::string> lines = FInfo->Lines();
  if (!lines.empty()) lines.erase(lines.begin());
  FInfo->SetLines(lines);
  FElapsedMs = NowMs() - FStartMs;
  if (FGrid->Active() && FGrid->ColCount() > 0) {
    ShowGrid(true);
    FGrid->CapColumnWidths(200);
    ShowGridStatus();
  } else {
    ShowGrid(false);
    // A select that failed affected nothing: its error stands alone.
    if (!FSelectFailed) AddInfo(std::to_string(FTotalAffected) + " Affected");
    AddInfo(SecondsText() + " seconds. ");
  }
}

void TSqlForm::BeginWait() {
  FRunning = true;
  FStopWanted = false;
  FPause->setEnabled(true);
  FQuery.Odbc().OnWait = [this](TOdbcQuery& waiting) { WaitAnswering(waiting); };
  // The run's waits on the connection itself answer to Stop Execute as
  // well, rather than to the connection's own policy, whose modal dialog
  // would keep the user from Stop Execute. Runs nested in the events of
  // another run's wait set aside and give back in turn.
  if (TDBConnection* connection = FQuery.Connection()) {
    TOdbcConnection& odbc = connection->Odbc();
    FPolicyWait = std::exchange(odbc.OnWait, [] { TUIDialogs::ProcessPendingEventsNow(); });
    FPolicyStop = std::exchange(odbc.OnStop, [this] { return FStopWanted; });
  }
}

void TSqlForm::EndWait() {
  if (TDBConnection* connection = FQuery.Connection()) {
    connection->Odbc().OnWait = std::move(FPolicyWait);
    connection->Odbc().OnStop = std::move(FPolicyStop);
  }
  FPolicyWait = nullptr;
  FPolicyStop = nullptr;
  FQuery.Odbc().OnWait = nullptr;
  FRunning = false;
  FPause->setEnabled(false);
  if (FCloseWanted && FWidget) {
    FCloseWanted = false;
    // After this wait's frames are gone: the close frees this object.
    QWidget* window = FWidget;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) window = sub;
    QTimer::singleShot(0, window, [window] { window->close(); });
  }
}

void TSqlForm::WaitAnswering(TOdbcQuery& waiting) {
  if (FReadingGrid && FGridPanel->Enabled()) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && FGridPanel->Widget()->isAncestorOf(focus)) FGridFocus = focus;
    FGridPanel->SetEnabled(false);
  }
  TUIDialogs::ProcessPendingEventsNow();
  if (!FStopWanted) return;
  // The statement waited for (the script's statements wait as this query
  // does), and the query with its count: a wait for rows of the grid inside
  // the count's wait sees the Stop first.
  waiting.Cancel();
  FQuery.Cancel();
}

void TSqlForm::ReadGrid(const std::function<void()>& read) {
  if (FRunning) {
    read();
    return;
  }
  BeginWait();
  FReadingGrid = true;
  struct TReadEnd {
    TSqlForm& Form;
    ~TReadEnd() {
      Form.FReadingGrid = false;
      if (Form.FWidget && !Form.FGridPanel->Enabled()) {
        Form.FGridPanel->SetEnabled(true);
        if (Form.FGridFocus) Form.FGridFocus->setFocus();
      }
      Form.FGridFocus = nullptr;
      Form.EndWait();
      // A read the user stopped short of the rows' end says so.
      if (Form.FWidget && Form.FStopWanted && Form.GridShown()) {
        Form.FReadStopped = true;
        Form.ShowGridStatus();
      }
    }
  } readEnd{*this};
  read();
}

void TSqlForm::CloseResult() {
  // A read-ahead still in a slow block is given up within seconds; the
  // window paints meanwhile, as at a logoff.
  TPaintWhileWaiting paint(FQuery.Connection());
  FGrid->Close();
  FQuery.Close();
}

void TSqlForm::OfferReconnect() {
  TDBConnection& connection = *FQuery.Connection();
  TDBLogon* logon = FFactory->GetDBLogon();
  if (!logon || logon->GetConnection() != &connection || !connection.Lost()) return;
  if (!TUIDialogs::AskYesNo("The connection to the database was lost. Connect again?")) return;
  TBusyCursor busy;
  // A failed connect is shown by the logon; the statement then fails as before.
  logon->EnsureConnected();
}

std::string TSqlForm::ApplyDefines() {
  FParser->Parse();
  FParser->Substitute();
  // The references still in the SQL are the script's macros: each name is asked once.
  const std::string text = SqlOfScript(FScriptLines);
  const std::vector<TMacroRef> refs = FindMacros(text);
  if (refs.empty()) return text;
  TStringList values;
  for (const TMacroRef& ref : refs)
    if (values.IndexOfName(ref.Name) < 0) values.Add(ref.Name + "=" + TDefinedValuesParser::AskValue(ref.Name));
  std::string result;
  std::size_t copied = 0;
  for (const TMacroRef& ref : refs) {
    result.append(text, copied, ref.Pos - copied);
    result += values.ValueFromIndex(values.IndexOfName(ref.Name));
    copied = ref.Pos + ref.Length;
  }
  result.append(text, copied, std::string::npos);
  return result;
}

void TSqlForm::ExecuteSql() {
  const std::string sql = GetSqlText();
  FScriptLines.Assign(SplitLines(sql));
  TLog::Global().Debug(sql);
  TBusyCursor busy;
  SetInfoRed(false);
  ShowGrid(false);
  const std::string text = ApplyDefines();
  const std::string lower = UUnicode::LowerCase(UStringUtil::Trim(text));
  if (StartsWith(lower, "select") || StartsWith(lower, "pragma")) RunQuery(text);
  else RunScript(text);
}

void TSqlForm::RunScript(const std::string& text) {
  FGrid->Close();
  TDBConnection& connection = *FQuery.Connection();
  TOdbcScript script;
  script.OnStatement = [this](const std::string&, long rows) {
    if (rows <= 0) return;
    FTotalAffected += rows;
    if (FTotalAffected % 1000 == 0) {
      FInfo->SetText("Executing... " + std::to_string(FTotalAffected) + " Affected");
      TUIDialogs::ProcessPendingEventsNow();
    }
  };
  script.OnError = [this](const std::string&, const std::string& message) {
    AddInfo(message);
    AddInfo("");
    SetInfoRed(true);
    return false;
  };
  FQuery.Close();
  try {
    script.Execute(connection.Odbc(), text, &FQuery.Odbc());
  } catch (const std::exception&) {
    // Shown in red by OnError; the statements after it do not run.
    UDBUtil::ReopenIfDBF(connection);
    return;
  }
  UDBUtil::ReopenIfDBF(connection);
  if (FQuery.Active()) {
    // The last statement returned rows: the grid reads them anew, block by block.
    const std::vector<std::string> statements = TOdbcScript::SplitStatements(text);
    FQuery.Close();
    FQuery.SQL = statements.empty() ? text : statements.back();
    FQuery.QueryRecCount = false;
    OpenGrid();
  }
}

void TSqlForm::RunQuery(const std::string& text) {
  const std::string lower = UUnicode::LowerCase(UStringUtil::Trim(text));
  // One statement: a closing ";" is no part of it, and inside the count
  // statement that wraps it the server would refuse it.
  std::string sql = UStringUtil::Trim(text);
  while (!sql.empty() && sql.back() == ';') sql = UStringUtil::Trim(sql.substr(0, sql.size() - 1));
  FQuery.SQL = sql;
  FQuery.QueryRecCount = FRecCount && !StartsWith(lower, "pragma") && lower.find(" pivot") == std::string::npos;
  try {
    try {
      OpenGrid();
    } catch (const std::exception& e) {
      if (UStringUtil::Trim(e.what()) != "Invalid expression") throw;
      OpenGrid();
    }
  } catch (const std::exception& e) {
    FGrid->Close();
    AddInfo(UStringUtil::Trim(e.what()));
    SetInfoRed(true);
    ShowGrid(false);
    FSelectFailed = true;
    return;
  }
  // The count runs beside the query; when the server cannot count this
  // statement the query runs again without counting.
  auto* source = dynamic_cast<TQueryRowSource*>(FGrid->Model().Source());
  const std::string countError = source ? UStringUtil::Trim(source->CountError()) : std::string();
  if (countError.empty()) return;
  FGrid->Close();
  if (StartsWith(countError, "23") || StartsWith(countError, "Cannot access field 'count(*)' as type Integer")) {
    FRecCount = false;
    ExecuteSql();
    return;
  }
  AddInfo(countError);
  SetInfoRed(true);
  ShowGrid(false);
  FSelectFailed = true;
}

void TSqlForm::OpenGrid() {
  FReadStopped = false;
  FGrid->Close();
  Action("actPasteGrid")->setEnabled(false);
  Action("actSetNull")->setEnabled(false);
  auto source = std::make_unique<TSqlRowSource>(FQuery, [this](const std::function<void()>& read) { ReadGrid(read); });
  source->SetUpdatable(FFactory ? FFactory->GetDBDictionary() : nullptr);
  FGrid->Open(std::move(source));
  Action("actPasteGrid")->setEnabled(FGrid->Model().CanModify());
  Action("actSetNull")->setEnabled(FGrid->Model().CanModify());
}

void TSqlForm::ShowGrid(bool grid) {
  FUpdateErrorShown = false;
  FGridPanel->SetVisible(grid);
  FInfoPanel->SetVisible(!grid);
}

bool TSqlForm::GridShown() const { return FGridPanel->Visible(); }
bool TSqlForm::InfoShown() const { return FInfoPanel->Visible(); }
bool TSqlForm::InfoIsRed() const { return FInfo->Widget()->palette().color(QPalette::Text) == QColor(Qt::red); }
std::string TSqlForm::StatusText() const { return FStatus->Caption(); }
QAction* TSqlForm::Action(const char* name) const { return FWidget->findChild<QAction*>(name); }

void TSqlForm::AddInfo(const std::string& line) {
  static_cast<QPlainTextEdit*>(FInfo->Widget())->appendPlainText(ToQt(line));
}

void TSqlForm::SetInfoRed(bool red) { SetTextColor(FInfo->Widget(), red); }

void TSqlForm::UpdateError(const std::string& message) {
  AddInfo(message);
  AddInfo("");
  SetInfoRed(true);
  FInfoPanel->SetVisible(true);
  FUpdateErrorShown = true;
  std::string line = UStringUtil::Trim(message);
  line = line.substr(0, line.find_first_of("\r\n"));
  FStatus->SetCaption(line);
}

void TSqlForm::ShowGridStatus() {
  std::string status;
  if (FQuery.QueryRecCount && FGrid->Model().RecordCount() >= 0)
    status = std::to_string(FGrid->Model().RecordCount()) + " record(s)  ";
  status += SecondsText() + " second(s)";
  if (auto* source = dynamic_cast<TQueryRowSource*>(FGrid->Model().Source())) {
    if (!source->ReadOnlyReason().empty()) status += "  " + source->ReadOnlyReason();
    if (FReadStopped) status += "  Reading stopped after " + std::to_string(source->Fetched()) + " record(s)";
  }
  // A refusal's message keeps the line until the change is written or dropped.
  if (!FUpdateErrorShown) FStatus->SetCaption(status);
}

void TSqlForm::ChangeDone() {
  if (FUpdateErrorShown) {
    FUpdateErrorShown = false;
    SetInfoRed(false);
    if (GridShown()) FInfoPanel->SetVisible(false);
  }
  // A posted insertion or deletion changed the count.
  ShowGridStatus();
}

void TSqlForm::OpenSqlFile() {
  const QString name = QFileDialog::getOpenFileName(FWidget, QString(), QString(),
                                                    ToQt(TUIFileNameEdit::QtFilter("Sql file (*.sql)|*.sql")));
  if (name.isEmpty()) return;
  LoadFile(ToStd(name));
  FMruList->AddFile(ToStd(name));
}

void TSqlForm::SaveSql() {
  if (FEditor->Text().empty()) return;
  QFileDialog dialog(FWidget);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("sql");
  dialog.setNameFilter(ToQt(TUIFileNameEdit::QtFilter("Sql file (*.sql)|*.sql")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveSqlFile(ToStd(dialog.selectedFiles().first()));
}

void TSqlForm::SaveSqlFile(const std::string& fileName) {
  const int error = UFileIO::ReplaceFileBytes(fileName, FEditor->Text());
  if (error != 0) throw EInOutError("Can not write \"" + fileName + "\": " + UFileIO::ErrorText(error));
  FMruList->AddFile(fileName);
  TUIDialogs::ShowMessage("Sql File \"" + fileName + "\" Saved");
}

void TSqlForm::Clear() { FEditor->SetText(""); }

void TSqlForm::SetWordWrap(bool on) {
  static_cast<QPlainTextEdit*>(FEditor->Widget())
      ->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TSqlForm::CopyGrid() {
  TBusyCursor busy;
  FGrid->CopySelection();
}

void TSqlForm::PasteGrid() {
  if (!FGrid->Active()) return;
  const QModelIndex current = FGrid->View()->currentIndex();
  if (!current.isValid()) return;
  FGrid->CommitEditor();
  FGrid->Model().SetFieldText(current.row(), current.column(), ToStd(QGuiApplication::clipboard()->text()));
}

void TSqlForm::SetGridNull() {
  if (FGrid->Active()) FGrid->SetCurrentFieldNull();
}

void TSqlForm::ChooseGridFont() {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, FGrid->View()->font(), FWidget);
  if (ok) FGrid->View()->setFont(font);
}

void TSqlForm::GridCellClick(int col, int row) {
  if (!FGrid->Active() || !FQuery.Active() || col < 0 || col >= FQuery.FieldCount()) return;
  const TFieldType type = FQuery.FieldType(col);
  // Binary values arrive as hexadecimal text, two digits per byte.
  if (type == TFieldType::ftMemo || type == TFieldType::ftWideMemo || type == TFieldType::ftVarBytes)
    FTextViewer->ShowText(FGrid->FieldText(row, col));
}

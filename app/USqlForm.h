#pragma once
// The SQL window: the user types, loads, saves and runs SQL against the
// logged-on database. A text that begins with SELECT opens as a query whose
// rows the numbered grid reads block by block as it shows them; anything else
// runs as a script, statement by statement, with a running count of affected
// rows and the server's messages in red.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MruList.h"
#include "UDBQuery.h"
#include "UIForm.h"
#include "UStringList.h"

class QAction;
class QWidget;
class TDBObjectFactory;
class TDefinedValuesParser;
class TPanDBGrid;
class TUIDBNavigator;
class TUILabel;
class TUIMemo;
class TUIPanel;
class TUISqlEditor;

// The recent SQL files in the user's settings.
class TSqlMruList : public TMruList {
public:
  TSqlMruList();
  void AddFile(const std::string& fileName);
};

// A long value of the result in a window of its own.
class TTextViewerForm : public TUIForm {
public:
  TTextViewerForm();
  // Shows the text modally.
  void ShowText(const std::string& text);
  void SetText(const std::string& text);
  std::string Text() const;

private:
  TUIMemo* FMemo;
};

class TSqlForm : public TComponent {
public:
  TSqlForm();
  ~TSqlForm() override;

  // The window; owned by this object until HandOver gives it to a container
  // (the main window's tab pager), which frees it when its tab closes.
  QWidget* Widget() const { return FWidget; }
  QWidget* HandOver();

  void SetDBObjectFactory(TDBObjectFactory* factory);
  void LoadFile(const std::string& fileName);
  void SetSqlText(const std::string& text);
  // The selected text of the editor when there is a selection, else all of it.
  std::string GetSqlText() const;
  // Runs the text (the Run action, F8 and F5). While its statements wait for
  // the server the window stays answering: Stop (actPause) cancels the
  // statement on the server, and closing the window stops the run first and
  // closes the window once the run has returned.
  void actRunSqlExecute();
  void StopExecute();

  // The editor's commands.
  void OpenSqlFile();
  void SaveSql();
  // Saves the editor's text to the file and lists it among the recent files.
  void SaveSqlFile(const std::string& fileName);
  void Clear();
  void SetWordWrap(bool on);
  // The grid's commands.
  void CopyGrid();
  // The clipboard's text becomes the text of the grid's selected field.
  void PasteGrid();
  // The grid's selected field becomes NULL (an emptied field is an empty text).
  void SetGridNull();
  void ChooseGridFont();
  // A click on a cell: a long text or binary value opens in the text viewer.
  void GridCellClick(int col, int row);

  TUISqlEditor& Editor() const { return *FEditor; }
  TPanDBGrid& Grid() const { return *FGrid; }
  TUIMemo& Info() const { return *FInfo; }
  TTextViewerForm& TextViewer() const { return *FTextViewer; }
  TDBQuery& Query() { return FQuery; }
  std::string StatusText() const;
  bool GridShown() const;
  bool InfoShown() const;
  bool InfoIsRed() const;
  QAction* Action(const char* name) const;

private:
  template <typename T>
  T& Add(const std::string& name, QWidget* parent);
  void ExecuteSql();
  // A run, or a read of the grid's rows outside one, waits for the server:
  // the window answers, Stop cancels what it waits for, and a close waits
  // for it to end. EndWait closes the window when a close came meanwhile.
  void BeginWait();
  void EndWait();
  void WaitAnswering(TOdbcQuery& waiting);
  // The grid reads more rows (a scroll, Last, a refresh): outside a run it
  // waits as a run does, with the grid taking no input meanwhile, so that
  // no second read begins inside the first.
  void ReadGrid(const std::function<void()>& read);
  // The window closes: the result goes now, while the window still paints,
  // rather than when this object goes.
  void CloseResult();
  // A connection the server dropped answers every statement with its loss:
  // the user is asked whether to connect again with the logon it was made
  // with, before the next statement goes.
  void OfferReconnect();
  // Substitutes the DEFINE values and the asked macro values; the SQL to send.
  std::string ApplyDefines();
  void RunScript(const std::string& text);
  void RunQuery(const std::string& text);
  void OpenGrid();
  void ShowGrid(bool grid);
  void AddInfo(const std::string& line);
  // A change of the grid's rows the database refused: the messages show
  // below the grid until the change is written or cancelled.
  void UpdateError(const std::string& message);
  // A held change was written or dropped: the refusal goes, the count is the grid's.
  void ChangeDone();
  // The status line of the result shown: its record count as the grid has it
  // now, the run's seconds, and why its rows cannot be written back.
  void ShowGridStatus();
  void SetInfoRed(bool red);
  double ElapsedSeconds() const;
  std::string SecondsText() const;

  std::unique_ptr<QWidget> FOwned;
  QPointer<QWidget> FWidget;
  std::vector<std::unique_ptr<TComponent>> FControls;
  TUISqlEditor* FEditor = nullptr;
  TUIPanel* FGridPanel = nullptr;
  TUIDBNavigator* FNavigator = nullptr;
  TPanDBGrid* FGrid = nullptr;
  TUIPanel* FInfoPanel = nullptr;
  TUIMemo* FInfo = nullptr;
  TUILabel* FStatus = nullptr;

  TDBObjectFactory* FFactory = nullptr;
  TDBQuery FQuery;
  // The script's lines, which the substitution-variable parser works on.
  TStringList FScriptLines;
  std::unique_ptr<TDefinedValuesParser> FParser;
  std::unique_ptr<TSqlMruList> FMruList;
  std::unique_ptr<TTextViewerForm> FTextViewer;

  QAction* FPause = nullptr;
  // The connection's own wait and stop, set aside while a run waits.
  std::function<void()> FPolicyWait;
  std::function<bool()> FPolicyStop;
  QObject* FCloseGuard = nullptr; // a child of the window
  bool FRunning = false;
  bool FReadingGrid = false; // a grid's read outside a run waits
  QPointer<QWidget> FGridFocus; // the grid's focus, taken while it reads
  bool FStopWanted = false;
  bool FCloseWanted = false;
  bool FRecCount = false;
  bool FSelectFailed = false; // the run's select gave no rows but an error
  bool FReadStopped = false;  // a Stop ended a read of the grid's rows
  long long FStartMs = 0;
  long long FElapsedMs = 0;
  long FTotalAffected = 0;
  bool FUpdateErrorShown = false;
};

#pragma once
// What the main window uses of windows and tools built elsewhere: the export
// wizards, the SQL window, the create-table dialog, the batch-file dialog,
// the scheduled-task list and the update check. Each is filled where that
// window is built; unset, using it raises an error naming what is missing,
// which the exception report shows.
#include <functional>
#include <memory>
#include <string>

class QWidget;
class TObject;
class TDBObjectFactory;
class TDBDictionary;
class TTableInfo;
class TTableCreator;

// An SQL window as the main window drives it. Widget() is handed to the tab
// pager, which owns it from then on (it is freed when its tab's window
// closes); the object itself lives as long as that window.
class TSqlWindow {
public:
  virtual ~TSqlWindow() = default;
  virtual QWidget* Widget() = 0;
  virtual void SetDBObjectFactory(TDBObjectFactory* factory) = 0;
  // Loads the editor from an SQL file.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  // Puts the text into the editor and runs it at once.
  virtual void RunSql(const std::string& sql) = 0;
};

struct TShellSeams {
  // Runs a wizard that the session object factory made, modally.
  static std::function<void(TObject& wizard)> RunWizard;
  // Loads a session file into the wizard and shows its summary page modally.
  static std::function<void(TObject& wizard, const std::string& fileName)> LoadSessionFile;
  static std::function<std::unique_ptr<TSqlWindow>()> NewSqlWindow;
  // The batch-file dialog with no session preset.
  static std::function<void()> CreateBatchFile;
  // The scheduled-task list, modally.
  static std::function<void()> ShowTaskList;
  // The create-table dialog in editable form; true when a table was created.
  static std::function<bool(TDBObjectFactory& factory)> CreateTable;
  // The create-table dialog read-only, showing a table's structure.
  static std::function<void(TTableCreator& creator, TDBDictionary& dictionary, TTableInfo& info)> ShowTableStruct;
  static std::function<void()> CheckUpdate;

  // Raises "<what> is not available in this build." when the seam is unset.
  template <typename F>
  static const F& Need(const F& seam, const char* what);
};

[[noreturn]] void RaiseSeamMissing(const char* what);

template <typename F>
const F& TShellSeams::Need(const F& seam, const char* what) {
  if (!seam) RaiseSeamMissing(what);
  return seam;
}

#pragma once
// The scheduler's windows: the list of the program's scheduled tasks, and the
// new-task dialog that asks a task's name and schedule for a script.
#include <string>

#include "UIForm.h"

class TUIStringGrid;
class TUIEdit;
class TUIFileNameEdit;
class TTaskScheduler;

class TNewTaskDlg : public TUIForm {
public:
  explicit TNewTaskDlg(TTaskScheduler& scheduler);
  void SetProgram(const std::string& program);
  // Checks the task and adds it; the reason in a message box when it cannot.
  bool AddTask();
  bool Added() const { return FAdded; }

private:
  TTaskScheduler& FScheduler;
  TUIEdit* FName;
  TUIEdit* FSchedule;
  TUIFileNameEdit* FProgram;
  bool FAdded = false;
};

class TTaskListForm : public TUIForm {
public:
  // The scheduler the program uses unless another is given.
  explicit TTaskListForm(TTaskScheduler* scheduler = nullptr);
  // Starts the new-task dialog with the program preset; true when a task was made.
  bool NewTask(const std::string& program);
  void RefreshTasks();
  void DeleteSelected();
  TUIStringGrid& Grid() { return *FGrid; }

private:
  TTaskScheduler& FScheduler;
  TUIStringGrid* FGrid;
};

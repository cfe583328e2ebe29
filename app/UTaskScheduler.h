#pragma once
// The scheduler that runs a batch file unattended: the user's crontab. Our
// tasks are two lines each, a comment naming the task and the cron line;
// every other line of the crontab is kept as it was.
#include <memory>
#include <string>
#include <vector>

// The text as one word for sh: in single quotes, a single quote written '\''.
std::string ShellQuote(const std::string& text);

struct TScheduledTask {
  std::string Name;
  // The five cron time fields ("30 2 * * 1-5"), or one of cron's "@" words.
  std::string Schedule;
  // The script it runs.
  std::string Program;
};

class TTaskScheduler {
public:
  virtual ~TTaskScheduler() = default;
  virtual std::vector<TScheduledTask> Tasks() = 0;
  // Raises when the task is not valid or its name is taken.
  virtual void AddTask(const TScheduledTask& task) = 0;
  // False when there is no task of that name.
  virtual bool DeleteTask(const std::string& name) = 0;

  // Empty when the task can be scheduled, else the reason.
  static std::string CheckTask(const TScheduledTask& task);
  // The scheduler the program uses: the crontab, unless a test set another.
  static TTaskScheduler& Default();
  static void SetDefault(std::unique_ptr<TTaskScheduler> scheduler);
};

// The crontab as the "crontab" program found on PATH reads and installs it.
class TCrontabScheduler : public TTaskScheduler {
public:
  std::vector<TScheduledTask> Tasks() override;
  void AddTask(const TScheduledTask& task) override;
  bool DeleteTask(const std::string& name) override;

  // The program's name (a test points it elsewhere).
  std::string Crontab = "crontab";

  // The text of the crontab and our tasks in it (pure functions the methods use).
  static std::vector<TScheduledTask> ParseTasks(const std::string& crontab);
  static std::string AppendTask(const std::string& crontab, const TScheduledTask& task);
  // The text without the task's two lines; unchanged when it has none.
  static std::string RemoveTask(const std::string& crontab, const std::string& name);
  // The command of a cron line that runs the script: quoted for sh, with
  // cron's "%" escaped.
  static std::string CronCommand(const std::string& program);
  static constexpr const char* TaskMarker = "# Strovix task: ";

private:
  std::string ReadCrontab();
  void WriteCrontab(const std::string& text);
};

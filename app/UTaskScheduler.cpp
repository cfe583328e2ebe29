/*
 * Keeps the scheduled tasks as pairs of lines in the user's crontab: a marker line with the task's
 * name, then the cron line that runs its script. Reading runs the crontab program with -l and
 * parses its output; adding and deleting read the whole text, change one pair and install the
 * whole text again, so the user's other lines must come through unharmed. CronCommand and
 * UnquoteCommand are a matched pair, as are SplitCrontabLines and JoinLines, and a change to one
 * needs the same change in the other. Nothing locks the crontab between the read and the write.
 */
#include "UTaskScheduler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "UException.h"
#include "UFileIO.h"

extern char** environ;

// Single quotes keep the shell from reading anything inside them. A single quote in the text
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

namespace {
// Returns the pointer by reference so that SetDefault can replace it. A reference got earlier from
// Default ends with the old scheduler.
std::unique_ptr<TTaskScheduler>& DefaultScheduler() {
  static std::unique_ptr<TTaskScheduler> scheduler = std::make_unique<TCrontabScheduler>();
  return scheduler;
}

// A line break at the end makes no extra empty line: "a\nb\n" and "a\nb" both give a and b. Empty
// lines in between are kept.
std::vector<std::string> SplitCrontabLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    lines.push_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  return lines;
}

// Every line gets a line break, the last one too, even if the text that was split had none there.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The script of a cron command written by CronCommand.
std::string UnquoteCommand(const std::string& command) {
  std::string text;
  bool quoted = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    // Quotes only switch the state and are dropped. Outside quotes a backslash yields the next
    // character, which undoes the '\'' of ShellQuote; inside them it does so only before %, and is
    // otherwise an ordinary character of the name.
    if (c == '\'') quoted = !quoted;
    else if (c == '\\' && i + 1 < command.size() && (!quoted || command[i + 1] == '%')) text += command[++i];
    else text += c;
  }
  return text;
}

// A cron line: the time fields, then the command.
bool SplitCronLine(const std::string& line, std::string& schedule, std::string& command) {
  std::size_t pos = 0;
  // A line that starts with @, such as "@daily", has one time field in place of five.
  const int fields = line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] == '@'
                         ? 1
                         : 5;
  // Leaves pos at the blank after the last time field. A line that ends before that has no command
  // and is refused.
  for (int f = 0; f < fields; ++f) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return false;
    pos = line.find_first_of(" \t", pos);
    if (pos == std::string::npos) return false;
  }
  // For "0 2 * * * '/a.sh'" this gives the schedule "0 2 * * *", with its inner blanks as written,
  // and below it the command "'/a.sh'".
  schedule = line.substr(line.find_first_not_of(" \t"), pos - line.find_first_not_of(" \t"));
  const std::size_t start = line.find_first_not_of(" \t", pos);
  if (start == std::string::npos) return false;
  command = line.substr(start);
  return true;
}

std::string TempFile(const std::string& tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/strovix-" + tag + "-XXXXXX";
  // Creates the file under a unique name, written over the X's in path. Only the name is needed,
  // so the descriptor is closed; the caller must remove the file.
  const int fd = mkstemp(path.data());
  if (fd < 0) throw Exception("Can not create a temporary file: " + UFileIO::ErrorText(errno));
  close(fd);
  return path;
}

// Runs the program (found on PATH) with its output in files; the exit status,
// or raises when it cannot start.
int Run(const std::vector<std::string>& argv, std::string& out, std::string& err) {
  // Files take any amount of output, so the child cannot block on a full pipe while it is being
  // waited for.
  const std::string outFile = TempFile("out"), errFile = TempFile("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Returns its error as the result and not in errno, hence ErrorText(rc) below. The child gets
  // this process's environment.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  UFileIO::ReadFileBytes(outFile, out);
  UFileIO::ReadFileBytes(errFile, err);
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  // Raised only now, after both temporary files are removed.
  if (rc != 0) throw Exception("Can not start \"" + argv[0] + "\": " + UFileIO::ErrorText(rc));
  // A child ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "no message" : line;
}
} // namespace

// ---------------------------------------------------------------------------

std::string TTaskScheduler::CheckTask(const TScheduledTask& task) {
  // Every field goes into one line of the crontab: a line break would split
  // the task into lines that no longer read as one, so it could be neither
  // listed nor deleted.
  const auto hasLineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  // Cron takes blanks and tabs between the time fields; any other control
  // character (a form feed, a vertical tab) would make a line it reads
  // otherwise than we do.
  const auto hasControl = [](const std::string& s) {
    for (char c : s) {
      // Without the cast, bytes above 127 could be negative as char and be taken for control
      // characters.
      const auto u = static_cast<unsigned char>(c);
      if ((u < 32 && c != '\t') || u == 127) return true;
    }
    return false;
  };
  // Splitting into words also catches a name made of blanks alone.
  if (Words(task.Name).empty()) return "Please enter task name.";
  if (hasLineBreak(task.Name)) return "A task name must be one line.";
  if (task.Program.empty()) return "Please enter the program to run.";
  if (hasLineBreak(task.Program)) return "The program's name must be one line.";
  if (hasControl(task.Schedule)) return "A schedule must be one line without control characters.";
  const std::vector<std::string> fields = Words(task.Schedule);
  static const char* const words[] = {"@reboot", "@yearly", "@annually", "@monthly", "@weekly", "@daily", "@hourly"};
  // Only a single word is looked up here, in exactly this spelling. "@daily 5" goes on and fails
  // the count of five fields.
  if (fields.size() == 1 && fields[0][0] == '@') {
    for (const char* w : words)
      if (fields[0] == w) return std::string();
    return "Unknown schedule \"" + fields[0] + "\".";
  }
  if (fields.size() != 5)
    return "A schedule has five fields: minute, hour, day of month, month and day of week.";
  // Only the characters are checked, not the ranges; letters are let through for names such as
  // MON-FRI.
  for (const std::string& f : fields)
    if (f.find_first_not_of("0123456789*,-/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      return "Invalid schedule field \"" + f + "\".";
  return std::string();
}

TTaskScheduler& TTaskScheduler::Default() { return *DefaultScheduler(); }
void TTaskScheduler::SetDefault(std::unique_ptr<TTaskScheduler> scheduler) {
  // Null brings back a new crontab scheduler, so Default always has an object to return.
  DefaultScheduler() = scheduler ? std::move(scheduler) : std::make_unique<TCrontabScheduler>();
}

// ---------------------------------------------------------------------------

std::string TCrontabScheduler::CronCommand(const std::string& program) {
  std::string command;
  for (char c : ShellQuote(program)) {
    // Cron turns a bare % in a command into a line break, even within quotes, so it needs a
    // backslash: 'a%b' is written as 'a\%b'.
    if (c == '%') command += '\\';
    command += c;
  }
  return command;
}

std::vector<TScheduledTask> TCrontabScheduler::ParseTasks(const std::string& crontab) {
  const std::vector<std::string> lines = SplitCrontabLines(crontab);
  const std::string marker = TaskMarker;
  std::vector<TScheduledTask> tasks;
  // A marker counts only with a readable cron line after it, so the last line is never tried as
  // one.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind(marker, 0) != 0) continue;
    TScheduledTask task;
    std::string command;
    if (!SplitCronLine(lines[i + 1], task.Schedule, command)) continue;
    task.Name = lines[i].substr(marker.size());
    task.Program = UnquoteCommand(command);
    tasks.push_back(task);
    // Steps over the cron line just used, so that it is not looked at as a marker.
    ++i;
  }
  return tasks;
}

std::string TCrontabScheduler::AppendTask(const std::string& crontab, const TScheduledTask& task) {
  std::vector<std::string> lines = SplitCrontabLines(crontab);
  lines.push_back(TaskMarker + task.Name);
  lines.push_back(task.Schedule + " " + CronCommand(task.Program));
  return JoinLines(lines);
}

std::string TCrontabScheduler::RemoveTask(const std::string& crontab, const std::string& name) {
  std::vector<std::string> lines = SplitCrontabLines(crontab);
  const std::string marker = TaskMarker + name;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string schedule, command;
    // The whole line must match, so deleting "Back" leaves "Backup" alone. Both lines of the pair
    // go, and only for the first match.
    if (lines[i] == marker && SplitCronLine(lines[i + 1], schedule, command)) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return JoinLines(lines);
    }
  }
  // Returned unchanged, which is how DeleteTask knows that there was no such task.
  return crontab;
}

std::string TCrontabScheduler::ReadCrontab() {
  std::string out, err;
  if (Run({Crontab, "-l"}, out, err) == 0) return out;
  // A user who never had a crontab; any other failure must not be taken for
  // an empty crontab, or installing ours would drop the user's lines.
  if (err.find("no crontab for") != std::string::npos) return std::string();
  throw Exception("Can not read the crontab: " + FirstLine(err));
}

void TCrontabScheduler::WriteCrontab(const std::string& text) {
  const std::string file = TempFile("crontab");
  // Mode 0600 keeps the text readable and writable by the user alone.
  const int error = UFileIO::ReplaceFileBytes(file, text, 0600);
  std::string out, err;
  int status = -1;
  if (error == 0) {
    try {
      status = Run({Crontab, file}, out, err);
    } catch (...) {
      // Run raises when crontab cannot be started, and the temporary file must go then too.
      unlink(file.c_str());
      throw;
    }
  }
  unlink(file.c_str());
  if (error != 0) throw Exception("Can not write the crontab: " + UFileIO::ErrorText(error));
  if (status != 0) throw Exception("Can not install the crontab: " + FirstLine(err));
}

std::vector<TScheduledTask> TCrontabScheduler::Tasks() { return ParseTasks(ReadCrontab()); }

void TCrontabScheduler::AddTask(const TScheduledTask& task) {
  // Checked here as well as in the dialog, since a caller may come directly, and a line break in a
  // field would damage the crontab.
  const std::string problem = CheckTask(task);
  if (!problem.empty()) throw Exception(problem);
  const std::string crontab = ReadCrontab();
  // Names must be unique because DeleteTask finds a task by name alone. The check and the append
  // use the same text, read once.
  for (const TScheduledTask& t : ParseTasks(crontab))
    if (t.Name == task.Name) throw Exception("A task named \"" + task.Name + "\" exists already.");
  WriteCrontab(AppendTask(crontab, task));
}

bool TCrontabScheduler::DeleteTask(const std::string& name) {
  const std::string crontab = ReadCrontab();
  const std::string changed = RemoveTask(crontab, name);
  // Without a change nothing is installed, and the caller learns that the name was not found.
  if (changed == crontab) return false;
  WriteCrontab(changed);
  return true;
}

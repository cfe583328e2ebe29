#pragma once
// The temporary files of replacing writes, known by name while they exist, so
// that a process stopped from outside (a scheduler's SIGTERM, Ctrl+C) removes
// them before it ends instead of leaving a hidden copy of a whole workbook
// beside its target.
#include <fcntl.h>

#include <functional>
#include <string>

namespace UFileIO {
// Each call may be given the folder the file lies in, held open (dir): the
// file is then made, named, renamed and removed there by the last name of
// path, whatever a name of that folder's path leads to meanwhile; path, as
// a whole, is what is recorded. With AT_FDCWD, path is used as it is.

// Creates the file (it must not exist) and records it. The descriptor, or -1
// with errno set.
int CreateTemporaryFile(const std::string& path, unsigned mode, int dir = AT_FDCWD);
// A file with no name in folder (O_TMPFILE): nobody else can open it, and a
// process killed before it is named leaves nothing behind. Where the file
// system makes no such file, the named file path is created and recorded
// instead, as CreateTemporaryFile does, and `named` is set. Either way the
// file has `mode` (less the umask) from its creation on. The descriptor, or
// -1 with errno set.
int CreateUnnamedFile(const std::string& folder, const std::string& path, unsigned mode, bool& named,
                      int dir = AT_FDCWD);
// Gives a file made by CreateUnnamedFile the name path (it must not exist)
// and records it; 0 or the errno value.
int NameTemporaryFile(int fd, const std::string& path, int dir = AT_FDCWD);
// Renames the file over the target (in the same folder when dir is given;
// with RENAME_NOREPLACE in flags only where nothing is at the target);
// 0 (the file is no longer recorded) or the errno value (it still is).
int RenameTemporaryFile(const std::string& path, const std::string& target, int dir = AT_FDCWD, unsigned flags = 0);
// Swaps the file and what lies at target (both must exist), so that the
// file recorded as path is what target held; 0 or the errno value (EINVAL
// where the file system cannot swap names).
int ExchangeTemporaryFile(const std::string& path, const std::string& target, int dir = AT_FDCWD);
// Removes the file and forgets it.
void RemoveTemporaryFile(const std::string& path, int dir = AT_FDCWD);
// Runs steps (calls above among them) with every other thread's calls held
// back meanwhile, the removal below too: a process that ends on a stop
// signal removes its files before the steps or after them all, never
// between two of them.
void HoldTemporaryFiles(const std::function<void()>& steps);
// Removes every recorded file, and holds every later call above back for good:
// only for a process that ends right after it, so that no thread makes or
// renames one meanwhile. A call of another thread that does not end within a
// few seconds leaves the files as they are, so that the process still ends.
// A process whose run's last file is already in place (see
// ExpectLastReplace) has nothing a stop could keep as it was: then, unless
// `always`, nothing is removed or held back, and false is answered; else true.
bool RemoveTemporaryFilesBeforeExit(bool always = true);
// The run's next replacing write to be committed is its last (true), or a
// run begins whose last is not yet known (false). Once that write's file is
// renamed into place (NoteReplaced, held with the rename) the run has
// written all it will.
void ExpectLastReplace(bool last);
void NoteReplaced();
} // namespace UFileIO

#pragma once
// Whole-file reads and replacing writes shared by every writer of settings and
// output files: a write goes to a fresh file beside the target and is renamed
// over it, so a reader (or a crash) never sees half a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace UFileIO {
// The whole file. 0 on success, else the errno value (ENOENT when the file is
// missing) and no bytes: a read that fails part way is an error, never a
// shorter file.
int ReadFileBytes(const std::string& fileName, std::string& bytes);
// The same for a file that may hold no more than maxBytes: a larger one is
// refused (kTooLarge) by its size before a byte of it is read, or, where its
// size does not tell (a pipe), as soon as it gives more.
int ReadFileBytes(const std::string& fileName, std::string& bytes, std::size_t maxBytes);
// A symbolic link that another user may have planted is refused with this
// error in place of an errno value: one owned neither by us nor by root, in a
// folder that someone else may write to (group or everyone may write there,
// or it belongs to another user than us or root). ErrorText names the link.
constexpr int kRefusedLink = 0x10000;
// What is not a regular file (a FIFO, a socket, a device) is refused with
// this error in place of an errno value, before a byte is read or written:
// a FIFO that someone put at the name would hold the open or the read, and
// the run, for good. Every file is opened so that nothing at its name can
// hold the open (O_NONBLOCK). The standard input, output and error the
// program was started with (/dev/stdout given as a pipe or a terminal), the
// other descriptors it was given, named by number (/dev/fd/3), and the null
// device stay allowed. ErrorText names the file.
constexpr int kNotRegularFile = 0x10001;
// An existing regular file that another user (not root) may have put in a
// folder others may write to is not appended to (the log): that user would
// read every line written and could add lines of its own. Refused with this
// error in place of an errno value; ErrorText names the file.
constexpr int kOtherUsersFile = 0x10002;
// A file larger than its reader takes (a settings file of gigabytes) is
// refused with this error in place of an errno value; ErrorText names the
// file and the limit.
constexpr int kTooLarge = 0x10003;
// kTooLarge, for a file (shown) beyond maxBytes, or for the reason why.
int RefuseTooLarge(const std::string& shown, std::size_t maxBytes);
int RefuseTooLarge(const std::string& shown, const std::string& why);

// Notes the descriptors open now as those the program was given: from then
// on only the files they are count as its own streams above (the program's
// own pipes and sockets, at numbers its caller never passed, do not). Called
// first thing at the program's start, before it opens anything or has
// threads; until then the descriptors open at the time count.
void KeepGivenDescriptors();

// Opens the file to read, refusing what is not a regular file as above (a
// folder answers EISDIR). 0 and the descriptor, or the errno value (or
// kNotRegularFile).
int OpenFileToRead(const std::string& fileName, int& fd);

// 0 on success, else the errno value; the target is untouched on failure.
// An existing target's permissions carry over; a new file gets newMode (less
// the umask). A newMode that gives nothing to group and others (a file that
// holds a password) also narrows an existing target's permissions to it.
// Only our own target lends its permissions: one of another user gets those
// of a new file, never more than the target had.
int ReplaceFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode = 0666);
// The same for a file whose bytes lie in several pieces, written in order.
int ReplaceFileBytes(const std::string& fileName, std::span<const std::string_view> pieces, unsigned newMode = 0666);
// Appends to a file (a log), created with newMode (less the umask) when
// missing; links are followed as for a replacing write (the file written is
// the one whose links were checked, whatever is swapped in at a name
// meanwhile), and a private
// newMode narrows an existing file's permissions in the same way. Another
// user's file in a shared folder is refused (kOtherUsersFile). `opened`
// tells whether the failure, if any, came after the file was opened.
int AppendFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode, bool& opened);
// Opens a file to write (flags as for open: O_CREAT makes it, with mode less
// the umask), its links followed as for a replacing write and another user's
// file in a shared folder refused, as AppendFileBytes does: a settings lock
// made through a link another user planted would make a file of that user's
// choice. 0 and the descriptor, or the errno value (or kRefusedLink,
// kNotRegularFile, kOtherUsersFile).
int OpenFileToWrite(const std::string& fileName, int flags, unsigned mode, int& fd);
// Makes a folder and the missing folders above it (mode less the umask),
// each made in the folder before it as that was opened, and a link on the
// way followed only as for a replacing write: none another user may have
// planted (kRefusedLink). 0 once the folder is there, else the errno value.
int MakeFolders(const std::string& folder, unsigned mode = 0777);
// The permission bits a new file made with `mode` gets: mode less the umask.
// None where the umask cannot be told (no /proc).
std::optional<unsigned> NewFileMode(unsigned mode);
// The text of an errno value, of kRefusedLink (naming the link this thread
// refused last), of kNotRegularFile, kOtherUsersFile or kTooLarge (naming the
// file).
std::string ErrorText(int error);

// One read of a file, shared by every reader on this thread while the object
// lives: ReadFileBytes of the same file (by absolute path) answers these bytes,
// or the error the read met, without reading again. A file loaded through
// many small readers (a session file whose every option reads its own keys)
// is then read once, and a file replaced meanwhile cannot give half of one
// version and half of another. A replacing write of the file on this thread
// becomes the new snapshot, so a reader after it sees what was written.
// A snapshot made while another of the same file lives takes that one's
// bytes instead of reading again (a command-line run holds the session file
// for its logon and its load); the innermost one answers.
class TFileSnapshot {
public:
  // A file beyond maxBytes is not read: the snapshot holds kTooLarge.
  explicit TFileSnapshot(const std::string& fileName, std::size_t maxBytes = SIZE_MAX);
  ~TFileSnapshot();
  TFileSnapshot(const TFileSnapshot&) = delete;
  TFileSnapshot& operator=(const TFileSnapshot&) = delete;

  // 0 when the read succeeded, else its errno value (ENOENT when missing).
  int Error() const { return FError; }
  const std::string& Bytes() const { return FBytes; }
  const std::string& Key() const { return FKey; }

private:
  friend int ReadFileBytes(const std::string& fileName, std::string& bytes);
  friend class TReplacingFile;
  std::string FKey;
  std::string FBytes;
  int FError = 0;
};

// The file a name stands for: a symbolic link is followed, link by link (a
// relative link from its own folder), to the name it finally reaches, whether
// that exists or not. Any other name comes back as given. ELOOP in `error`
// (and the name as given) when the links go round or are too many;
// kRefusedLink (and the name as given) at a link another user may have
// planted.
std::string FinalTarget(const std::string& fileName, int& error);
std::string FinalTarget(const std::string& fileName);

// The previous contents of a file kept as its name + ".bak", replacing an
// older backup only once the new one is whole (a copy keeps the file's
// holes: a sparse file costs its copy no more than it holds). Through a symbolic link the backup is of the file it leads
// to, beside that file, and the link stays. Whatever lies at the backup's own
// name is replaced, a link there too, never followed: nobody can steer the
// copy onto another file. A FIFO, socket or device at the file's name is
// refused (kNotRegularFile), and no backup is made. A name that is no file (missing,
// or a folder) is left alone. The backup has the file's permission bits; a
// copy narrows them to a private newMode as a replacing write would. The
// backup of another user's file is a copy with the permissions of a new file,
// never more than the file had, as the file written in its place gets.
enum class TBackupKind {
  Copy,       // a copy, written whole and renamed into place; the file stays
  SecondName  // a second name for the file, which stays in place until a new
              // file replaces it; copied where no hard link can be made
};
struct TBackup {
  std::string Target;  // the file backed up
  std::string Name;    // the backup's name
  bool Made = false;
  int Error = 0;       // 0, or the errno value of the step that failed
  bool RemovingOld = false;  // that step was removing an older backup
};
TBackup KeepBackup(const std::string& fileName, TBackupKind kind, unsigned newMode = 0666);
// Whether a backup of fileName could be put in place, told before a run
// writes anything: 0, or the errno value of what holds the backup's name and
// cannot be replaced (EPERM for another user's file, link or FIFO in a
// sticky folder, which we cannot remove either; EISDIR for a folder). What
// the write itself would refuse is left to it (0). `byCopy` tells whether the backup
// would be a copy (the file is another user's), which costs what the file
// holds. A missing file needs no backup: 0.
int CheckBackup(const std::string& fileName, bool& byCopy);

// For tests: called at each step of a replacing write's commit and of a
// backup with the step's name ("before renaming the file"); an errno value
// it answers fails that step as if the file system had (a full disk). A
// step after the file's rename cannot fail. None unless set.
using TCommitFaultHook = int (*)(const char* step);
void SetCommitFaultHook(TCommitFaultHook hook);
// The name KeepBackup gives the backup of fileName.
std::string BackupNameOf(const std::string& fileName);

// While it lives, a replacing write of fileName on this thread (a
// TReplacingFile's Commit, which ReplaceFileBytes makes too) keeps the file
// it replaces as KeepBackup's second name (a copy of another user's file,
// its holes kept): made whole with no name first, then put in place with
// the new file's rename, the steps held together against a stop signal. A
// write that fails or never ends makes no backup, and an older one stays as
// it was. A backup that cannot be made fails the commit, and the file
// stays; where the rename then fails the older backup comes back.
class TBackupOnReplace {
public:
  explicit TBackupOnReplace(const std::string& fileName, unsigned newMode = 0666);
  ~TBackupOnReplace();
  TBackupOnReplace(const TBackupOnReplace&) = delete;
  TBackupOnReplace& operator=(const TBackupOnReplace&) = delete;

  // What the last commit of the file did: Made, or the Error that failed
  // it; neither while no commit came (or the file was not there to keep).
  const TBackup& Backup() const { return FBackup; }

private:
  friend class TReplacingFile;
  std::string FKey;
  unsigned FNewMode;
  TBackup FBackup;
};

// Removes the backup backupName of fileName when it is a second name of the
// file as it is now (the file was never replaced since): it keeps nothing
// the file does not. Whether it was removed.
bool RemoveBackupOfUntouched(const std::string& fileName, const std::string& backupName);

// A file written beside its target and renamed over it by Commit, so readers,
// and the target after a failure or a crash, see the old file or the new one,
// never half of one. A target reached through symbolic links is the file they
// lead to: that file is replaced and the links stay, still leading to it
// (a link FinalTarget refuses makes Open fail with kRefusedLink; a FIFO,
// socket or device there, with kNotRegularFile). Until
// committed it is only a temporary file, removed again by Abandon or the
// destructor. Every call answers 0 or an errno value (or kRefusedLink).
// Besides appending, a writer may read and overwrite at any offset (a ZIP
// writer goes back to finish each entry's header).
class TReplacingFile {
public:
  TReplacingFile() = default;
  ~TReplacingFile() { Abandon(); }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // An existing target's permissions carry over; a new file gets newMode
  // (less the umask); see ReplaceFileBytes for a private newMode and for
  // another user's target. With
  // keepTargetMode false the file gets exactly newMode, whatever the target
  // had. The file has its permissions from its creation on: until Commit it
  // has no name at all where the file system allows, else a hidden name
  // beside the target. With followLink false a symbolic link at the name
  // itself is replaced by the file, not followed (links at folders of the
  // path still are, by the same rule).
  int Open(const std::string& fileName, unsigned newMode = 0666, bool keepTargetMode = true, bool followLink = true);
  // The permission bits the file gets, in place of what Open chose.
  int SetMode(unsigned mode);
  // Appends at the file's current end of sequential writes.
  int Write(std::string_view bytes);
  // Positioned writes and reads leave the sequential position where it was;
  // `done` is the number of bytes read (short only at the end of the file).
  int WriteAt(int64_t offset, std::string_view bytes);
  int ReadAt(int64_t offset, void* buffer, std::size_t count, std::size_t& done);
  // Writes the data through to the disk and renames the file over the target.
  int Commit();
  void Abandon();
  bool IsOpen() const { return FFd >= 0; }

private:
  int NameByCopy();
  // Starts the disk's writing of what was written so far once enough has
  // gathered, so that Commit's wait for the disk covers only the tail.
  void StartWriteBack(std::size_t written);

  std::string FTarget;
  std::string FTempPrefix;  // the hidden names it may take, with a number added
  std::string FTemp;        // the name it has while FNamed
  int FDir = -1;            // the target's folder, held open from Open on
  int FFd = -1;
  bool FNamed = false;
  std::size_t FNotStarted = 0;  // bytes written since the disk was last asked to write
};
} // namespace UFileIO

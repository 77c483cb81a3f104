// platform.h: the small host services the log and the call need, one file per platform
// behind it (platform_posix.cpp / platform_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

// The clock (clock_*.cpp, files of their own: a test program links a clock of literal dates in their place).
// The local wall-clock time, to the millisecond.
LocalTime ReadLocalTime();

// Seconds since 1970 (calendar clock) and the local date of such an instant.
std::int64_t CalendarSeconds();
void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day);

// The folder of the process's executable, ending with the path separator ("" if unknown).
std::string ExecutableFolder();

// The path separator of the platform ("\\" or "/").
const char* PathSeparator();

// Whether `path` names a folder without reference to the current folder (POSIX: it starts with "/"; Win32:
// with a drive letter, a colon and a separator, or with two separators).
bool IsAbsolutePath(const std::string& path);

// The folder in which the log folder is made when LUMORA_LOG_DIR is not set, ending with the separator: the
// executable's folder (as ExecutableFolder gives it); on POSIX, for an executable under /usr/ (an installed
// program), PrivateLogBase() instead. "" when it cannot be told.
std::string DefaultLogBase(const std::string& executableFolder);

// The user's own private folder, ending with the separator, in which the log folder is made when the one beside
// the executable (or under LUMORA_LOG_DIR) is refused: POSIX $XDG_STATE_HOME/lumora/ (default
// ~/.local/state/lumora/), Win32 %LOCALAPPDATA%\Lumora\. "" when it cannot be told.
std::string PrivateLogBase();

// Why the log folder or a day file is not used (LogRefusal::kNone: it is).
enum class LogRefusal {
  kNone,
  kRelativeLogDir,     // LUMORA_LOG_DIR is a relative path
  kNoFolder,           // no folder can be told (the executable's, or the home folder, is unknown)
  kCannotMake,         // the folder is missing and cannot be made
  kLink,               // the folder is a symbolic link (Win32: a reparse point: a junction or a link)
  kNotAFolder,         // something else stands at the folder's path
  kOtherOwner,         // the folder belongs to another user
  kCannotOpen,         // the folder cannot be opened or written (no rights)
  kUnsafeParent,       // POSIX: the folder above it may be changed by another user, or is a symbolic link
  kDayFileNotRegular,  // the day file is a link, a folder, a FIFO or a device
  kDayFileOtherOwner,  // the day file belongs to another user
  kDayFileLinked,      // the day file has more than one name (a hard link)
  kDayFileCannotOpen,  // the day file cannot be opened (no rights, disk full)
};

// A log folder in use: on POSIX a descriptor opened with O_DIRECTORY|O_NOFOLLOW, through which every file of
// the log is reached; on Win32 its path.
struct LogFolderHandle {
  int descriptor = -1;
  unsigned owner = 0;  // POSIX: the effective user it was opened for, whose own files alone the log uses
  std::uint64_t device = 0, inode = 0;  // POSIX: the folder opened, for LogFolderStillInPlace
  std::string path;    // ends with the separator
  bool open = false;
};

// Opens the log folder at `path` (ending with the separator), made first when missing, with its missing
// parents (POSIX: each for its owner alone, 0700). POSIX: the folder must be the effective user's own (one that
// others may read or write is set to 0700), never a symbolic link, and the folder above it must be reached
// without a symbolic link at its own name and be the user's or root's and writable by no one else, or sticky:
// otherwise another user could rename a folder of this user's into place, and nothing is made, pruned or
// changed. Win32: never a reparse point.
LogRefusal OpenLogFolder(const std::string& path, LogFolderHandle& folder);
void CloseLogFolder(LogFolderHandle& folder);

// Whether the folder's path still leads to the folder that was opened (POSIX: the path's fstatat, not following
// a link, gives the same device and inode, a folder of the same user; Win32: a folder that is no reparse point).
bool LogFolderStillInPlace(const LogFolderHandle& folder);

// Names (without folder) of the folder's files that pruning may delete: those whose names match "*.txt" as
// Windows matches it (case-insensitively); on POSIX only regular files of the effective user with one link (no
// symbolic link, folder, device, another user's file or a hard link).
std::vector<std::string> ListTextFiles(const LogFolderHandle& folder);

// Deletes the folder's file `name` if it is one the log may delete (on POSIX, as above); a failure is ignored.
void RemoveLogFile(const LogFolderHandle& folder, const std::string& name);

// An open day file: on POSIX its descriptor, opened for appending; on Win32 a handle opened for appending
// (FILE_APPEND_DATA) that shares reading, writing and deleting, so that viewers and other processes' pruning
// work while it is kept open.
struct DayFileHandle {
  int descriptor = -1;
  void* handle = nullptr;  // Win32: the file's HANDLE
  std::uint64_t device = 0, inode = 0;  // POSIX: the file opened, for DayFileStillInPlace
  bool open = false;
};

// Opens the folder's file `name` for appending (created when missing, shared for reading, writing and deleting)
// into `file`; false, with the reason in `refusal`, when it cannot be or may not be opened. Long paths are
// handed to the system in the form it needs. On POSIX the file is its owner's alone (0600), and only a regular
// file of the folder's user with one link, at the name itself, is opened: a symbolic link is not followed.
bool OpenDayFile(const LogFolderHandle& folder, const std::string& name, DayFileHandle& file, LogRefusal& refusal);
void CloseDayFile(DayFileHandle& file);

// Whether the folder's entry `name` is still the day file that was opened (not removed, renamed away or
// replaced). POSIX: the same device and inode, a regular file of the folder's user with one link. Win32: no
// link or folder, the same creation and last write times and size as the open file, which is not being deleted.
bool DayFileStillInPlace(const LogFolderHandle& folder, const std::string& name, const DayFileHandle& file);

// What OpenDayFile would refuse of the folder's existing file `name`, without opening or making it
// (LogRefusal::kNone also when it does not exist).
LogRefusal CheckDayFile(const LogFolderHandle& folder, const std::string& name);

// One line of the log: its time stamp (`stampLength` bytes), then the NUL-terminated `text` and a line break.
struct LogLine {
  const char* stamp;
  std::size_t stampLength;
  const char* text;
};

// The most lines AppendLinesToFile takes at once (a marker and the text it announces).
constexpr std::size_t kMostLinesPerWrite = 2;

// Appends `count` lines (at most kMostLinesPerWrite) to a file of OpenDayFile, all with one write of the system
// where it takes them whole (POSIX: writev on the descriptor; Win32: WriteFile of the lines with each line
// break, those inside the texts included, as CR LF, as the C runtime's text mode writes them: one write up to
// 16 KiB, more for longer lines, the process's appends one at a time). Lines that several threads append at once
// therefore never interleave.
void AppendLinesToFile(const DayFileHandle& file, const LogLine* lines, std::size_t count);

// The lock around the log's state kept between calls (held only while it is checked or opened again, never
// while a line is written), and how many times this process has come out of a fork since the module loaded
// (POSIX: the child's descriptors and lock are its own from then on; the lock is released in the child;
// Win32: always 0).
void LockKeptLog();
void UnlockKeptLog();
unsigned ForksSinceLoad();

// The value of an environment variable, or "" when it is not set.
std::string ReadSetting(const char* name);

// A zero-filled block of `size` bytes straight from the system, so that pages never written
// cost no memory; nullptr when it cannot be had. Freed with FreeZeroedBlock, told that no byte past the
// block's first `written` was written since it was allocated: it zero-fills those again and keeps up to the
// three blocks a call uses for the next call; ReleaseKeptBlocks hands those back to the system (at
// unload). (zeroed_block_*.cpp, files of their own: the allocation-failure test links its own form.)
char* AllocateZeroedBlock(std::size_t size);
void FreeZeroedBlock(char* block, std::size_t size, std::size_t written);
void ReleaseKeptBlocks();

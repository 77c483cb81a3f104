// platform_posix.cpp: executable folder, the log's folders and files (reached through the folder's descriptor,
// the folder through the descriptor of the folder above it), the lock of the log kept between calls, and
// settings on POSIX.
#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

const char* PathSeparator() { return "/"; }

// The log holds patient data: its folders and day files are the effective user's alone, whatever the umask.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kOpenToOthers = 077;
// Installed programs live here; their folder is no place for a user's log.
constexpr const char kInstalledProgramsFolder[] = "/usr/";
// Below the user's state folder ($XDG_STATE_HOME, else ~/.local/state).
constexpr const char kStateFolderBelowHome[] = "/.local/state";
constexpr const char kOwnStateFolder[] = "/lumora/";

namespace {

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The user's home folder: $HOME when it is an absolute path, else the user database's entry.
std::string HomeFolder() {
  const std::string home = ReadSetting("HOME");
  if (IsAbsolutePath(home)) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return "";
  return IsAbsolutePath(found->pw_dir) ? found->pw_dir : "";
}

// Opens a folder by its path, never through a symbolic link at its last component.
int OpenFolderNotFollowing(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Sets a folder just made to its owner's alone (the umask may have taken bits the owner needs), through a
// descriptor of it: never through a path that another user could have swapped for a link meanwhile.
void MakeNewFolderPrivate(const std::string& path) {
  const int fd = OpenFolderNotFollowing(path);
  if (fd < 0) return;
  struct stat info{};
  if (fstat(fd, &info) == 0 && info.st_uid == geteuid()) fchmod(fd, kPrivateFolderMode);
  close(fd);
}

// Makes the folder, each missing folder above it first; each one made is its owner's alone. An existing
// folder, or one that cannot be made, is left as it is.
void MakeFolderWithParents(const std::string& path) {
  if (mkdir(path.c_str(), kPrivateFolderMode) == 0) return MakeNewFolderPrivate(path);
  if (errno != ENOENT) return;
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), kPrivateFolderMode) == 0) MakeNewFolderPrivate(parent);
  }
  if (mkdir(path.c_str(), kPrivateFolderMode) == 0) MakeNewFolderPrivate(path);
}

// Why the folder's entry `name` could not be opened as a folder without following a link.
LogRefusal WhyFolderCannotBeOpened(int parent, const char* name, int openError) {
  struct stat info{};
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? LogRefusal::kCannotMake : LogRefusal::kCannotOpen;
  }
  if (S_ISLNK(info.st_mode)) return LogRefusal::kLink;
  if (!S_ISDIR(info.st_mode)) return LogRefusal::kNotAFolder;
  return openError == ELOOP ? LogRefusal::kLink : LogRefusal::kCannotOpen;
}

// Why the folder above the log folder could not be opened: missing (and not made), a symbolic link, or no
// folder it can enter.
LogRefusal WhyParentCannotBeOpened(const std::string& path, int openError) {
  struct stat info{};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? LogRefusal::kCannotMake : LogRefusal::kCannotOpen;
  if (S_ISLNK(info.st_mode) || openError == ELOOP) return LogRefusal::kUnsafeParent;
  return S_ISDIR(info.st_mode) ? LogRefusal::kCannotOpen : LogRefusal::kNotAFolder;
}

// Whether no other user can rename entries of the folder: it is the user's or root's, and neither its group nor
// others may write it, or it is sticky (then only an entry's owner, the folder's and root rename it).
bool IsSafeParent(const struct stat& info, uid_t user) {
  if (info.st_uid != user && info.st_uid != 0) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// Opens the folder `name` in the open folder `parent`, made first (for the user alone) when missing.
int OpenOrMakeFolderIn(int parent, const char* name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = openat(parent, name, kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  const bool made = mkdirat(parent, name, kPrivateFolderMode) == 0;
  const int opened = openat(parent, name, kFlags);
  // The umask may have taken bits the owner needs; an existing folder is judged by the caller.
  if (made && opened >= 0) fchmod(opened, kPrivateFolderMode);
  return opened;
}

// What a file of the log must be: a regular file of the folder's user with one name.
LogRefusal JudgeDayFile(const struct stat& info, uid_t owner) {
  if (!S_ISREG(info.st_mode)) return LogRefusal::kDayFileNotRegular;
  if (info.st_uid != owner) return LogRefusal::kDayFileOtherOwner;
  if (info.st_nlink != 1) return LogRefusal::kDayFileLinked;
  return LogRefusal::kNone;
}

bool EndsWithTxtIgnoringCase(const char* name) {
  const std::size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".txt") == 0;
}

// Whether the folder's entry `name` is, right now, a file the log may delete.
bool IsOwnTextFile(const LogFolderHandle& folder, const char* name) {
  struct stat info{};
  return fstatat(folder.descriptor, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         JudgeDayFile(info, folder.owner) == LogRefusal::kNone;
}

}  // namespace

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string PrivateLogBase() {
  std::string state = ReadSetting("XDG_STATE_HOME");
  if (!IsAbsolutePath(state)) {  // a relative value is no state folder (XDG base directories)
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    state = WithoutTrailingSeparators(home) + kStateFolderBelowHome;
  }
  return WithoutTrailingSeparators(state) + kOwnStateFolder;
}

std::string DefaultLogBase(const std::string& folder) {
  if (folder.compare(0, sizeof kInstalledProgramsFolder - 1, kInstalledProgramsFolder) != 0) return folder;
  return PrivateLogBase();
}

LogRefusal OpenLogFolder(const std::string& path, LogFolderHandle& folder) {
  CloseLogFolder(folder);
  const std::string bare = WithoutTrailingSeparators(path);
  const std::size_t slash = bare.rfind('/');
  if (slash == std::string::npos || slash + 1 >= bare.size()) return LogRefusal::kNotAFolder;
  const std::string parentPath = slash == 0 ? "/" : bare.substr(0, slash);
  const std::string name = bare.substr(slash + 1);
  int parent = OpenFolderNotFollowing(parentPath);
  if (parent < 0 && errno == ENOENT) {  // made only when missing: an existing folder costs no mkdir
    MakeFolderWithParents(parentPath);
    parent = OpenFolderNotFollowing(parentPath);
  }
  if (parent < 0) return WhyParentCannotBeOpened(parentPath, errno);
  const uid_t owner = geteuid();
  struct stat info{};
  LogRefusal refusal = LogRefusal::kNone;
  if (fstat(parent, &info) != 0) refusal = LogRefusal::kCannotOpen;
  else if (!IsSafeParent(info, owner)) refusal = LogRefusal::kUnsafeParent;  // nothing made, pruned or changed
  int fd = -1;
  if (refusal == LogRefusal::kNone) {
    fd = OpenOrMakeFolderIn(parent, name.c_str());
    if (fd < 0) refusal = WhyFolderCannotBeOpened(parent, name.c_str(), errno);
  }
  close(parent);
  if (refusal == LogRefusal::kNone) {
    if (fstat(fd, &info) != 0) refusal = LogRefusal::kCannotOpen;
    else if (info.st_uid != owner) refusal = LogRefusal::kOtherOwner;
    else if ((info.st_mode & kOpenToOthers) != 0 && fchmod(fd, kPrivateFolderMode) != 0) refusal = LogRefusal::kCannotOpen;
  }
  if (refusal != LogRefusal::kNone) {
    if (fd >= 0) close(fd);
    return refusal;
  }
  folder.descriptor = fd;
  folder.owner = owner;
  folder.device = info.st_dev;
  folder.inode = info.st_ino;
  folder.path = bare + "/";
  folder.open = true;
  return LogRefusal::kNone;
}

void CloseLogFolder(LogFolderHandle& folder) {
  if (folder.open) close(folder.descriptor);
  folder = LogFolderHandle();
}

bool LogFolderStillInPlace(const LogFolderHandle& folder) {
  struct stat info{};
  return folder.open && fstatat(AT_FDCWD, folder.path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode) && info.st_dev == folder.device && info.st_ino == folder.inode &&
         info.st_uid == folder.owner;
}

std::vector<std::string> ListTextFiles(const LogFolderHandle& folder) {
  std::vector<std::string> names;
  const int listing = folder.open ? dup(folder.descriptor) : -1;
  if (listing < 0) return names;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return names;
  }
  rewinddir(dir);  // the copy shares the folder descriptor's position
  while (const dirent* entry = readdir(dir)) {
    if (EndsWithTxtIgnoringCase(entry->d_name) && IsOwnTextFile(folder, entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

void RemoveLogFile(const LogFolderHandle& folder, const std::string& name) {
  if (folder.open && IsOwnTextFile(folder, name.c_str())) unlinkat(folder.descriptor, name.c_str(), 0);
}

// Appends only to a regular file of the effective user at the name itself: a symbolic link planted in its place
// is not followed, a hard link to another file is not written, and a FIFO or device is not written (O_NONBLOCK
// keeps the open of a FIFO from waiting).
bool OpenDayFile(const LogFolderHandle& folder, const std::string& name, DayFileHandle& file, LogRefusal& refusal) {
  CloseDayFile(file);
  refusal = LogRefusal::kDayFileCannotOpen;
  if (!folder.open) return false;
  const int fd = openat(folder.descriptor, name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) {
    const LogRefusal found = CheckDayFile(folder, name);
    if (found != LogRefusal::kNone) refusal = found;
    return false;
  }
  struct stat info{};
  refusal = fstat(fd, &info) == 0 ? JudgeDayFile(info, folder.owner) : LogRefusal::kDayFileCannotOpen;
  if (refusal != LogRefusal::kNone) {
    close(fd);
    return false;
  }
  if ((info.st_mode & 07777) != kPrivateFileMode) fchmod(fd, kPrivateFileMode);  // a failure leaves it as it is
  file.descriptor = fd;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.open = true;
  return true;
}

void CloseDayFile(DayFileHandle& file) {
  if (file.open) close(file.descriptor);
  file = DayFileHandle();
}

bool DayFileStillInPlace(const LogFolderHandle& folder, const std::string& name, const DayFileHandle& file) {
  struct stat info{};
  return folder.open && file.open && fstatat(folder.descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_dev == file.device && info.st_ino == file.inode && JudgeDayFile(info, folder.owner) == LogRefusal::kNone;
}

LogRefusal CheckDayFile(const LogFolderHandle& folder, const std::string& name) {
  if (!folder.open) return LogRefusal::kCannotOpen;
  struct stat info{};
  if (fstatat(folder.descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return LogRefusal::kNone;
  return JudgeDayFile(info, folder.owner);
}

void AppendLinesToFile(const DayFileHandle& file, const LogLine* lines, std::size_t count) {
  static char lineBreak[] = "\n";
  iovec parts[3 * kMostLinesPerWrite];
  if (!file.open || count > kMostLinesPerWrite) return;
  for (std::size_t i = 0; i < count; ++i) {
    parts[3 * i] = {const_cast<char*>(lines[i].stamp), lines[i].stampLength};
    parts[3 * i + 1] = {const_cast<char*>(lines[i].text), std::strlen(lines[i].text)};
    parts[3 * i + 2] = {lineBreak, 1};
  }
  iovec* next = parts;
  int left = static_cast<int>(3 * count);
  while (left > 0) {  // a regular file takes the lines at once; a short write is finished
    const ssize_t written = writev(file.descriptor, next, left);
    if (written <= 0) return;
    std::size_t done = static_cast<std::size_t>(written);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

namespace {

pthread_mutex_t g_keptLogMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t g_forkWatch = PTHREAD_ONCE_INIT;
unsigned g_forks = 0;  // changed only in a child, while no other thread of it runs

// A fork waits until no thread holds the lock, so that the child's copy is free; the child counts the fork.
void WatchForks() {
  pthread_atfork([] { pthread_mutex_lock(&g_keptLogMutex); }, [] { pthread_mutex_unlock(&g_keptLogMutex); },
                 [] {
                   ++g_forks;
                   pthread_mutex_unlock(&g_keptLogMutex);
                 });
}

}  // namespace

void LockKeptLog() {
  pthread_once(&g_forkWatch, WatchForks);
  pthread_mutex_lock(&g_keptLogMutex);
}

void UnlockKeptLog() { pthread_mutex_unlock(&g_keptLogMutex); }

unsigned ForksSinceLoad() { return g_forks; }

std::string ReadSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

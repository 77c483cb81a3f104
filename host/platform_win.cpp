// platform_win.cpp: executable folder, the log's folders and files (day files opened for appending and shared
// with viewers and other processes' pruning), the lock of the log kept between calls, and settings on Win32.
#include "host/platform.h"

#include <windows.h>

#include <cstring>

namespace {

// The ANSI file functions stop at MAX_PATH (less a file name's room for CreateDirectoryA). Longer log
// paths go through the wide functions with the "\\?\" prefix, which lifts that limit.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// The limit is 260 - 12 = 248 bytes: a path of 247 bytes still goes to the ANSI functions, one of
// 248 to the wide ones. Each caller asks this of the full string it is about to hand over.
bool IsLong(const std::string& path) { return path.size() >= kShortPathLimit; }

// Converts from the ANSI code page and adds the long-path prefix: "C:\logs" becomes "\\?\C:\logs",
// and "\\srv\logs" becomes "\\?\UNC\srv\logs". Other forms get no prefix. The length -1 makes the
// count include the terminating NUL, which the resize takes off again; a failed conversion ends as
// an empty string.
std::wstring WidePath(const std::string& path) {
  const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(units > 0 ? static_cast<std::size_t>(units) : 1, L'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
  wide.resize(wide.size() - 1);
  if (wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  if (wide.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

// The two overloads let CollectFiles read the name from either kind of find entry.
std::string AnsiName(const char* name) { return name; }

std::string AnsiName(const wchar_t* name) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, name, -1, &ansi[0], bytes, nullptr, nullptr);
  ansi.resize(ansi.size() - 1);
  return ansi;
}

// True only when this call made the folder. One that already exists gives false too, so the caller
// tells the cases apart by GetLastError.
bool MakeOneFolder(const std::string& path) {
  return (IsLong(path) ? CreateDirectoryW(WidePath(path).c_str(), nullptr) : CreateDirectoryA(path.c_str(), nullptr)) != 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Makes the folder, each missing folder above it first; an existing folder or any failure is ignored.
void MakeFolderWithParents(const std::string& path) {
  // ERROR_PATH_NOT_FOUND means that a parent is missing, the one failure that making parents can
  // cure. The order matters: the empty test guards path[0] below, and the error is read straight
  // after the failed attempt.
  if (path.empty() || MakeOneFolder(path) || GetLastError() != ERROR_PATH_NOT_FOUND) return;
  // The folders below the root: after "X:\", or after the share of "\\server\share\".
  std::size_t root = 2;
  // In "\\srv\logs\a\b" the search from 2 finds the separator at 5, and the next one, at 10, ends
  // the share. Server and share cannot be made as folders, so a path that stops at the share is
  // given up.
  if (IsSeparator(path[0])) {
    root = path.find_first_of("\\/", path.find_first_of("\\/", 2) + 1);
    if (root == std::string::npos) return;
  }
  // Starts past the root, so "C:\a\b" tries "C:\a" here and the full path after the loop. Parents
  // that exist already merely fail, and the walk goes on.
  for (std::size_t at = path.find_first_of("\\/", root + 1); at != std::string::npos;
       at = path.find_first_of("\\/", at + 1)) {
    MakeOneFolder(path.substr(0, at));
  }
  MakeOneFolder(path);
}

// Lists the plain files that `search` (a started search) finds, by their ANSI names.
template <typename Entry, typename Next>
std::vector<std::string> CollectFiles(HANDLE search, Entry& entry, Next next) {
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) return names;
  // Starting the search has already filled the first entry, so it is handled before `next` is
  // called. The `continue` jumps to the loop condition and therefore still advances.
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // folders, the dot entries among them
    names.push_back(AnsiName(entry.cFileName));
  } while (next(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace

std::string ExecutableFolder() {
  std::string path(32768, '\0');
  const DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
  // A result that fills the whole buffer is a cut path, which is treated as unknown.
  if (n == 0 || n >= path.size()) return "";
  path.resize(n);
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

const char* PathSeparator() { return "\\"; }

// "C:logs" and "\logs" are refused: the first depends on the drive's current folder, the second on
// the current drive.
bool IsAbsolutePath(const std::string& path) {
  const bool driveLetter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (driveLetter && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);  // a UNC path
}

std::string DefaultLogBase(const std::string& executableFolder) { return executableFolder; }

std::string PrivateLogBase() {
  std::string base = ReadSetting("LOCALAPPDATA");
  if (!IsAbsolutePath(base)) return "";
  while (base.size() > 3 && IsSeparator(base.back())) base.pop_back();
  return base + (IsSeparator(base.back()) ? "" : "\\") + "Lumora\\";
}

// Keeps no system handle, only the path. Making the folder reports nothing; the attributes read
// afterwards decide whether it can be used.
LogRefusal OpenLogFolder(const std::string& path, LogFolderHandle& folder) {
  CloseLogFolder(folder);
  // Trailing separators go, but at least three characters stay, so that "C:\" does not shrink to
  // the drive-relative "C:".
  std::string bare = path;
  while (bare.size() > 3 && IsSeparator(bare.back())) bare.pop_back();
  MakeFolderWithParents(bare);
  const DWORD attributes = IsLong(bare) ? GetFileAttributesW(WidePath(bare).c_str()) : GetFileAttributesA(bare.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LogRefusal::kCannotMake;
  // A junction or a symbolic link would lead the log, and the pruning, into another folder.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LogRefusal::kLink;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return LogRefusal::kNotAFolder;
  folder.path = bare + "\\";
  folder.open = true;
  return LogRefusal::kNone;
}

void CloseLogFolder(LogFolderHandle& folder) { folder = LogFolderHandle(); }

bool LogFolderStillInPlace(const LogFolderHandle& folder) {
  if (!folder.open) return false;
  const std::string bare = folder.path.substr(0, folder.path.size() - 1);
  const DWORD attributes = IsLong(bare) ? GetFileAttributesW(WidePath(bare).c_str()) : GetFileAttributesA(bare.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::vector<std::string> ListTextFiles(const LogFolderHandle& folder) {
  if (!folder.open) return {};
  const std::string mask = folder.path + "*.txt";
  // The mask is measured, not the folder: a folder path of 243 bytes is already long once the five
  // of "*.txt" are added.
  if (IsLong(mask)) {
    WIN32_FIND_DATAW entry{};
    return CollectFiles(FindFirstFileW(WidePath(mask).c_str(), &entry), entry, FindNextFileW);
  }
  WIN32_FIND_DATAA entry{};
  return CollectFiles(FindFirstFileA(mask.c_str(), &entry), entry, FindNextFileA);
}

void RemoveLogFile(const LogFolderHandle& folder, const std::string& name) {
  if (!folder.open) return;
  const std::string path = folder.path + name;
  if (IsLong(path)) DeleteFileW(WidePath(path).c_str());
  else DeleteFileA(path.c_str());
}

namespace {

// Every process may read, append to and delete (prune) a day file while the log keeps it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenFileAt(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return IsLong(path) ? CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr)
                      : CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// What the file open at `file` is now: its times, size and whether it is being deleted (queries of the handle
// alone, cheap also under Wine).
bool DescribeOpenFile(HANDLE file, FILE_BASIC_INFO& basic, FILE_STANDARD_INFO& standard) {
  return GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
         GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
}

bool SameTime(const FILETIME& time, const LARGE_INTEGER& other) {
  return time.dwLowDateTime == static_cast<DWORD>(other.QuadPart & 0xFFFFFFFFu) &&
         time.dwHighDateTime == static_cast<DWORD>(static_cast<unsigned long long>(other.QuadPart) >> 32);
}

}  // namespace

bool OpenDayFile(const LogFolderHandle& folder, const std::string& name, DayFileHandle& file, LogRefusal& refusal) {
  CloseDayFile(file);
  refusal = LogRefusal::kDayFileCannotOpen;
  if (!folder.open) return false;
  // Appending only: each write goes to the end of the file, also when other writers append meanwhile.
  const HANDLE handle = OpenFileAt(folder.path + name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    const LogRefusal found = CheckDayFile(folder, name);
    if (found != LogRefusal::kNone) refusal = found;
    return false;
  }
  file.handle = handle;
  file.open = true;
  refusal = LogRefusal::kNone;
  return true;
}

void CloseDayFile(DayFileHandle& file) {
  if (file.open) CloseHandle(static_cast<HANDLE>(file.handle));
  file = DayFileHandle();
}

// Win32 tells a file's identity only through a handle of it, and opening the name costs more than the C
// runtime's open and close that the kept file saves (about 110 µs under Wine): the file at the name is compared
// with the kept one by what a query of the name gives, its attributes, creation and last write times and size. A
// day file rotated or removed (no file at the name, or a new one: another creation time, another size) or
// replaced by a link or a folder is told; so is one deleted while the log keeps it open (pending deletion).
bool DayFileStillInPlace(const LogFolderHandle& folder, const std::string& name, const DayFileHandle& file) {
  if (!folder.open || !file.open) return false;
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!DescribeOpenFile(static_cast<HANDLE>(file.handle), basic, standard) || standard.DeletePending) return false;
  const std::string path = folder.path + name;
  WIN32_FILE_ATTRIBUTE_DATA atName{};
  const BOOL found = IsLong(path) ? GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &atName)
                                  : GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &atName);
  const unsigned long long size = (static_cast<unsigned long long>(atName.nFileSizeHigh) << 32) | atName.nFileSizeLow;
  return found && !(atName.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         size == static_cast<unsigned long long>(standard.EndOfFile.QuadPart) &&
         SameTime(atName.ftCreationTime, basic.CreationTime) && SameTime(atName.ftLastWriteTime, basic.LastWriteTime);
}

// Can find only a folder standing at the name; a file whose attributes cannot be read counts as no
// refusal.
LogRefusal CheckDayFile(const LogFolderHandle& folder, const std::string& name) {
  if (!folder.open) return LogRefusal::kCannotOpen;
  const std::string path = folder.path + name;
  const DWORD attributes = IsLong(path) ? GetFileAttributesW(WidePath(path).c_str()) : GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LogRefusal::kNone;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? LogRefusal::kDayFileNotRegular : LogRefusal::kNone;
}

namespace {

// The lines of one AppendLinesToFile, with each line feed as CR LF, gathered into a buffer on the stack and
// handed to WriteFile whenever it is full and at the end: one write for the lines of a typical call.
class LineWriter {
 public:
  explicit LineWriter(HANDLE file) : file_(file) {}
  void Put(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (text[i] == '\n') PutByte('\r');
      PutByte(text[i]);
    }
  }
  void Flush() {
    for (std::size_t done = 0; done < used_;) {
      DWORD written = 0;
      if (!WriteFile(file_, buffer_ + done, static_cast<DWORD>(used_ - done), &written, nullptr) || written == 0) break;
      done += written;
    }
    used_ = 0;
  }

 private:
  void PutByte(char byte) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = byte;
  }

  HANDLE file_;
  char buffer_[16384];
  std::size_t used_ = 0;
};

// Appends of this process, one at a time: a line longer than the buffer takes several writes, which no other
// thread's line may come between, and under Wine even one write with FILE_APPEND_DATA is not whole against
// another thread's (taking the lock only for appends of several writes left 12 broken lines among the 400 pairs
// of 8 threads).
SRWLOCK g_appendLock = SRWLOCK_INIT;

}  // namespace

void AppendLinesToFile(const DayFileHandle& file, const LogLine* lines, std::size_t count) {
  if (!file.open || count > kMostLinesPerWrite) return;
  LineWriter writer(static_cast<HANDLE>(file.handle));
  AcquireSRWLockExclusive(&g_appendLock);
  for (std::size_t i = 0; i < count; ++i) {
    writer.Put(lines[i].stamp, lines[i].stampLength);
    writer.Put(lines[i].text, std::strlen(lines[i].text));
    writer.Put("\n", 1);
  }
  writer.Flush();
  ReleaseSRWLockExclusive(&g_appendLock);
}

namespace {

SRWLOCK g_keptLogLock = SRWLOCK_INIT;  // plain data: usable until the DLL is gone

}  // namespace

void LockKeptLog() { AcquireSRWLockExclusive(&g_keptLogLock); }

void UnlockKeptLog() { ReleaseSRWLockExclusive(&g_keptLogLock); }

unsigned ForksSinceLoad() { return 0; }

std::string ReadSetting(const char* name) {
  // This size counts the NUL, while the second call's result does not: a value of six characters
  // gives 7, then 6. A result not below `size` means the value grew in between, and "" is
  // returned.
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return "";
  std::string value(size, '\0');
  const DWORD n = GetEnvironmentVariableA(name, &value[0], size);
  value.resize(n < size ? n : 0);
  return value;
}

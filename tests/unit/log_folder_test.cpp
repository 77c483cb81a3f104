// log_folder_test.cpp: the log on a shared machine. The log is never written through a symbolic link, into a
// folder or day file of another user, into a day file with a second name, or into a folder whose parent another
// user may change (then it is neither pruned nor made private); pruning deletes only the user's own day files;
// a folder of the user's own that others may open is made private; a missing LUMORA_LOG_DIR is made with its
// parents, a relative one is refused; an installed program (under /usr/) logs into the user's state folder. A
// refused log's lines go to the user's private folder, and it never changes a call's result. Another user's files are made by a forked child that
// takes that user's identity (the tests run as root here). A program of its own: it changes the log's settings.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/day_file.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_support.h"

namespace {

// Another user of the machine, whom the system needs not know.
constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;
// An old day file's name, which pruning deletes when the file is the user's own.
constexpr char kOldDayFile[] = "Lumoralog20000101.txt";
constexpr char kRequest[] = "{\"data\":{\"QrMode\":1}}";

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool Exists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

bool IsLink(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Runs `work` in a child as kOtherUser with no umask, in `folder`: "" when it held, else what failed. The child
// enters the folder before it takes the other identity and `work` names files relative to it, so that the
// folders above need not be open to that user (a container's root folder may be 0700).
std::string AsOtherUserIn(const std::string& folder, const std::function<bool()>& work) {
  return RunInChild([&] {
    umask(0);
    if (chdir(folder.c_str()) != 0) return std::string("cannot enter ") + folder;
    if (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) return std::string("cannot become the other user");
    return work() ? std::string() : std::string("the other user's files could not be made");
  });
}

bool WriteAs(const std::string& path, const std::string& text, mode_t mode) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fputs(text.c_str(), file);
  std::fclose(file);
  return chmod(path.c_str(), mode) == 0;
}

// Every regular file under `folder` (links not followed), and what it holds.
std::string EveryFileUnder(const std::string& folder) {
  static std::string* listing = nullptr;
  std::string text;
  listing = &text;
  nftw(folder.c_str(),
       [](const char* path, const struct stat* info, int, struct FTW*) {
         if (S_ISREG(info->st_mode)) *listing += std::string(path) + ":" + ReadFileBytes(path) + "\n";
         return 0;
       },
       16, FTW_PHYS);
  listing = nullptr;
  return text;
}

class LogFolderTest : public CallTest {
 protected:
  void SetUp() override {
    gateway_.AnswerWith("{\"code\":0,\"encData\":\"{ENC}\"}", "{\"a\":1}");
    // The result of a call whose log is written, for each refused log to match.
    mkdir((fine_.path() + "logs").c_str(), 0700);
    ScopedSetting logDir("LUMORA_LOG_DIR", (fine_.path() + "logs").c_str());
    ASSERT_EQ(Call(kRequest), "0000");
    expectedResult_ = result();
    ASSERT_NE(ReadFileBytes(fine_.path() + "logs/dlllog(Lumora)/" + TodaysDayFileName()).find("senddata"),
              std::string::npos);
  }

  TempFolder fine_;
  std::string expectedResult_;
};

struct Case {
  const char* what;
  bool otherUser;  // makes files as another user (needs root)
  // Makes the situation in `base` and answers the value for LUMORA_LOG_DIR.
  std::function<std::string(const std::string& base)> prepare;
  // What must hold afterwards, besides that no file under `base` changed.
  std::function<void(const std::string& base)> check;
};

// A folder of this user's, `reports` (0755) with text files, in a folder `S` that others may write: another user
// renames it to "dlllog(Lumora)" (which it may do in a folder that is not sticky).
std::string RenamedIntoPlaceBy(const std::string& base, mode_t sharedMode, gid_t group) {
  chmod(base.c_str(), 0755);
  const std::string shared = base + "S/";
  mkdir(shared.c_str(), 0700);
  EXPECT_EQ(chown(shared.c_str(), 0, group), 0);
  chmod(shared.c_str(), sharedMode);
  mkdir((shared + "reports").c_str(), 0755);
  chmod((shared + "reports").c_str(), 0755);
  WriteFileBytes(shared + "reports/notes.txt", "notes\n");
  WriteFileBytes(shared + "reports/minutes.TXT", "minutes\n");
  EXPECT_EQ(AsOtherUserIn(shared, [] { return rename("reports", "dlllog(Lumora)") == 0; }), "");
  return shared;
}

void ExpectUntouchedReports(const std::string& base) {
  const std::string folder = base + "S/dlllog(Lumora)/";
  EXPECT_EQ(ReadFileBytes(folder + "notes.txt"), "notes\n") << "the user's own text file was pruned";
  EXPECT_EQ(ReadFileBytes(folder + "minutes.TXT"), "minutes\n") << "the user's own text file was pruned";
  EXPECT_EQ(ModeOf(folder), 0755u) << "the folder renamed into place was made private";
}

TEST_F(LogFolderTest, RefusedLogsGoToThePrivateFolderAndLeaveTheCallAsItIs) {
  const std::string today = TodaysDayFileName();
  const Case cases[] = {
      {"the user's folder renamed into place in a folder open to all (0777)", true,
       [](const std::string& base) { return RenamedIntoPlaceBy(base, 0777, 0); }, ExpectUntouchedReports},
      {"the user's folder renamed into place in a group folder (2775)", true,
       [](const std::string& base) { return RenamedIntoPlaceBy(base, 02775, kOtherGroup); }, ExpectUntouchedReports},
      {"the user's own folder in another user's folder", true,
       [](const std::string& base) {
         chmod(base.c_str(), 0755);
         mkdir((base + "theirs").c_str(), 0755);
         EXPECT_EQ(chown((base + "theirs").c_str(), kOtherUser, kOtherGroup), 0);
         mkdir((base + "theirs/dlllog(Lumora)").c_str(), 0755);
         chmod((base + "theirs/dlllog(Lumora)").c_str(), 0755);
         WriteFileBytes(base + "theirs/dlllog(Lumora)/" + kOldDayFile, "old\n");
         return base + "theirs";
       },
       [](const std::string& base) {
         EXPECT_EQ(ReadFileBytes(base + "theirs/dlllog(Lumora)/" + kOldDayFile), "old\n") << "pruned";
         EXPECT_EQ(ModeOf(base + "theirs/dlllog(Lumora)"), 0755u) << "made private";
       }},
      {"LUMORA_LOG_DIR a symbolic link to a folder", false,
       [](const std::string& base) {
         mkdir((base + "real").c_str(), 0700);
         mkdir((base + "real/dlllog(Lumora)").c_str(), 0755);
         WriteFileBytes(base + "real/dlllog(Lumora)/" + kOldDayFile, "old\n");
         EXPECT_EQ(symlink((base + "real").c_str(), (base + "via-link").c_str()), 0);
         return base + "via-link";
       },
       [](const std::string& base) {
         EXPECT_EQ(ReadFileBytes(base + "real/dlllog(Lumora)/" + kOldDayFile), "old\n") << "pruned";
       }},
      {"same-user symlink to a folder of text files", false,
       [](const std::string& base) {
         mkdir((base + "target").c_str(), 0700);
         for (const char* name : {"notes.txt", "README.TXT", kOldDayFile}) WriteFileBytes(base + "target/" + name, "kept\n");
         mkdir((base + "logs").c_str(), 0700);
         EXPECT_EQ(symlink((base + "target").c_str(), (base + "logs/dlllog(Lumora)").c_str()), 0);
         return base + "logs";
       },
       [](const std::string& base) {
         for (const char* name : {"notes.txt", "README.TXT", kOldDayFile}) {
           EXPECT_EQ(ReadFileBytes(base + "target/" + name), "kept\n") << name << " in the link's target";
         }
         EXPECT_TRUE(IsLink(base + "logs/dlllog(Lumora)"));
       }},
      {"another user's folder open to all, with day files", true,
       [&today](const std::string& base) {
         chmod(base.c_str(), 0755);
         mkdir((base + "shared").c_str(), 0777);
         chmod((base + "shared").c_str(), 0777);
         EXPECT_EQ(AsOtherUserIn(base + "shared", [&] {
                     const std::string folder = "dlllog(Lumora)/";
                     return mkdir(folder.c_str(), 0777) == 0 && WriteAs(folder + today, "theirs\n", 0666) &&
                            WriteAs(folder + kOldDayFile, "theirs\n", 0666);
                   }),
                   "");
         return base + "shared";
       },
       [&today](const std::string& base) {
         const std::string folder = base + "shared/dlllog(Lumora)/";
         EXPECT_EQ(ReadFileBytes(folder + today), "theirs\n") << "this user's patient data went to another user";
         EXPECT_EQ(ReadFileBytes(folder + kOldDayFile), "theirs\n") << "another user's file was pruned";
         EXPECT_EQ(ModeOf(folder), 0777u) << "another user's folder is not this user's to change";
       }},
      {"another user's day files in the user's own folder open to others", true,
       [&today](const std::string& base) {
         chmod(base.c_str(), 0755);
         const std::string folder = base + "mine/dlllog(Lumora)/";
         mkdir((base + "mine").c_str(), 0755);
         mkdir(folder.c_str(), 0777);
         chmod(folder.c_str(), 0777);
         EXPECT_EQ(AsOtherUserIn(folder, [&] {
                     return WriteAs(today, "theirs\n", 0666) && WriteAs(kOldDayFile, "theirs\n", 0666);
                   }),
                   "");
         return base + "mine";
       },
       [&today](const std::string& base) {
         const std::string folder = base + "mine/dlllog(Lumora)/";
         EXPECT_EQ(ModeOf(folder), 0700u) << "the user's own folder stays open to others";
         EXPECT_EQ(ReadFileBytes(folder + today), "theirs\n") << "a line went into another user's day file";
         EXPECT_EQ(ReadFileBytes(folder + kOldDayFile), "theirs\n") << "another user's file was pruned";
       }},
      {"day files that are hard links", false,
       [&today](const std::string& base) {
         const std::string folder = base + "linked/dlllog(Lumora)/";
         mkdir((base + "linked").c_str(), 0700);
         mkdir(folder.c_str(), 0700);
         WriteFileBytes(base + "elsewhere.txt", "elsewhere\n");
         WriteFileBytes(base + "old-elsewhere.txt", "old\n");
         EXPECT_EQ(link((base + "elsewhere.txt").c_str(), (folder + today).c_str()), 0);
         EXPECT_EQ(link((base + "old-elsewhere.txt").c_str(), (folder + kOldDayFile).c_str()), 0);
         return base + "linked";
       },
       [&today](const std::string& base) {
         EXPECT_EQ(ReadFileBytes(base + "elsewhere.txt"), "elsewhere\n") << "a line went into the linked file";
         EXPECT_TRUE(Exists(base + "linked/dlllog(Lumora)/" + kOldDayFile)) << "a hard link was pruned";
       }},
      {"a relative LUMORA_LOG_DIR", false,
       [](const std::string&) { return std::string("relative/logs"); },
       [](const std::string& base) {
         EXPECT_FALSE(Exists(base + "relative")) << "the relative folder was made below the current folder";
       }},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherUser && !root) {
      std::printf("log_folder: skipped '%s': needs root to act as another user\n", c.what);
      continue;
    }
    TempFolder base;
    const std::string logDir = c.prepare(base.path());
    const std::string before = EveryFileUnder(base.path());
    const std::string besideProgram = ReadFileBytes(ExecutableFolder() + "dlllog(Lumora)/" + today);
    const std::string privateDay = TestPrivateLogFolder() + today;
    const std::size_t privateBefore = ReadFileBytes(privateDay).size();
    {
      // A relative folder would be taken below the current folder: the test's own.
      char current[4096] = {};
      ASSERT_NE(getcwd(current, sizeof current), nullptr);
      ASSERT_EQ(chdir(base.path().c_str()), 0);
      ScopedSetting setting("LUMORA_LOG_DIR", logDir.c_str());
      ResetLogPruningForTest();  // as the first call after a load, which prunes
      EXPECT_EQ(Call(kRequest), "0000");
      EXPECT_EQ(result(), expectedResult_);
      ASSERT_EQ(chdir(current), 0);
    }
    const std::string after = EveryFileUnder(base.path());
    EXPECT_EQ(after.find("senddata"), std::string::npos) << "a refused log got lines: " << after;
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFileBytes(ExecutableFolder() + "dlllog(Lumora)/" + today), besideProgram)
        << "the log went beside the program instead";
    const std::string kept = ReadFileBytes(privateDay).substr(privateBefore);
    EXPECT_NE(kept.find("] senddata\n"), std::string::npos) << "the refused log's lines were lost: " << kept;
    EXPECT_EQ(ModeOf(TestPrivateLogFolder()), 0700u);
    c.check(base.path());
  }
}

TEST_F(LogFolderTest, AMissingLumoraLogDirIsMadeWithItsParentsForTheUserAlone) {
  TempFolder base;
  const mode_t old = umask(022);
  {
    ScopedSetting setting("LUMORA_LOG_DIR", (base.path() + "a/b/c").c_str());
    EXPECT_EQ(Call(kRequest), "0000");
  }
  umask(old);
  EXPECT_EQ(result(), expectedResult_);
  for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/dlllog(Lumora)"}) {
    EXPECT_EQ(ModeOf(base.path() + folder), 0700u) << folder;
  }
  const std::string day = base.path() + "a/b/c/dlllog(Lumora)/" + TodaysDayFileName();
  EXPECT_NE(ReadFileBytes(day).find("senddata"), std::string::npos);
  EXPECT_EQ(ModeOf(day), 0600u);
}

TEST_F(LogFolderTest, AFolderInASharedStickyFolderIsUsedAndPruned) {
  TempFolder base;
  const std::string shared = base.path() + "sticky/";
  mkdir(shared.c_str(), 0700);
  chmod(shared.c_str(), 01777);  // as /tmp: only an entry's owner may rename it
  const std::string folder = shared + "dlllog(Lumora)/";
  mkdir(folder.c_str(), 0700);
  WriteFileBytes(folder + kOldDayFile, "old\n");
  {
    ScopedSetting setting("LUMORA_LOG_DIR", shared.c_str());
    ResetLogPruningForTest();
    EXPECT_EQ(Call(kRequest), "0000");
  }
  EXPECT_EQ(result(), expectedResult_);
  EXPECT_NE(ReadFileBytes(folder + TodaysDayFileName()).find("] senddata\n"), std::string::npos);
  EXPECT_FALSE(Exists(folder + kOldDayFile)) << "the log folder in a sticky folder was not pruned";
  EXPECT_FALSE(Exists(TestPrivateLogFolder())) << "the private folder was used for a log that was accepted";
}

// Where the log folder is made when LUMORA_LOG_DIR is not set, by the executable's folder: an installed
// program's (under /usr/) goes to the user's state folder, every other one beside the executable.
TEST(LogBase, IsTheStateFolderOnlyForProgramsUnderUsr) {
  TempFolder state;
  ScopedSetting setting("XDG_STATE_HOME", state.path().c_str());
  const std::string own = state.path() + "lumora/";
  const struct {
    const char* folder;
    std::string base;
  } cases[] = {
      {"/usr/lib/his/", own},
      {"/usr/", own},
      {"/usr/local/bin/", own},
      {"/usrx/his/", "/usrx/his/"},
      {"/usr.old/his/", "/usr.old/his/"},
      {"/opt/usr/his/", "/opt/usr/his/"},
      {"/home/nurse/his/", "/home/nurse/his/"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultLogBase(c.folder), c.base) << c.folder;
}

// lumora-host copied into a folder under /usr/ that the test makes (as an installed program lies there) and
// removes again.
class InstalledHost {
 public:
  InstalledHost() {
    char pattern[] = "/usr/local/lib/lumora-test-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = std::string(pattern) + "/";
    WriteFileBytes(folder_ + "lumora-host", ReadFileBytes(LUMORA_HOST_EXE));
    if (chmod((folder_ + "lumora-host").c_str(), 0755) != 0) folder_.clear();
  }
  ~InstalledHost() {
    if (folder_.empty()) return;
    const std::string command = "rm -rf '" + folder_ + "'";
    if (std::system(command.c_str()) != 0) std::printf("log_folder: %s could not be removed\n", folder_.c_str());
  }
  bool ready() const { return !folder_.empty(); }
  const std::string& folder() const { return folder_; }

  // Runs one call with the settings (NAME=VALUE ..., each quoted) and answers its printed code line.
  std::string Call(const std::string& settings, const std::string& url, const std::string& output) const {
    const std::string command = "env -u LUMORA_LOG_DIR -u XDG_STATE_HOME " + settings + " " + LUMORA_HOST_RUNNER +
                                " '" + folder_ + "lumora-host' --library '" + LUMORA_LIBRARY + "' '" + url + "' '" +
                                kRequest + "' >'" + output + "' 2>&1";
    if (std::system(command.c_str()) < 0) return "not run";
    const std::string printed = ReadFileBytes(output);
    return printed.substr(0, printed.find('\n'));
  }

 private:
  std::string folder_;
};

TEST_F(LogFolderTest, AnInstalledProgramLogsInTheUsersStateFolder) {
  InstalledHost installed;
  if (!installed.ready()) GTEST_SKIP() << "no folder can be made under /usr/local/lib (not root)";
  TempFolder base;
  const std::string home = base.path() + "home";
  mkdir(home.c_str(), 0700);
  const struct {
    const char* what;
    std::string settings;
    std::string folder;  // where the log must be
  } cases[] = {
      {"XDG_STATE_HOME not set", "HOME='" + home + "'", home + "/.local/state/lumora/dlllog(Lumora)/"},
      {"XDG_STATE_HOME set", "HOME='" + home + "' XDG_STATE_HOME='" + base.path() + "state'",
       base.path() + "state/lumora/dlllog(Lumora)/"},
      {"XDG_STATE_HOME relative, which the XDG rules ignore", "HOME='" + home + "' XDG_STATE_HOME=relative",
       home + "/.local/state/lumora/dlllog(Lumora)/"},
  };
  const std::string today = TodaysDayFileName();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = ReadFileBytes(c.folder + today).size();
    EXPECT_EQ(installed.Call(c.settings, gateway_.url(), base.path() + "host.out"), "code: 0000")
        << ReadFileBytes(base.path() + "host.out");
    EXPECT_NE(ReadFileBytes(c.folder + today).find("senddata", before), std::string::npos) << c.folder;
    EXPECT_EQ(ModeOf(c.folder), 0700u);
    EXPECT_FALSE(Exists(installed.folder() + "dlllog(Lumora)")) << "the log went beside the installed program";
  }
  for (const char* folder : {"/.local", "/.local/state", "/.local/state/lumora"}) {
    EXPECT_EQ(ModeOf(home + folder), 0700u) << folder;
  }
}

}  // namespace

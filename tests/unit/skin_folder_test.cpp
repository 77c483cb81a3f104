// skin_folder_test.cpp: where the scan window takes its skin from: beside the library, else the install's
// share/lumora/skin reached from the library's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"
#include "ui/layer/module_path.h"

namespace {

constexpr const char* kSkinFile = "UISkinLumoraQR.xml";

// Makes every folder of `path` (ending with '/') below `root`.
void MakeFolders(const std::string& root, const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir((root + path.substr(0, slash)).c_str(), 0700);
  }
}

TEST(SkinFolder, BesideTheLibraryFirstThenTheInstallsDataFolder) {
  const std::string installed = std::string("lib/") + LUMORA_SKIN_FROM_LIBDIR + "/";
  struct Case {
    const char* name;
    bool besideHasSkin, installedHasSkin;
    const char* want;  // "beside" or "installed"
  } cases[] = {
      {"both", true, true, "beside"},
      {"installed only", false, true, "installed"},
      {"beside only", true, false, "beside"},
      {"none: beside, for the message that names it", false, false, "beside"},
  };
  for (const Case& c : cases) {
    TempFolder root;
    MakeFolders(root.path(), "lib/skin/");
    MakeFolders(root.path(), installed);
    if (c.besideHasSkin) WriteFileBytes(root.path() + "lib/skin/" + kSkinFile, "<Window/>");
    if (c.installedHasSkin) WriteFileBytes(root.path() + installed + kSkinFile, "<Window/>");
    const std::string libFolder = root.path() + "lib/";
    const std::string want = std::string(c.want) == "beside" ? libFolder + "skin" : libFolder + LUMORA_SKIN_FROM_LIBDIR;
    EXPECT_EQ(ChooseSkinFolder(libFolder, "skin", kSkinFile), want) << c.name;
  }
  EXPECT_EQ(ChooseSkinFolder("", "skin", kSkinFile), "skin") << "a module whose folder is unknown";
}

}  // namespace

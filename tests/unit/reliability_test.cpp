// reliability_test.cpp: the fuzz targets' seed corpus (fuzz/corpus/<target>/, regression inputs
// included) replayed through the same properties the fuzzers check, in every build of the tests.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "tests/support/test_support.h"

namespace {

// The source tree's root, from this file's own path.
std::string SourceRoot() {
  const std::string file = __FILE__;
  // The search runs from the end, so an earlier "tests/unit/" in the checkout's path does no harm:
  // "/a/tests/unit/reliability_test.cpp" gives "/a/". A relative "tests/unit/reliability_test.cpp"
  // gives "", and the corpus is then looked up from the working directory.
  return file.substr(0, file.rfind("tests/unit/"));
}

// A folder that cannot be opened gives an empty list, which the test's size check turns into a
// failure.
std::vector<std::string> CorpusFiles(const std::string& target) {
  std::vector<std::string> files;
  const std::string folder = SourceRoot() + "fuzz/corpus/" + target + "/";
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      // Leaves out "." and ".." along with hidden files.
      if (entry->d_name[0] != '.') files.push_back(folder + entry->d_name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting keeps the replay order the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

// ADD_FAILURE does not end the test, so the remaining seeds still run after a broken property.
void RecordFailure(const char* property, const std::string& detail) { ADD_FAILURE() << property << "\n" << detail; }

struct Target {
  const char* name;
  void (*run)(const std::uint8_t*, std::size_t);
};

class CorpusReplay : public ::testing::TestWithParam<Target> {
 protected:
  // The handler is global: without the destructor's reset, later checks in this process would go
  // on reporting here instead of aborting.
  CorpusReplay() { fuzzcheck::g_onFailure = RecordFailure; }
  ~CorpusReplay() override { fuzzcheck::g_onFailure = fuzzcheck::AbortOnFailure; }

  ScopedSetting appId_{"LUMORA_APP_ID", fuzzcheck::kAppId};
  ScopedSetting appKey_{"LUMORA_APP_KEY", fuzzcheck::kAppKey};
  ScopedSetting page_{"LUMORA_CODEPAGE", "GBK"};
  ScopedSetting display_{"DISPLAY", nullptr};  // a request without QrMode ends at the scan with -2
  ScopedSetting caBundle_{"LUMORA_CA_BUNDLE", nullptr};
};

TEST_P(CorpusReplay, EverySeedKeepsTheTargetsProperties) {
  const std::vector<std::string> files = CorpusFiles(GetParam().name);
  ASSERT_GE(files.size(), 5u) << "the seed corpus of " << GetParam().name;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFileBytes(file);
    GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

// Each name is both the corpus folder and the test's suffix, so it must keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         ::testing::Values(Target{"request_fuzz", fuzzcheck::RunRequestInput},
                                           Target{"answer_fuzz", fuzzcheck::RunAnswerInput},
                                           Target{"payload_fuzz", fuzzcheck::RunPayloadInput},
                                           Target{"compact_json_fuzz", fuzzcheck::RunCompactJsonInput}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace

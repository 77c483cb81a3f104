// sm4_bulk_test.cpp: SM4 on many blocks: every path of the build (plain, each vector path, the chosen one) gives
// Sm4CryptBlock's bytes on random keys and data, for every count around the group sizes, in place and not, both
// directions; the choice takes the first vector path the processor runs.
#include "crypto/sm4.h"
#include "crypto/sm4_bulk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Path {
  std::string name;
  Sm4BulkFunction crypt;
  bool (*available)();
};

// Names the path in failure messages.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

bool Always() { return true; }

// The plain path, each vector path of the processor family called directly (skipped where the processor lacks
// its instructions), and Sm4CryptBlocks as the module calls it.
std::vector<Path> AllPaths() {
  std::vector<Path> paths = {{Sm4PlainPath().name, Sm4PlainPath().crypt, &Always}};
  const Sm4BulkPathList vector = Sm4VectorPaths();
  for (std::size_t i = 0; i < vector.count; ++i)
    paths.push_back({vector.paths[i].name, vector.paths[i].crypt, vector.paths[i].available});
  paths.push_back({"chosen", &Sm4CryptBlocks, &Always});
  return paths;
}

// Counts on both sides of the passes of 4, 8 and 16 blocks and of their sums, and one long run.
const std::size_t kBlockCounts[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  11, 12, 13,  15,
                                    16, 17, 19, 20, 23, 24, 27, 28, 31, 32, 33, 1000};

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

struct Schedule {
  std::uint32_t words[32];
};

Schedule RandomSchedule(std::mt19937& random, bool decrypt) {
  const Bytes key = RandomBytes(random, 16);
  Schedule schedule;
  Sm4SetKey(schedule.words, key.data());
  if (decrypt) Sm4ReverseRoundKeys(schedule.words);
  return schedule;
}

// The reference: Sm4CryptBlock on each block in turn.
Bytes CryptOneByOne(const Schedule& schedule, const Bytes& input) {
  Bytes output(input.size());
  for (std::size_t offset = 0; offset < input.size(); offset += 16) {
    Sm4CryptBlock(schedule.words, input.data() + offset, output.data() + offset);
  }
  return output;
}

class Sm4BulkTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!GetParam().available())
      GTEST_SKIP() << "this processor lacks the instructions of the " << GetParam().name << " path";
  }
};

TEST_P(Sm4BulkTest, GivesTheBytesOfSm4CryptBlockOnRandomKeysAndData) {
  std::mt19937 random(20240611);
  for (bool decrypt : {false, true}) {
    for (std::size_t count : kBlockCounts) {
      for (int trial = 0; trial < 4; ++trial) {
        const Schedule schedule = RandomSchedule(random, decrypt);
        const Bytes input = RandomBytes(random, 16 * count);
        // Guard bytes after the output catch a write beyond the last block.
        Bytes output(16 * count + 16, 0xA5);
        GetParam().crypt(schedule.words, input.data(), output.data(), count);
        const Bytes guard(16, 0xA5);
        ASSERT_EQ(guard, Bytes(output.end() - 16, output.end())) << count << " blocks";
        output.resize(16 * count);
        ASSERT_EQ(CryptOneByOne(schedule, input), output) << count << " blocks, decrypt " << decrypt;
      }
    }
  }
}

TEST_P(Sm4BulkTest, WorksInPlaceAndDecryptsWhatItEncrypted) {
  std::mt19937 random(7);
  for (std::size_t count : kBlockCounts) {
    Schedule schedule = RandomSchedule(random, false);
    const Bytes plain = RandomBytes(random, 16 * count);
    Bytes separate(plain.size());
    GetParam().crypt(schedule.words, plain.data(), separate.data(), count);
    Bytes inPlace = plain;
    GetParam().crypt(schedule.words, inPlace.data(), inPlace.data(), count);
    ASSERT_EQ(separate, inPlace) << count << " blocks";

    Sm4ReverseRoundKeys(schedule.words);
    GetParam().crypt(schedule.words, inPlace.data(), inPlace.data(), count);
    ASSERT_EQ(plain, inPlace) << count << " blocks";
  }
}

// The standard's example, once and a million times in succession, one block per call (the
// vector path's shortest group) and as part of a longer run.
TEST_P(Sm4BulkTest, GivesTheStandardsKnownAnswers) {
  const unsigned char key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  const Bytes once = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e, 0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};
  const Bytes million = {0x59, 0x52, 0x98, 0xc7, 0xc6, 0xfd, 0x27, 0x1f,
                         0x04, 0x02, 0xf8, 0x04, 0xc3, 0x3d, 0x3f, 0x66};
  Schedule schedule;
  Sm4SetKey(schedule.words, key);

  Bytes run(16 * 9);
  for (std::size_t offset = 0; offset < run.size(); offset += 16) std::memcpy(run.data() + offset, key, 16);
  GetParam().crypt(schedule.words, run.data(), run.data(), 9);
  for (std::size_t offset = 0; offset < run.size(); offset += 16) {
    EXPECT_EQ(once, Bytes(run.begin() + offset, run.begin() + offset + 16)) << "block " << offset / 16;
  }

  Bytes block(key, key + 16);
  for (int i = 0; i < 1000000; ++i) GetParam().crypt(schedule.words, block.data(), block.data(), 1);
  EXPECT_EQ(million, block);
}

INSTANTIATE_TEST_SUITE_P(Paths, Sm4BulkTest, ::testing::ValuesIn(AllPaths()),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Sm4CryptBlocks takes the first vector path the processor runs, else the plain one. The line names the path for
// the scripts that run this test on emulated processors with and without the instructions.
TEST(Sm4ChosenPath, IsTheFirstVectorPathTheProcessorRuns) {
  const Sm4BulkPathList vector = Sm4VectorPaths();
  const Sm4BulkPath* expected = &Sm4PlainPath();
  for (std::size_t i = vector.count; i-- > 0;) {
    if (vector.paths[i].available()) expected = &vector.paths[i];
  }
  EXPECT_EQ(expected, &Sm4ChosenPath());
  std::cout << "chosen SM4 path: " << Sm4ChosenPath().name << std::endl;
}

}  // namespace

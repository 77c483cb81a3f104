// sm4_paths.cpp: lumora-sm4-paths: the SM4 bulk paths this processor runs, timed side by side, as ratios to plain.
//
//   lumora-sm4-paths [--rounds N] [--kib N]
// Each round times every path in turn for at least 0.2 s on the same buffer (default 5 rounds, 64 KiB) and the
// table takes each path's median; the paths alternate so that none always runs first. Before timing, every path
// must give the plain path's bytes. Under an emulator (qemu-user for arm64) the absolute rates mean little; the
// ratios show what each path gains over the plain one on that emulation.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/sm4.h"
#include "crypto/sm4_bulk.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr double kSecondsPerMeasurement = 0.2;

struct Options {
  int rounds = 5;
  std::size_t kib = 64;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const long value = std::strtol(argv[++i], nullptr, 10);
    if (value <= 0 || value > 1 << 20) return false;
    if (option == "--rounds") {
      options.rounds = static_cast<int>(value);
    } else if (option == "--kib") {
      options.kib = static_cast<std::size_t>(value);
    } else {
      return false;
    }
  }
  return true;
}

std::vector<const Sm4BulkPath*> RunnablePaths() {
  std::vector<const Sm4BulkPath*> paths = {&Sm4PlainPath()};
  const Sm4BulkPathList vector = Sm4VectorPaths();
  for (std::size_t i = 0; i < vector.count; ++i) {
    if (vector.paths[i].available()) paths.push_back(&vector.paths[i]);
  }
  return paths;
}

// Bytes per second of one path, encrypting the buffer in place until the time is up.
double MeasureRate(const Sm4BulkPath& path, const std::uint32_t roundKeys[32], Bytes& buffer) {
  const std::size_t blocks = buffer.size() / 16;
  const Clock::time_point start = Clock::now();
  std::size_t passes = 0;
  double seconds = 0;
  do {
    path.crypt(roundKeys, buffer.data(), buffer.data(), blocks);
    ++passes;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < kSecondsPerMeasurement);
  return static_cast<double>(passes * buffer.size()) / seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: lumora-sm4-paths [--rounds N] [--kib N]\n");
    return 2;
  }
  std::mt19937 random(20261224);
  unsigned char key[16];
  for (auto& byte : key) byte = static_cast<unsigned char>(random());
  std::uint32_t roundKeys[32];
  Sm4SetKey(roundKeys, key);
  Bytes input(options.kib * 1024);
  for (auto& byte : input) byte = static_cast<unsigned char>(random());

  const std::vector<const Sm4BulkPath*> paths = RunnablePaths();
  Bytes expected(input.size());
  Sm4CryptBlocksPlain(roundKeys, input.data(), expected.data(), input.size() / 16);
  for (const Sm4BulkPath* path : paths) {
    Bytes output(input.size());
    path->crypt(roundKeys, input.data(), output.data(), input.size() / 16);
    if (output != expected) {
      std::fprintf(stderr, "the %s path does not give the plain path's bytes\n", path->name);
      return 1;
    }
  }

  std::vector<std::vector<double>> rates(paths.size());
  Bytes buffer = input;
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::size_t which = round % 2 ? paths.size() - 1 - i : i;
      rates[which].push_back(MeasureRate(*paths[which], roundKeys, buffer));
    }
  }

  const double plain = Median(rates[0]);
  std::printf("SM4-ECB over %zu KiB, median of %d rounds; chosen path: %s\n", options.kib, options.rounds,
              Sm4ChosenPath().name);
  std::printf("%-10s %12s %10s  %s\n", "path", "MB/s", "x plain", "what it uses");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const double rate = Median(rates[i]);
    std::printf("%-10s %12.1f %9.2fx  %s\n", paths[i]->name, rate / 1e6, rate / plain, paths[i]->description);
  }
  return 0;
}

// scan_driver.cpp: runs the scan step as the transaction does (InitSkinPath, ShowScanWindow) and
// prints what came back, for the scan window's tests under Xvfb.
//
// Usage: scan_driver [--repeat N]. Per run one line on stdout:
//   scan <run> bytes=<n> ms=<elapsed> fds=<open descriptors> rss_kb=<resident> heap_kb=<in use> text=<text>
#include <dirent.h>
#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/scan/scan_window.h"

namespace {

long ElapsedMs(const timespec& from) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - from.tv_sec) * 1000 + (now.tv_nsec - from.tv_nsec) / 1000000;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count - 3;  // ".", ".." and the listing's own descriptor
}

long ResidentKb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
  }
  return kb;
}

// Bytes the allocator has handed out and not got back: flat over many windows unless they leak.
long HeapInUseKb() { return static_cast<long>(mallinfo2().uordblks / 1024); }

}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  if (argc == 3 && std::strcmp(argv[1], "--repeat") == 0) runs = std::atoi(argv[2]);
  std::vector<char> buffer(kTextBlockSize);
  for (int run = 1; run <= runs; ++run) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    InitSkinPath();
    ShowScanWindow(buffer.data());
    const std::string text(buffer.data());
    std::printf("scan %d bytes=%zu ms=%ld fds=%d rss_kb=%ld heap_kb=%ld text=%s\n", run, text.size(),
                ElapsedMs(start), OpenDescriptors(), ResidentKb(), HeapInUseKb(), text.c_str());
    std::fflush(stdout);
  }
  return 0;
}

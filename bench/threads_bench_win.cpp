// threads_bench_win.cpp: lumora-threads-bench-win, the wall time of calls from 1, 4, 8 and 16 threads of a host of
// Lumora.dll at once against a gateway that answers in 200 ms (the Linux build's simulator, run under Wine by
// bench/run-bench-win.sh), against one thread's for the same calls per thread. It is no test.
//
//   lumora-threads-bench-win.exe SLOW_GATEWAY_URL
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_texts.h"
#include "lumora.h"

namespace {

constexpr int kThreadCounts[] = {1, 4, 8, 16};
constexpr int kCallsPerThread = 3;

struct Work {
  const std::string* url;
  const std::string* request;
  LONG failed;
};

DWORD WINAPI CallThrice(LPVOID parameter) {
  Work& work = *static_cast<Work*>(parameter);
  std::vector<char> result(1 << 16, '\0');
  for (int i = 0; i < kCallsPerThread; ++i) {
    if (std::strcmp(LumoraTrans(work.url->c_str(), work.request->c_str(), result.data()), "0000") != 0) {
      InterlockedIncrement(&work.failed);
    }
  }
  return 0;
}

double WallSeconds(int threads, Work& work) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  std::vector<HANDLE> handles;
  for (int t = 0; t < threads; ++t) handles.push_back(CreateThread(nullptr, 0, &CallThrice, &work, 0, nullptr));
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
  QueryPerformanceCounter(&end);
  for (HANDLE handle : handles) CloseHandle(handle);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string url = argv[1];
  const std::string request = MakeRequest();
  Work work{&url, &request, 0};
  WallSeconds(1, work);  // warm-up: the kept blocks, libcurl's set-up
  std::printf("| Windows (Wine): threads x calls each, 200 ms gateway | wall | against 1 thread |\n|---|---|---|\n");
  double oneThread = 0;
  for (int threads : kThreadCounts) {
    const double wall = WallSeconds(threads, work);
    if (threads == 1) oneThread = wall;
    std::printf("| %d x %d | %.3f s | %.2fx |\n", threads, kCallsPerThread, wall, wall / oneThread);
  }
  if (work.failed != 0) std::printf("%ld calls failed\n", static_cast<long>(work.failed));
  return work.failed == 0 ? 0 : 1;
}

#!/bin/sh
# run-bench.sh: builds the benchmarks in Release and prints the performance table of docs/PERFORMANCE.md (the
# Windows rows: bench/run-bench-win.sh).
#
#   bench/run-bench.sh [lumora-bench options]     e.g. --check (exit 1 on a missed target), --pairs N
#
# Then lumora-threads-bench's tables: calls from 1, 4 and 16 threads at once (LUMORA_BENCH_THREADS=0 leaves them
# out; its --check follows lumora-bench's).
#
# The build folder is $LUMORA_BENCH_BUILD, else build-perf beside this folder's parent. The table goes to
# stdout, the progress and Google Benchmark's own report to stderr. The module writes its daily log beside
# lumora-bench while the calls run (some 200 MB with the 8 MiB answers); that folder is removed afterwards.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMORA_BENCH_BUILD:-$root/build-perf}
log_folder="$build/bench/dlllog(Lumora)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target lumora-bench lumora-threads-bench -j "$(nproc)" >/dev/null

rm -rf "$log_folder"
status=0
"$build/bench/lumora-bench" "$@" || status=$?
if [ "${LUMORA_BENCH_THREADS:-1}" != 0 ]; then
  threads_check=""
  for option in "$@"; do [ "$option" = --check ] && threads_check=--check; done
  echo
  echo "Calls from several threads at once"
  echo
  (cd "$build/bench" && ./lumora-threads-bench $threads_check) || status=$?
fi
rm -rf "$log_folder"
exit $status

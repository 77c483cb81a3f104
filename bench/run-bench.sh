#!/bin/sh
# run-bench.sh: builds the benchmarks in Release and prints the performance table of docs/PERFORMANCE.md (the
# Windows rows: bench/run-bench-win.sh).
#
#   bench/run-bench.sh [lumora-bench options]     e.g. --check (exit 1 on a missed target), --pairs N
#
# It prints, one after the other: lumora-bench's whole table (this machine's OpenSSL configuration), its https
# rows again with OpenSSL's built-in default groups (OPENSSL_CONF naming an empty file, for the module, the bare
# POST and the simulator alike), and lumora-load-bench's rows for liblumora.so as a host loads it (dlopen in fresh
# processes), with the machine's configuration and with the built-in defaults. The options go to the first
# lumora-bench run only; --check makes the script's status 1 when that run missed a target.
#
# Then lumora-threads-bench's tables: calls from 1, 4 and 16 threads at once (LUMORA_BENCH_THREADS=0 leaves them
# out; its --check follows lumora-bench's).
#
# The build folder is $LUMORA_BENCH_BUILD, else build-perf beside this folder's parent. The tables go to
# stdout, the progress and Google Benchmark's own report to stderr. The module writes its daily log beside
# lumora-bench while the calls run (some 200 MB with the 8 MiB answers); that folder is removed afterwards.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMORA_BENCH_BUILD:-$root/build-perf}
log_folder="$build/bench/dlllog(Lumora)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target lumora-bench lumora-threads-bench lumora-load-bench -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work" "$log_folder"' EXIT
: >"$work/openssl-defaults.cnf"
defaults="OpenSSL's built-in default groups"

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
echo
echo "The https rows with $defaults:"
echo
OPENSSL_CONF="$work/openssl-defaults.cnf" "$build/bench/lumora-bench" --https-only --tls-label "$defaults" |
  grep -v '^All targets' || true
echo
echo "liblumora.so as a host loads it, this machine's OpenSSL configuration:"
echo
"$build/bench/lumora-load-bench"
echo "liblumora.so as a host loads it, $defaults:"
echo
OPENSSL_CONF="$work/openssl-defaults.cnf" "$build/bench/lumora-load-bench" --label "$defaults"
exit $status

#!/usr/bin/env bash
# test-tsan.sh [FOLDER]: the tests of calls from several threads built with ThreadSanitizer (clang) in FOLDER
# (build-tsan): calls that overlap against a loopback gateway, the log's lines, a nested call, the pipeline's own
# tests (one of them calls from several threads) and the kept log's (threads at once, across midnight, a fork).
# Any report fails the run; the suppressions (tests/tsan.supp) name only code outside the module.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build-tsan}

bash scripts/install-deps.sh clang libclang-rt-14-dev
echo "== $folder (ThreadSanitizer)"
CC=clang CXX=clang++ cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_TSAN=ON >/dev/null
cmake --build "$folder" -j"$(nproc)" --target threads_test transaction_test kept_log_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
"$folder/tests/threads_test/threads_test"
"$folder/tests/transaction_test/transaction_test"
"$folder/tests/kept_log_test/kept_log_test"

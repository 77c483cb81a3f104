#!/usr/bin/env bash
# reliability.sh: builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and fuzzes each for a bounded time, then builds and runs the allocation-failure test.
#   LUMORA_FUZZ_SECONDS  seconds of fuzzing per target (default 30); the targets run side by side
#   LUMORA_FUZZ_WORKERS  fuzzing processes per target (default 1), sharing the target's corpus
# A campaign is the same script with more time and workers, e.g.
#   LUMORA_FUZZ_SECONDS=900 LUMORA_FUZZ_WORKERS=3 scripts/reliability.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${LUMORA_FUZZ_SECONDS:-30}
workers=${LUMORA_FUZZ_WORKERS:-1}
jobs=$(nproc)
targets=(request_fuzz answer_fuzz payload_fuzz compact_json_fuzz result_json_fuzz)
fuzz_dir=build-fuzz
alloc_dir=build-rel/alloc

install_missing() {
  bash scripts/install-deps.sh clang-14 libclang-rt-14-dev
}

build_fuzz_targets() {
  echo "== $fuzz_dir: fuzz targets"
  cmake -S . -B "$fuzz_dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_FUZZ=ON -DLUMORA_SANITIZE=ON \
    -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$fuzz_dir" -j"$jobs" --target lumora_fuzz
}

# One fuzzing process: its own log, the target's shared working corpus, the seeds beside it. Deeply
# nested JSON makes nearly every allocation stack unique, and the sanitizer keeps each one: a short
# allocation context keeps that store (and the resident size) bounded; a finding replays with the full one.
run_worker() {  # target worker
  local target=$1 worker=$2
  (cd "$fuzz_dir/fuzz" && ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=2}" "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -dict=../../fuzz/json.dict -print_final_stats=1 -artifact_prefix="../findings/$target-" \
    "../corpus/$target" "../../fuzz/corpus/$target" >"../logs/$target.$worker.log" 2>&1)
}

fuzz_all() {
  echo "== fuzzing: ${#targets[@]} targets x $workers worker(s) x ${seconds} s"
  mkdir -p "$fuzz_dir/logs" "$fuzz_dir/findings"
  rm -f "$fuzz_dir"/logs/*.log
  local pids=() names=()
  for target in "${targets[@]}"; do
    mkdir -p "$fuzz_dir/corpus/$target"
    for worker in $(seq 1 "$workers"); do
      run_worker "$target" "$worker" &
      pids+=($!)
      names+=("$target.$worker")
    done
  done
  local failed=0
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "FAILED: ${names[$i]} (log: $fuzz_dir/logs/${names[$i]}.log)"
      tail -n 40 "$fuzz_dir/logs/${names[$i]}.log"
      failed=1
    fi
  done
  summarise_fuzzing | tee "$fuzz_dir/fuzz-summary.txt"
  return $failed
}

summarise_fuzzing() {
  local total=0
  for target in "${targets[@]}"; do
    local runs=0 speed=0
    for log in "$fuzz_dir/logs/$target".*.log; do
      local n s
      n=$(grep -a '^stat::number_of_executed_units:' "$log" | awk '{print $2}' || true)
      s=$(grep -a '^stat::average_exec_per_sec:' "$log" | awk '{print $2}' || true)
      runs=$((runs + ${n:-0}))
      speed=$((speed + ${s:-0}))
    done
    total=$((total + runs))
    printf '%-18s %12d executions %8d exec/s %6d corpus files\n' "$target" "$runs" "$speed" \
      "$(find "$fuzz_dir/corpus/$target" -type f | wc -l)"
  done
  printf '%-18s %12d executions in %d s per target\n' "total" "$total" "$seconds"
}

run_allocation_failures() {
  echo "== $alloc_dir: allocation-failure test"
  cmake -S tests/alloc -B "$alloc_dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$alloc_dir" -j"$jobs" --target alloc_failure_test
  (cd "$alloc_dir" && ./alloc_failure_test)
}

install_missing
build_fuzz_targets
status=0
fuzz_all || status=1
run_allocation_failures || status=1
exit $status

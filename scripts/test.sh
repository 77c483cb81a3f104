#!/usr/bin/env bash
# test.sh: installs what is needed, builds, and runs every test: the Linux build, the samples, the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests with ThreadSanitizer, the Windows
# build under Wine, the arm64 build under qemu-user, the packages (lintian, their install on a bare root, two
# clones packaged byte-identically), README's install by hand on a bare root, the fuzz targets for a bounded time
# and the allocation-failure test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {  # build folder, cmake options...
  local folder=$1; shift
  echo "== $folder"
  cmake -S . -B "$folder" "$@" >/dev/null
  cmake --build "$folder" -j"$jobs"
  (cd "$folder" && ctest --output-on-failure -j"$jobs" --timeout 180)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== samples"
bash samples/run.sh build
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON
bash scripts/test-tsan.sh build-tsan
bash scripts/test-windows.sh build
bash scripts/test-arm64.sh build
# A check that exits 77 was skipped (it says why: no root, no namespace); any other failure ends the run.
run_check() {
  local status=0
  bash "$@" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
}
echo "== packages (dist/): lintian; installed on a bare Debian 12 root; the Windows kit unpacked and used under Wine"
bash scripts/package.sh
for check in tests/install/lintian_check.sh tests/install/package_check.sh tests/install/win_kit_check.sh; do
  run_check "$check" dist
done
echo "== README's install by hand, run on a bare Debian 12 root"
run_check tests/install/by_hand_check.sh
echo "== the kit built while another local user has planted folders, links and a lock; the packager's build options"
run_check tests/install/kit_private_build_check.sh
run_check tests/install/build_options_check.sh
echo "== reproducible packages: the machine's packages and the kit from two clones of the commit"
run_check tests/install/reproducible_check.sh
bash scripts/reliability.sh

#!/usr/bin/env bash
# compatibility_names.sh: every test that docs/COMPATIBILITY.md names as pinning a behaviour exists: each
# `Suite.Name` (a parameterised one with its instantiation's prefix, `Prefix/Suite.Name`) as a GoogleTest case
# under tests/, each script path (`dir/file.sh`, under tests/) as a file. A register that names a renamed or
# removed test no longer says what holds the behaviour.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
register="$root/docs/COMPATIBILITY.md"
failures=0 names=0
while IFS= read -r name; do
  names=$((names + 1))
  case $name in
    */*.sh | */*.cpp)
      [ -f "$root/tests/$name" ] || { echo "FAIL $name: no such file under tests/"; failures=$((failures + 1)); } ;;
    *)
      suite=${name%%.*} suite=${suite##*/} test=${name#*.}
      grep -rqE "TEST(_F|_P)?\($suite, $test\)" "$root/tests" ||
        { echo "FAIL $name: no such test case under tests/"; failures=$((failures + 1)); } ;;
  esac
done < <(grep -o '`[A-Za-z0-9_/]*[A-Za-z0-9_]\.[A-Za-z0-9_]*`' "$register" | tr -d '`' |
         grep -E '^([A-Za-z0-9_]+/)?[A-Z][A-Za-z0-9_]*\.[A-Z][A-Za-z0-9_]*$|^[a-z_]+/[A-Za-z0-9_]+\.(sh|cpp)$' | grep -vx "Suite.Name" | sort -u)
echo "compatibility_names: $names names, $failures missing"
[ "$names" -gt 0 ] && [ "$failures" -eq 0 ]

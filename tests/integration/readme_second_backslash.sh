#!/usr/bin/env bash
# readme_second_backslash.sh CODEPAGE_DUMP README: the README's list of the code page 936 characters whose second
# byte is 0x5C is the one the module's code page table gives (codepage_dump --second-backslash), in its order.
set -euo pipefail
# A cross build's program runs under an emulator (LUMORA_TEST_EMULATOR, set by CTest there).
read -r -a emulator <<<"${LUMORA_TEST_EMULATOR:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LUMORA_CODEPAGE=GBK "${emulator[@]}" "$1" --second-backslash "$work/table"
awk '{print $2 " " $1}' "$work/table" >"$work/want"
sed -n '/^<!-- second-backslash:begin -->$/,/^<!-- second-backslash:end -->$/p' "$2" | sed '1d;$d; s/,$/, /' | tr -d '\n' |
  sed 's/, /\n/g' >"$work/readme"
echo >>"$work/readme"
if ! cmp -s "$work/want" "$work/readme"; then
  echo "FAIL: README's list differs from the code page's table:"
  diff "$work/want" "$work/readme" | head -n 20
  exit 1
fi
echo "readme_second_backslash: $(wc -l <"$work/want") characters, as the table gives them"

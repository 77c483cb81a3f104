#!/usr/bin/env bash
# pe-checksum.sh PROGRAM...: writes the PE checksum (the optional header's CheckSum field) of each Windows
# program in place, which lld leaves 0 and which signing tools and the loader of drivers check: the 16-bit
# little-endian words of the file (the field itself counted as 0, an odd last byte padded with 0) summed with the
# carry folded back after each word, folded once more, plus the file's length.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: bash $0 PROGRAM..." >&2; exit 2; }
for program in "$@"; do
  size=$(stat -c %s "$program")
  header=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
  [ "$(od -An -c -j"$header" -N4 "$program" | tr -d ' ')" = 'PE\0\0' ] || { echo "$program is no PE file" >&2; exit 1; }
  field=$((header + 24 + 64))   # the signature and the file header, then CheckSum at offset 64 of the optional header
  checksum=$(od -An -v -tu2 "$program" | awk -v skip=$((field / 2)) -v size="$size" '
    { for (i = 1; i <= NF; i++) {
        if (n != skip && n != skip + 1) { sum += $i; sum = (sum % 65536) + int(sum / 65536) }
        n++
      } }
    END { sum = (sum % 65536) + int(sum / 65536); printf "%d", sum + size }')
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((checksum & 255)) $((checksum >> 8 & 255)) \
    $((checksum >> 16 & 255)) $((checksum >> 24 & 255)))" |
    dd of="$program" bs=1 seek="$field" conv=notrunc status=none
done

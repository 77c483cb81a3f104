#!/usr/bin/env bash
# readme_samples.sh [README]: each code block of README that follows a line "<!-- sample: FILE... -->" is what
# those sample files hold, so that the declarations README prints are the ones samples/run.sh compiles and
# calls. Each paragraph of the block (lines between blank lines) must stand in the files as consecutive lines;
# indentation, blank lines and lines that are only a // comment are not compared.
set -euo pipefail
cd "$(dirname "$0")/../.."
readme=${1:-README.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The lines compared: without indentation, blank lines and whole-line // comments.
code_lines() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "$@" | grep -v -e '^$' -e '^//' || true; }

# Splits README's marked blocks into work/N.files (the sample files) and work/N.M (paragraph M of block N).
awk -v work="$work" '
  /^<!-- sample: .* -->$/ { block++; files = $0; sub(/^<!-- sample: /, "", files); sub(/ -->$/, "", files)
                            print files > (work "/" block ".files"); marked = 1; next }
  marked && /^```/ { marked = 0; inside = 1; part = 1; next }
  inside && /^```/ { inside = 0; next }
  inside && /^[[:space:]]*$/ { part++; next }
  inside { print > (work "/" block "." part) }
' "$readme"

blocks=0 failures=0
for list in "$work"/*.files; do
  [ -e "$list" ] || break
  block=${list%.files}
  blocks=$((blocks + 1))
  read -r -a files <"$list"
  for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "FAIL: README names $file, which does not exist"; failures=$((failures + 1)); continue 2; }
  done
  code_lines "${files[@]}" >"$work/sample"
  for part in "$block".*; do
    [ "$part" != "$list" ] || continue
    code_lines "$part" >"$work/want"
    [ -s "$work/want" ] || continue
    # Found when the paragraph's lines stand one after another somewhere in the sample's lines.
    if ! awk -v want="$work/want" '
        BEGIN { while ((getline line < want) > 0) w[++n] = line }
        { s[++m] = $0 }
        END { for (i = 1; i + n - 1 <= m; i++) { for (j = 1; j <= n && s[i + j - 1] == w[j]; j++) {}
                                                if (j > n) exit 0 }
              exit 1 }' "$work/sample"; then
      echo "FAIL: README's block for ${files[*]} has lines that are not in them:"
      sed 's/^/    /' "$work/want"
      failures=$((failures + 1))
    fi
  done
done
[ "$blocks" -gt 0 ] || { echo "FAIL: README marks no sample block"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "readme_samples: $blocks blocks, each as its samples hold it"

#!/usr/bin/env bash
# check_layers.sh SOURCE_ROOT: fails when a product file includes a header of a layer above its own (or of
# a peer), or when a test hook's name appears in a product folder.
#   host  <-  crypto, envelope, transport  <-  ui/layer  <-  ui/scan  <-  module (and include/lumora.h)
set -euo pipefail
root=${1:-.}
cd "$root"

rank() {  # folder -> rank of its layer; peers share a rank
  case $1 in
    host) echo 0 ;;
    crypto|envelope|transport) echo 1 ;;
    ui/layer) echo 2 ;;
    ui/scan) echo 3 ;;
    module) echo 4 ;;
    *) echo -1 ;;
  esac
}

layer_of() {  # an include path or a file path -> its layer folder
  case $1 in
    ui/layer/*) echo ui/layer ;;
    ui/scan/*) echo ui/scan ;;
    lumora.h) echo module ;;  # the module's own header for hosts
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

status=0
for folder in host crypto envelope transport ui/layer ui/scan module; do
  own=$(rank "$folder")
  while IFS= read -r file; do
    while IFS= read -r included; do
      target=$(layer_of "$included")
      target_rank=$(rank "$target")
      [ "$target_rank" -lt 0 ] && continue  # not a layer of ours (a system or third-party header)
      if [ "$target" != "$folder" ] && [ "$target_rank" -ge "$own" ]; then
        echo "layer violation: $file includes \"$included\" ($target is not below $folder)"
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \))
done

# Test hooks live in the tests' seam files, never in the product.
if grep -rnE 'ForTest|g_blockAllocationFails' host crypto envelope transport ui module include; then
  echo "a test hook's name stands in a product folder"
  status=1
fi

[ $status -eq 0 ] && echo "layers: every include runs down, and no test hook is in the product"
exit $status

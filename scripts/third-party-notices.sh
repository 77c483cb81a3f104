#!/usr/bin/env bash
# third-party-notices.sh [OUT]: writes THIRD-PARTY-NOTICES.txt (or OUT): what the shipped files contain of other
# projects' work and, for each, its licence text as the Debian 12 package installed here states it
# (/usr/share/doc/PACKAGE/copyright; the GCC runtime's part of gcc-mingw-w64's, and the GPL-3 it names from
# /usr/share/common-licenses). Run it again when a library's package changes; the file is kept in the tree.
#
# What is linked statically was read from the link maps (ld -Map) of Lumora.dll and lumora-host.exe: libcurl,
# zlib, JsonCpp, tinyxml2, libstdc++, libgcc and libgcc_eh, the mingw-w64 start-up code and libmingw32,
# libmingwex and libmsvcrt's added functions. The Linux files link their libraries dynamically (each covered by
# its own Debian package); what the headers of cpp-httplib and JsonCpp compile into lumora-gateway and the
# library is covered here too.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-THIRD-PARTY-NOTICES.txt}
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)

# The components, each: title|Debian package whose copyright file states the licence|where it is in Lumora.
components=(
  "libcurl|libcurl4|Lumora.dll and lumora-host.exe (Windows kit), statically; libcurl4 on Linux"
  "zlib|libz-mingw-w64|Lumora.dll and lumora-host.exe (Windows kit), statically"
  "JsonCpp|libjsoncpp25|Lumora.dll and lumora-host.exe (Windows kit), statically; its headers in liblumora.so.1 and lumora-gateway"
  "TinyXML-2|libtinyxml2-9|Lumora.dll and lumora-host.exe (Windows kit), statically; libtinyxml2-9 on Linux"
  "mingw-w64 runtime|mingw-w64-common|Lumora.dll and lumora-host.exe (Windows kit): start-up code, libmingw32, libmingwex, libmsvcrt's added functions"
  "GCC runtime libraries (libgcc, libgcc_eh, libstdc++)|gcc-mingw-w64-base|Lumora.dll and lumora-host.exe (Windows kit), statically"
  "cpp-httplib|libcpp-httplib0.11|lumora-gateway (Linux), through its header and libcpp-httplib0.11"
)

rule() { printf '%s\n' "================================================================================"; }
package_version() { dpkg-query -W -f='${Version}\n' "$1" | head -n 1; }
copyright_of() { cat "/usr/share/doc/$1/copyright"; }

# GCC's copyright file covers the whole compiler collection: its general terms and the runtime library exception
# (up to the first library of its own terms), then the GPL-3 it refers to.
gcc_runtime_terms() {
  sed -n '/^COPYRIGHT STATEMENTS AND LICENSING TERMS$/,/^libquadmath\/\*\.\[hc\]:$/p' "/usr/share/doc/$1/copyright" |
    sed '$d'
  rule
  echo "The GNU General Public License, version 3 (/usr/share/common-licenses/GPL-3):"
  echo
  cat /usr/share/common-licenses/GPL-3
}

{
  echo "Third-party notices for Lumora $version"
  echo
  echo "Lumora itself is licensed under the Apache License, Version 2.0 (LICENSE, beside this file)."
  echo "The files Lumora ships contain the following works of others, each under its own licence,"
  echo "given below in full as the Debian 12 package named states it."
  echo
  for component in "${components[@]}"; do
    IFS='|' read -r title package where <<<"$component"
    echo "- $title: $where"
  done
  for component in "${components[@]}"; do
    IFS='|' read -r title package where <<<"$component"
    echo
    rule
    echo "$title"
    echo "(Debian package $package $(package_version "$package"), /usr/share/doc/$package/copyright)"
    rule
    echo
    if [ "$package" = gcc-mingw-w64-base ]; then gcc_runtime_terms "$package"; else copyright_of "$package"; fi
  done
} >"$out"
echo "$out: $(wc -l <"$out") lines"

#!/usr/bin/env bash
# third-party-notices.sh [OUT]: writes THIRD-PARTY-NOTICES.txt (or OUT): what the shipped files contain of other
# projects' work and, for each, its licence text as the Debian 12 package installed here states it
# (/usr/share/doc/PACKAGE/copyright; the GCC runtime's part of gcc-mingw-w64's, and the GPL-3 it names from
# /usr/share/common-licenses). Run it again when a library's package changes; the file is kept in the tree.
#
# What each build holds was read from its files: the Windows DLL's and lumora-host.exe's link maps (lld -Map)
# and import tables (objdump -p), the Linux files' dynamic sections (objdump -p: NEEDED) and defined symbols (nm).
# Windows: libcurl, zlib, JsonCpp, tinyxml2, libstdc++, libgcc and libgcc_eh, the mingw-w64 start-up code and
# libmingw32, libmingwex and libmsvcrt's added functions are linked in; only system DLLs are imported. Linux:
# every library is linked dynamically (each covered by its own Debian package); all that the files hold of
# another project is what its headers compile into them (JsonCpp's in liblumora.so.1 and lumora-gateway,
# cpp-httplib's in lumora-gateway). tests/install/notices_check.sh checks the Linux statements against a build.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-THIRD-PARTY-NOTICES.txt}
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)

# The components, each: title|Debian package whose copyright file states the licence|what each build holds of it.
components=(
  "libcurl|libcurl4|Windows: linked into Lumora.dll and lumora-host.exe. Linux: linked dynamically (libcurl.so.4, package libcurl4) by liblumora.so.1 and lumora-host"
  "zlib|libz-mingw-w64|Windows: linked into Lumora.dll and lumora-host.exe. Linux: not used"
  "JsonCpp|libjsoncpp25|Windows: linked into Lumora.dll and lumora-host.exe. Linux: linked dynamically (libjsoncpp.so.25, package libjsoncpp25) by liblumora.so.1 and lumora-gateway, which hold only the inline functions its headers define"
  "TinyXML-2|libtinyxml2-9|Windows: linked into Lumora.dll and lumora-host.exe. Linux: linked dynamically (libtinyxml2.so.9, package libtinyxml2-9) by liblumora.so.1"
  "mingw-w64 runtime|mingw-w64-common|Windows: linked into Lumora.dll and lumora-host.exe (start-up code, libmingw32, libmingwex, libmsvcrt's added functions). Linux: not used"
  "GCC runtime libraries (libgcc, libgcc_eh, libstdc++)|gcc-mingw-w64-base|Windows: linked into Lumora.dll and lumora-host.exe. Linux: linked dynamically (libstdc++.so.6 and libgcc_s.so.1 of the system)"
  "cpp-httplib|libcpp-httplib0.11|Linux: linked dynamically (libcpp-httplib.so.0.11, package libcpp-httplib0.11) by lumora-gateway, which holds the inline functions its header defines. Windows: not used"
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
  echo "The Windows kit (Lumora.dll and bin\\lumora-host.exe, x86 and x64) has them linked in and imports"
  echo "only DLLs that are part of Windows. The Linux files (liblumora.so.1, lumora-host, lumora-gateway and"
  echo "the Debian packages liblumora1 and lumora-tools) link every library dynamically: each comes with"
  echo "its own Debian package and its copyright file; of these, the Linux files hold only the inline"
  echo "functions that the headers named below compile into them. The Linux files also link, dynamically"
  echo "and without holding any of their code: OpenSSL (libssl3), libX11, libXft and libXrender, glibc."
  echo
  for component in "${components[@]}"; do
    IFS='|' read -r title package where <<<"$component"
    echo "- $title. $where."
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

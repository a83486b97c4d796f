#!/usr/bin/env bash
# checkbuild.sh DIR [TOOLCHAIN]: removes the build folder DIR when it was configured with another
# toolchain file (none for the native build), or, without one, by another C++ compiler than the one
# named by CXX (c++ when it is not set): CMake cannot change the compiler of a build.
set -euo pipefail
dir=$1
toolchain=${2:-}
[ -f "$dir/CMakeCache.txt" ] || exit 0
cached=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$dir/CMakeCache.txt")
if [ "$(realpath -m "${cached:-/none}")" != "$(realpath -m "${toolchain:-/none}")" ]; then
  rm -rf "$dir"
  exit 0
fi
if [ -z "$toolchain" ]; then
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
  wanted=$(command -v "${CXX:-c++}" || true)
  if [ -n "$compiler" ] && [ -n "$wanted" ] && [ "$(realpath -m "$compiler")" != "$(realpath -m "$wanted")" ]; then
    rm -rf "$dir"
  fi
fi

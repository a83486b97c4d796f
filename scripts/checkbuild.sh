#!/usr/bin/env bash
# checkbuild.sh DIR [TOOLCHAIN]: removes the build folder DIR when it was configured with another
# toolchain file (none for the native build): CMake cannot change the compiler of a build.
set -euo pipefail
dir=$1
toolchain=${2:-}
[ -f "$dir/CMakeCache.txt" ] || exit 0
cached=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$dir/CMakeCache.txt")
if [ "$(realpath -m "${cached:-/none}")" != "$(realpath -m "${toolchain:-/none}")" ]; then
  rm -rf "$dir"
fi

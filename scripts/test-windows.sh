#!/usr/bin/env bash
# The Windows build: cross-builds the engine, its tools and its tests for 64-bit Windows with
# mingw-w64 (cmake/mingw-w64.cmake) and runs the tests as Windows programs under Wine, in fresh
# prefixes of the build tree, on a virtual display (scripts/with-xvfb.sh). With VK_WINDOWS_I686=1
# the 32-bit Windows build (cmake/mingw-w64-i686.cmake) is compiled and linked as well (only: this
# kernel may run no 32-bit programs).
#   scripts/test-windows.sh [build folder, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/windows}
jobs=${VK_JOBS:-$(nproc)}
loader=/usr/lib/wine/wine64

stopwine() {
  for prefix in "$dir/wineprefix" "$dir/wineprefix-display"; do
    if [ -d "$prefix" ]; then WINEPREFIX=$(realpath "$prefix") /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  done
}

bash scripts/checkbuild.sh "$dir" cmake/mingw-w64.cmake
stopwine
rm -rf "$dir/wineprefix" "$dir/wineprefix-display" "$dir"/wineprefix*.lock "$dir"/wineprefix*.boot.log
trap stopwine EXIT
[ -x "$loader" ] || { echo "test-windows.sh: $loader is missing (scripts/install-deps.sh installs wine64)" >&2; exit 1; }

cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Debug -DVK_LINEDEBUG=ON \
  -DVK_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

# 32-bit Windows: the engine and the test programs that need no program run at build time (the
# declaration packs are made by a tool of the build itself).
if [ "${VK_WINDOWS_I686:-0}" = 1 ]; then
  cmake -S . -B "$dir/i686" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Debug -DVK_LINEDEBUG=ON \
    -DVK_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir/i686" -j "$jobs" --target vkengine tests_core tests_file tests_math tests_screen tests_driver
fi

# A test that fails is run once more before the run fails (Wine's start-up can refuse a program
# start now and then on a loaded machine; a failure that comes back fails the run).
bash scripts/with-xvfb.sh ctest --test-dir "$dir" -j "$jobs" --repeat until-pass:2 --output-on-failure --timeout 600

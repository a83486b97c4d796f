#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
jobs=$(nproc)

# Tests run with the sanitizers; the engine and the benchmarks are built optimised beside them.
cmake -S . -B build/asan -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
cmake -S . -B build/release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"

# Tests that open a window run on a virtual display.
bash scripts/with-xvfb.sh ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 600

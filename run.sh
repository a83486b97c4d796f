#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs it with the given argument.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh >&2
cmake -S . -B build/release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target morvelanvk examples >&2
exec scripts/run32.sh build/release/morvelanvk "$@"

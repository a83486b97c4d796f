#!/usr/bin/env bash
# Installs what is missing, builds the engine (native 64-bit build) and runs it with the given
# argument.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh >&2
bash scripts/checkbuild.sh build/release
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target morvelanvk examples >&2
exec build/release/morvelanvk "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the engine (native 64-bit build) and runs it with the given
# argument, as typed: the engine looks a relative archive or program name up from the folder
# run.sh was started in first, then beside its executable.
set -euo pipefail
caller=$PWD
repository=$(cd "$(dirname "$0")" && pwd)
cd "$repository"

bash scripts/install-deps.sh >&2
bash scripts/checkbuild.sh build/release
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target morvelanvk examples >&2
cd "$caller"
exec "$repository/build/release/morvelanvk" "$@"

#!/usr/bin/env bash
# Regenerates the demo's screenshot (examples/demo/screenshot.png, shown by the README): builds
# the demo, plays its recorded input in a "gdi" window on a virtual display and keeps frame 60.
#   scripts/demo-screenshot.sh [BUILD_FOLDER] [--reference]
# BUILD_FOLDER defaults to build/release (as run.sh builds it); --reference also writes the
# picture as the demo test's reference (tests/shell/fixtures/demo_frame60.png).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
reference=0
for arg in "$@"; do
  case "$arg" in
    --reference) reference=1 ;;
    *) build=$arg ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target examples_demo >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/examples/demo/demo-app" "$work/"
# (A sanitizer build would report the system libraries' own blocks that the tests let pass.)
SDL_AUDIODRIVER=dummy LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" bash scripts/with-xvfb.sh "$work/demo-app" "gdi,play" >"$work/output.txt" 2>&1 ||
  { cat "$work/output.txt" >&2; exit 1; }
/usr/bin/python3 tests/shell/demo_compare.py "$work/demo-frame60.rgb565" --write examples/demo/screenshot.png
echo "demo-screenshot: wrote examples/demo/screenshot.png"
if [ "$reference" = 1 ]; then
  cp examples/demo/screenshot.png tests/shell/fixtures/demo_frame60.png
  echo "demo-screenshot: wrote tests/shell/fixtures/demo_frame60.png"
fi
